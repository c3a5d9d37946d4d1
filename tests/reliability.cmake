# Reliability suites: allocation-failure sweep (needs the compat layer's
# failure hook, so native only) and hostile input (every build).
if(NOT WIN32)
  q32_test(test_alloc_sweep SOURCES test_alloc_sweep.cpp LIBS q32core ${CMAKE_DL_LIBS})
endif()
q32_test(test_hostile SOURCES test_hostile.cpp LIBS q32core)
