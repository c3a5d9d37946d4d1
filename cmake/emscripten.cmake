# WebAssembly with Debian's emscripten: its own toolchain file, with what that
# package needs here.  emcc loads Debian's acorn through NODE_PATH (also when
# it links), and the JavaScript it emits for Node.js must not fetch its .wasm
# by URL, so test executables run under `node --no-experimental-fetch`.
set(Q32_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "emscripten's installed root")
include(${Q32_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

set(Q32_NODE_PATH /usr/share/nodejs CACHE PATH "Node.js modules emcc needs (acorn)")
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${Q32_NODE_PATH})
  set(CMAKE_${lang}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${Q32_NODE_PATH})
endforeach()
set(ENV{NODE_PATH} ${Q32_NODE_PATH})

find_program(Q32_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${Q32_NODE};--no-experimental-fetch
    CACHE STRING "Runs the emitted JavaScript" FORCE)
