# End-to-end tests of q32tex: the built tool runs as a child process and its
# files are compared with what the library renders in the test itself.
if(TARGET q32tex)
  q32_test(test_tool SOURCES test_tool.cpp LIBS q32texio q32txtur q32Base q32Comm)
  target_compile_definitions(test_tool PRIVATE
    Q32TEX_EXE="$<TARGET_FILE:q32tex>"
    Q32TEX_PRESETS="${PROJECT_SOURCE_DIR}/tools/presets")
  add_dependencies(test_tool q32tex)
endif()

# The preset library: its palette names follow the library's catalogue.
if(TARGET q32tex)
  q32_test(test_tool_preset
    SOURCES test_tool_preset.cpp ${PROJECT_SOURCE_DIR}/tools/preset/q32preset.cpp
    LIBS q32core)
  target_include_directories(test_tool_preset PRIVATE ${PROJECT_SOURCE_DIR}/tools/preset)
endif()
