q32_test(test_fastnoise SOURCES test_fastnoise.cpp LIBS q32core)
q32_test(test_threads SOURCES test_threads.cpp LIBS q32core)
q32_test(test_recolour_large SOURCES test_recolour_large.cpp LIBS q32core)
q32_test(test_patternterms SOURCES test_patternterms.cpp LIBS q32core)
q32_test(test_embossgrid SOURCES test_embossgrid.cpp LIBS q32core)

# The test programs run the kernels the CPU chooses (AVX2 where it has it);
# these runs take the SSE2 ones.
foreach(t test_fastnoise test_golden test_reference)
  add_test(NAME ${t}_sse2 COMMAND ${t})
  set_tests_properties(${t}_sse2 PROPERTIES ENVIRONMENT Q32_SIMD=sse2 TIMEOUT 600)
endforeach()

# The DLL's AVX2 kernels must not assume an aligned stack: hosts call with
# 4-byte alignment, so every vector access of that object must be unaligned.
if(WIN32)
  find_program(Q32_OBJDUMP NAMES ${CMAKE_OBJDUMP} i686-w64-mingw32-objdump)
  if(Q32_OBJDUMP)
    add_test(NAME avx2_kernels_unaligned
             COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${Q32_OBJDUMP}
                     "-DOBJECTS=$<TARGET_OBJECTS:q32objects>" -DPATTERN=rows_avx2
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/unaligned_only.cmake)
  endif()
endif()
