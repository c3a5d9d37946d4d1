# libFuzzer targets of q32tex's parsers, in the native-fuzz build (which has
# no tool): the preset reader, --keys and --size, and the PNG reader.  Each
# CTest test runs its target over a fixed number of inputs from its seed
# corpus in fuzz/corpus/<name>; new inputs go to the build folder.
if(NOT Q32_FUZZ)
  return()
endif()
find_package(PNG REQUIRED)

if(NOT DEFINED Q32_TOOL_FUZZ_RUNS)
  set(Q32_TOOL_FUZZ_RUNS 100000)
endif()

# q32_tool_fuzz(name SOURCES ... [RUNS n] [MAX_LEN n]): target and test fuzz_<name>.
function(q32_tool_fuzz name)
  cmake_parse_arguments(F "" "RUNS;MAX_LEN" "SOURCES" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS ${Q32_TOOL_FUZZ_RUNS})
  endif()
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 4096)
  endif()
  set(target fuzz_${name})
  add_executable(${target} ${F_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz
    ${PROJECT_SOURCE_DIR}/hostlibs ${PROJECT_SOURCE_DIR}/tools/preset
    ${PROJECT_SOURCE_DIR}/tools/q32tex)
  target_link_libraries(${target} PRIVATE q32core PNG::PNG)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  set(work ${CMAKE_BINARY_DIR}/fuzz-work/${name})
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${target}
    COMMAND ${target} -runs=${F_RUNS} -seed=1 -max_len=${F_MAX_LEN} -timeout=30
            -rss_limit_mb=2048 -print_final_stats=1 ${work}
            ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  set_tests_properties(${target} PROPERTIES TIMEOUT 300 LABELS fuzz)
endfunction()

set(preset_sources ${PROJECT_SOURCE_DIR}/tools/preset/q32preset.cpp)
q32_tool_fuzz(tool_preset SOURCES fuzz/fuzz_tool_preset.cpp ${preset_sources})
q32_tool_fuzz(tool_values SOURCES fuzz/fuzz_tool_values.cpp ${preset_sources})
q32_tool_fuzz(tool_png SOURCES fuzz/fuzz_tool_png.cpp ${PROJECT_SOURCE_DIR}/tools/q32tex/png_read.cpp
  RUNS 50000 MAX_LEN 16384)
