# The GIMP plug-in inside GIMP 2.10 (gimp -i -b with Script-Fu, and the
# dialog under an Xvfb of the test's own) and the GEGL operation in GIMP's
# GEGL tool, against q32tex renders.  The suites run as tests of their own,
# each GIMP on a profile of its own.
if(TARGET q32txtur-gimp AND TARGET q32tex)
  find_package(PNG REQUIRED)
  add_executable(test_gimp test_gimp.cpp)
  target_link_libraries(test_gimp PRIVATE q32preset PNG::PNG ${Q32_GTEST})
  target_compile_definitions(test_gimp PRIVATE
    Q32TEX_EXE="$<TARGET_FILE:q32tex>"
    Q32_GIMP_INSTALL="${PROJECT_SOURCE_DIR}/scripts/gimp-install.sh"
    Q32_BUILD_DIR="${CMAKE_BINARY_DIR}"
    Q32_GIMP_TEST_DIR="${CMAKE_BINARY_DIR}/gimp-test"
    Q32_GIMP_PRESETS="${PROJECT_SOURCE_DIR}/tools/presets"
    Q32_ARTIFACT_DIR="${CMAKE_BINARY_DIR}/test-artifacts")
  add_dependencies(test_gimp q32txtur-gimp q32tex)
  set(q32_gimp_suites GimpBatch GimpDialog)
  # The GEGL operation in GIMP's GEGL tool, where it is built.
  if(TARGET q32txtur-gegl)
    target_compile_definitions(test_gimp PRIVATE
      Q32_GEGL_INSTALL="${PROJECT_SOURCE_DIR}/scripts/gegl-install.sh")
    add_dependencies(test_gimp q32txtur-gegl)
    list(APPEND q32_gimp_suites GimpGegl)
  endif()
  foreach(suite ${q32_gimp_suites})
    add_test(NAME test_gimp_${suite} COMMAND test_gimp --gtest_filter=${suite}.*)
    set_tests_properties(test_gimp_${suite} PROPERTIES TIMEOUT 600)
  endforeach()
  # GIMP kills a cancelled plug-in 10 ms after its quit request: the dialog
  # suite runs alone, so that the plug-in is not starved of the CPU then;
  # the GEGL tool's suite waits on GIMP's previews, and runs alone too.
  set_tests_properties(test_gimp_GimpDialog PROPERTIES RUN_SERIAL TRUE)
  if(TARGET q32txtur-gegl)
    set_tests_properties(test_gimp_GimpGegl PROPERTIES RUN_SERIAL TRUE)
  endif()

  # The plug-in looks for presets in its own folder only: it carries no path
  # into the tree it was built from.
  add_test(NAME test_gimp_no_tree_paths
    COMMAND sh -c "! grep -aqF \"$1\" \"$0\"" $<TARGET_FILE:q32txtur-gimp>
            ${PROJECT_SOURCE_DIR}/tools/presets)

  q32_test(test_gimp_settings
    SOURCES test_gimp_settings.cpp ${PROJECT_SOURCE_DIR}/gimp/library.cpp
            ${PROJECT_SOURCE_DIR}/gimp/bands.cpp
    LIBS q32preset q32txtur q32Base q32Comm Threads::Threads)
  target_include_directories(test_gimp_settings PRIVATE ${PROJECT_SOURCE_DIR}/gimp)
endif()
