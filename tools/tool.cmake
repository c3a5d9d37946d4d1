# q32tex: the command-line tool (native build).  It links the shared library
# and the host stand-ins the way a host does, and uses only the exports.
if(NOT WIN32)
  find_package(PNG REQUIRED)
  find_package(ZLIB REQUIRED)
  find_package(Threads REQUIRED)
  find_package(TIFF REQUIRED)
  # libdeflate deflates the PNG bands (Debian's libdeflate-dev).
  find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h REQUIRED)
  find_library(LIBDEFLATE_LIBRARY NAMES deflate REQUIRED)

  # PNG files, outputs, signals and drawing, shared with the tool's tests.
  add_library(q32texio STATIC
    q32tex/png_io.h q32tex/png_read.cpp q32tex/png_write.cpp
    q32tex/deflate_band.cpp q32tex/deflate_band.h
    q32tex/outputs.cpp q32tex/outputs.h q32tex/quoted.h
    q32tex/formats.cpp q32tex/formats.h
    q32tex/signals.cpp q32tex/signals.h
    q32tex/inputs.cpp q32tex/inputs.h
    q32tex/threads.cpp q32tex/threads.h
    q32tex/canvas.cpp q32tex/canvas.h)
  target_include_directories(q32texio PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/q32tex)
  target_include_directories(q32texio PRIVATE ${LIBDEFLATE_INCLUDE_DIR})
  target_link_libraries(q32texio PUBLIC q32preset PNG::PNG ZLIB::ZLIB TIFF::TIFF Threads::Threads
                        PRIVATE ${LIBDEFLATE_LIBRARY})

  add_executable(q32tex
    q32tex/main.cpp
    q32tex/commands.h
    q32tex/library.cpp q32tex/library.h
    q32tex/options.cpp q32tex/options.h
    q32tex/record_options.cpp q32tex/record_options.h
    q32tex/cmd_common.cpp q32tex/cmd_common.h
    q32tex/pipeline.cpp q32tex/pipeline.h
    q32tex/cmd_render.cpp
    q32tex/cmd_image.cpp
    q32tex/cmd_info.cpp
    q32tex/cmd_sheets.cpp)
  target_link_libraries(q32tex PRIVATE q32texio q32preset q32txtur q32Base q32Comm)
  # The tool finds its presets beside it as installed (bin/q32tex,
  # share/q32txtur/presets) and nowhere else: in the build tree the same
  # place links to the sources' presets.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/share/q32txtur)
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/presets ${CMAKE_BINARY_DIR}/share/q32txtur/presets
       SYMBOLIC)
endif()

# The tool's benchmarks (scripts/bench-tool.sh): the PNG encoder and whole
# q32tex renders against the library's render alone.
if(NOT WIN32 AND Q32_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(q32texbench q32tex/bench_tool.cpp q32tex/library.cpp)
  target_include_directories(q32texbench PRIVATE ${LIBDEFLATE_INCLUDE_DIR})
  target_link_libraries(q32texbench PRIVATE q32texio q32txtur q32Base q32Comm
                        ${LIBDEFLATE_LIBRARY} benchmark::benchmark)
  target_compile_definitions(q32texbench PRIVATE Q32TEX_EXE="$<TARGET_FILE:q32tex>")
  add_dependencies(q32texbench q32tex)
endif()
