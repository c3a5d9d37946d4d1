# The WebAssembly build: the library's suites under Node.js (the emulator of
# cmake/emscripten.cmake), reading the source tree's files through Node's
# file system.  The suites that start threads need Q32_WASM_THREADS (the
# wasm-threads preset); the others run in the wasm preset.
if(Q32_WASM_THREADS)
  set(q32_wasm_tests test_rect test_threads)
else()
  set(q32_wasm_tests test_golden test_reference test_render test_generate test_noise test_pattern
      test_patternterms test_embossgrid test_fastnoise test_colortable test_palettes test_recolour
      test_records test_hostile test_globalmem test_normal)
endif()
foreach(t IN LISTS q32_wasm_tests)
  q32_test(${t} SOURCES ${t}.cpp LIBS q32core)
  # The global heap's failure hook names its caller by return address.
  target_link_options(${t} PRIVATE -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sUSE_OFFSET_CONVERTER=1)
endforeach()
if(TARGET test_golden)
  target_compile_definitions(test_golden PRIVATE
    Q32_GOLDEN_CSV="${CMAKE_CURRENT_SOURCE_DIR}/data/golden.csv")
endif()
