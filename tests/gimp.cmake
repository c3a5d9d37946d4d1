# The GIMP plug-in inside GIMP 2.10 (gimp -i -b with Script-Fu, and the
# dialog under an Xvfb of the test's own), against q32tex renders.
if(TARGET q32txtur-gimp AND TARGET q32tex)
  find_package(PNG REQUIRED)
  q32_test(test_gimp SOURCES test_gimp.cpp LIBS PNG::PNG)
  target_include_directories(test_gimp PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_compile_definitions(test_gimp PRIVATE
    Q32TEX_EXE="$<TARGET_FILE:q32tex>"
    Q32_GIMP_INSTALL="${PROJECT_SOURCE_DIR}/scripts/gimp-install.sh"
    Q32_BUILD_DIR="${CMAKE_BINARY_DIR}"
    Q32_GIMP_TEST_DIR="${CMAKE_BINARY_DIR}/gimp-test"
    Q32_GIMP_PRESETS="${PROJECT_SOURCE_DIR}/tools/presets"
    Q32_ARTIFACT_DIR="${CMAKE_BINARY_DIR}/test-artifacts")
  add_dependencies(test_gimp q32txtur-gimp q32tex)
endif()
