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

# Targets of q32_fuzz (fuzz.cmake) with the tool's headers and libpng.
set(tool_includes ${PROJECT_SOURCE_DIR}/tools/preset ${PROJECT_SOURCE_DIR}/tools/q32tex)
set(preset_sources ${PROJECT_SOURCE_DIR}/tools/preset/q32preset.cpp)
foreach(name tool_preset tool_values)
  q32_fuzz(${name} SOURCES fuzz/fuzz_${name}.cpp ${preset_sources} RUNS ${Q32_TOOL_FUZZ_RUNS}
           INCLUDES ${tool_includes} LIBS PNG::PNG)
endforeach()
q32_fuzz(tool_png SOURCES fuzz/fuzz_tool_png.cpp ${PROJECT_SOURCE_DIR}/tools/q32tex/png_read.cpp
         RUNS 50000 MAX_LEN 16384 INCLUDES ${tool_includes} LIBS PNG::PNG)
