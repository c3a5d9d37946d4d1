q32_test(test_fastnoise SOURCES test_fastnoise.cpp LIBS q32core)
