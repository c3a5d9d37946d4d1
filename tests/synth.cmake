q32_test(test_noise SOURCES test_noise.cpp LIBS q32core)
q32_test(test_pattern SOURCES test_pattern.cpp LIBS q32core)
