# Tests of q32tex: the built tool runs as a child process and its files are
# compared with what the library renders in the test itself; the PNG code
# and the preset library are also tested in the test process.
if(TARGET q32tex)
  function(q32_tool_test name)
    q32_test(${name} SOURCES ${name}.cpp ${ARGN}
      LIBS q32texio q32preset q32txtur q32Base q32Comm)
    target_compile_definitions(${name} PRIVATE
      Q32TEX_EXE="$<TARGET_FILE:q32tex>"
      Q32TEX_PRESETS="${PROJECT_SOURCE_DIR}/tools/presets"
      Q32TEX_SOURCES="${PROJECT_SOURCE_DIR}/tools/q32tex")
    add_dependencies(${name} q32tex)
  endfunction()
  q32_tool_test(test_tool)
  q32_tool_test(test_tool_outputs)
  target_link_libraries(test_tool_outputs PRIVATE util)
  q32_tool_test(test_tool_png)
  q32_tool_test(test_tool_deflate)
  q32_tool_test(test_tool_seamless)
  q32_tool_test(test_tool_game)

  # The table of pattern kinds that tile, against the library's patterns.
  q32_test(test_tool_tiling
    SOURCES test_tool_tiling.cpp ${PROJECT_SOURCE_DIR}/preset/q32texture.cpp
            ${PROJECT_SOURCE_DIR}/preset/q32preset.cpp
    LIBS q32core)
  target_include_directories(test_tool_tiling PRIVATE ${PROJECT_SOURCE_DIR}/preset)

  # The preset library, over the shipped library as q32tex links it.
  q32_test(test_tool_preset SOURCES test_tool_preset.cpp
    LIBS q32preset q32txtur q32Base q32Comm)
endif()
