q32_test(test_records SOURCES test_records.cpp LIBS q32core)
q32_test(test_colortable SOURCES test_colortable.cpp LIBS q32core)
