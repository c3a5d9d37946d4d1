# libFuzzer targets, built by the native-fuzz preset (clang, ASan, UBSan, leak
# detection).  Each CTest test runs its target over a fixed number of inputs,
# starting from the seed corpus in fuzz/corpus/<name>; new inputs go to the
# build folder, never into the sources.  scripts/fuzz.sh runs them for longer.
if(NOT Q32_FUZZ)
  return()
endif()

# Inputs per target in the CTest run (-DQ32_FUZZ_RUNS=n to change).
if(NOT DEFINED Q32_FUZZ_RUNS)
  set(Q32_FUZZ_RUNS 100000)
endif()

# q32_fuzz(name SOURCES ... [RUNS n] [MAX_LEN n] [INCLUDES ...] [LIBS ...]):
# target fuzz_<name>, test fuzz_<name>.
function(q32_fuzz name)
  cmake_parse_arguments(F "" "RUNS;MAX_LEN" "SOURCES;INCLUDES;LIBS" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS ${Q32_FUZZ_RUNS})
  endif()
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 4096)
  endif()
  set(target fuzz_${name})
  add_executable(${target} ${F_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz
                             ${PROJECT_SOURCE_DIR}/hostlibs ${F_INCLUDES})
  target_link_libraries(${target} PRIVATE q32core ${F_LIBS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  set(work ${CMAKE_BINARY_DIR}/fuzz-work/${name})
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${target}
    COMMAND ${target} -runs=${F_RUNS} -seed=1 -max_len=${F_MAX_LEN} -timeout=30
            -rss_limit_mb=2048 -print_final_stats=1 ${work}
            ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  set_tests_properties(${target} PROPERTIES TIMEOUT 300 LABELS fuzz)
endfunction()

q32_fuzz(records SOURCES fuzz/fuzz_records.cpp)
q32_fuzz(colortable SOURCES fuzz/fuzz_colortable.cpp)
q32_fuzz(predefined SOURCES fuzz/fuzz_predefined.cpp)
q32_fuzz(regenerate SOURCES fuzz/fuzz_regenerate.cpp)
q32_fuzz(generate SOURCES fuzz/fuzz_generate.cpp RUNS 25000)
q32_fuzz(rect SOURCES fuzz/fuzz_rect.cpp RUNS 4000)
