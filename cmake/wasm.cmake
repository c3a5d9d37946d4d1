# WebAssembly (the wasm presets): the library, the host stand-ins and the
# global heap as static libraries, the tests under Node.js, the page's module
# in web/.  The AVX2 kernels are left out (src/synth/sources.cmake).
#
# Q32_WASM_SIMD takes the SSE2 lanes through emscripten's SSE2 headers onto
# SIMD128; off, the scalar kernels.  Both give the golden bytes.
# Q32_WASM_THREADS builds everything for emscripten's pthreads (Web Workers,
# shared memory), for the tests that render on several threads; the page's
# module needs none.
option(Q32_WASM_SIMD "SSE2 lanes on WebAssembly SIMD128" ON)
option(Q32_WASM_THREADS "pthreads (shared memory) in every object" OFF)
if(Q32_WASM_SIMD)
  add_compile_options(-msimd128 -msse2)
endif()
if(Q32_WASM_THREADS)
  # Workers made before main, so that a thread starts while main waits
  # (a worker made later needs main's event loop): more than any test starts
  # at once (test_threads: 12).  A fixed memory, which shared memory keeps
  # from growing cheaply.
  add_compile_options(-pthread)
  add_link_options(-pthread -sPTHREAD_POOL_SIZE=16 -sINITIAL_MEMORY=512MB)
else()
  add_link_options(-sALLOW_MEMORY_GROWTH=1)
endif()
