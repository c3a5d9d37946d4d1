q32_test(test_reference SOURCES test_reference.cpp LIBS q32core)
