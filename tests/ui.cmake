# Windows only: the dialogs and their parts, on real windows under Wine
# (run ctest inside an X server, e.g. xvfb-run).  The templates come from
# q32txtur.dll, which the test loads.
if(WIN32)
  set(Q32_UI_ARTIFACTS ${CMAKE_BINARY_DIR}/test-artifacts)
  foreach(t test_ui_parts test_ui_dialogs)
    q32_test(${t} SOURCES ${t}.cpp LIBS q32core q32Clips)
    target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/res ${PROJECT_SOURCE_DIR}/src)
    target_compile_definitions(${t} PRIVATE Q32_ARTIFACT_DIR="${Q32_UI_ARTIFACTS}")
    add_dependencies(${t} q32txtur)
  endforeach()
  if(TARGET texhost)
    add_dependencies(test_ui_dialogs texhost)
  endif()
endif()
