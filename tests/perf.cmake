q32_test(test_fastnoise SOURCES test_fastnoise.cpp LIBS q32core)
q32_test(test_threads SOURCES test_threads.cpp LIBS q32core)
q32_test(test_recolour_large SOURCES test_recolour_large.cpp LIBS q32core)
q32_test(test_patternterms SOURCES test_patternterms.cpp LIBS q32core)
