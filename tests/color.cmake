q32_test(test_palettes SOURCES test_palettes.cpp LIBS q32core)
q32_test(test_recolour SOURCES test_recolour.cpp LIBS q32core)
