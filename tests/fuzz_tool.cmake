# libFuzzer targets of q32tex's parsers, in the native-fuzz build (which has
# no tool): the preset reader, --keys and --size, and the PNG reader.  They
# are made by q32_fuzz of fuzz.cmake, which comes first.
if(NOT Q32_FUZZ)
  return()
endif()
find_package(PNG REQUIRED)

set(tool_includes ${PROJECT_SOURCE_DIR}/preset ${PROJECT_SOURCE_DIR}/tools/q32tex)
set(preset_sources ${PROJECT_SOURCE_DIR}/preset/q32preset.cpp)
q32_fuzz(tool_preset SOURCES fuzz/fuzz_tool_preset.cpp ${preset_sources}
  INCLUDES ${tool_includes} LIBS PNG::PNG)
q32_fuzz(tool_values SOURCES fuzz/fuzz_tool_values.cpp ${preset_sources}
  INCLUDES ${tool_includes} LIBS PNG::PNG)
set(tool_dir ${PROJECT_SOURCE_DIR}/tools/q32tex)
q32_fuzz(tool_png SOURCES fuzz/fuzz_tool_png.cpp ${tool_dir}/png_read.cpp ${tool_dir}/inputs.cpp
  ${tool_dir}/signals.cpp ${preset_sources}
  RUNS 50000 MAX_LEN 16384 INCLUDES ${tool_includes} LIBS PNG::PNG)
