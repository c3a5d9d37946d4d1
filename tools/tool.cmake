# q32tex: the command-line tool (native build).  It links the shared library
# and the host stand-ins the way a host does, and uses only the exports.
if(NOT WIN32)
  find_package(PNG REQUIRED)

  # Preset files and the value syntax of presets and options, for the tool
  # and for other programs that read its presets (over the public header).
  add_library(q32preset STATIC preset/q32preset.cpp preset/q32preset.h)
  target_include_directories(q32preset PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/preset)
  target_link_libraries(q32preset PUBLIC q32txtur)

  # PNG files, outputs and drawing, shared with the tool's tests.
  add_library(q32texio STATIC
    q32tex/png_io.cpp q32tex/png_io.h
    q32tex/outputs.cpp q32tex/outputs.h
    q32tex/canvas.cpp q32tex/canvas.h)
  target_include_directories(q32texio PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/q32tex)
  target_link_libraries(q32texio PUBLIC PNG::PNG)

  add_executable(q32tex
    q32tex/main.cpp
    q32tex/commands.h
    q32tex/library.cpp q32tex/library.h
    q32tex/options.cpp q32tex/options.h
    q32tex/cmd_render.cpp
    q32tex/cmd_sheets.cpp)
  target_link_libraries(q32tex PRIVATE q32texio q32preset q32txtur q32Base q32Comm)
  target_compile_definitions(q32tex PRIVATE
    Q32TEX_PRESET_DIR="${CMAKE_CURRENT_SOURCE_DIR}/presets")
endif()
