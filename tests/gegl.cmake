# The GEGL operation q32:texture in the test's process, with GEGL_THREADS 1
# and 8, and in the gegl command, against q32tex renders.
if(TARGET q32txtur-gegl AND TARGET q32tex)
  find_package(PNG REQUIRED)
  find_program(Q32_GEGL_COMMAND gegl)
  pkg_get_variable(Q32_GEGL_SYSTEM_DIR gegl-0.4 pluginsdir)
  add_executable(test_gegl test_gegl.cpp)
  target_link_libraries(test_gegl PRIVATE q32preset q32txtur PkgConfig::GEGL04 PNG::PNG
    ${Q32_GTEST})
  target_compile_definitions(test_gegl PRIVATE
    Q32TEX_EXE="$<TARGET_FILE:q32tex>"
    Q32_GEGL_MODULE_DIR="$<TARGET_FILE_DIR:q32txtur-gegl>"
    Q32_GEGL_SYSTEM_DIR="${Q32_GEGL_SYSTEM_DIR}"
    Q32_GEGL_TEST_DIR="${CMAKE_BINARY_DIR}/gegl-test"
    GEGL_EXE="${Q32_GEGL_COMMAND}")
  add_dependencies(test_gegl q32txtur-gegl q32tex)
  foreach(threads 1 8)
    add_test(NAME test_gegl_threads${threads} COMMAND test_gegl --gtest_filter=GeglTexture.*)
    set_tests_properties(test_gegl_threads${threads} PROPERTIES TIMEOUT 600
      ENVIRONMENT "GEGL_THREADS=${threads};GEGL_SWAP=RAM")
  endforeach()
  if(Q32_GEGL_COMMAND)
    add_test(NAME test_gegl_command COMMAND test_gegl --gtest_filter=GeglCommand.*)
    set_tests_properties(test_gegl_command PROPERTIES TIMEOUT 600 ENVIRONMENT "GEGL_SWAP=RAM")
  endif()
endif()
