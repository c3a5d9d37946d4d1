q32_test(test_render SOURCES test_render.cpp LIBS q32core)
q32_test(test_generate SOURCES test_generate.cpp LIBS q32core)

# Golden checksums: both builds read the same table, whose path is compiled
# in (Wine sees the source tree through drive Z:).
if(WIN32)
  set(Q32_GOLDEN_CSV "Z:${CMAKE_CURRENT_SOURCE_DIR}/data/golden.csv")
else()
  set(Q32_GOLDEN_CSV "${CMAKE_CURRENT_SOURCE_DIR}/data/golden.csv")
endif()
q32_test(test_golden SOURCES test_golden.cpp LIBS q32core)
target_compile_definitions(test_golden PRIVATE Q32_GOLDEN_CSV="${Q32_GOLDEN_CSV}")
q32_test(test_rect SOURCES test_rect.cpp LIBS q32core)
q32_test(test_normal SOURCES test_normal.cpp LIBS q32core)
