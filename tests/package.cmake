# The installed package (native Release build only): install into a prefix
# that is then moved, the C example built outside the tree three ways, the
# Python package's pytest suite, the package as pip and a wheel install it,
# the Blender add-on in Blender; and the Windows SDK ZIP (win32 build), whose
# example runs under Wine and must give the native example's image.
set(Q32_PACKAGE_WORK ${CMAKE_BINARY_DIR}/package-test)
set(Q32_PACKAGE_PREFIX ${Q32_PACKAGE_WORK}/install/prefix)
set(Q32_NATIVE_IMAGE ${PROJECT_SOURCE_DIR}/build/native/package-test/examples/render.ppm
    CACHE FILEPATH "The native example's image that the SDK test compares with")

if(WIN32)
  add_test(NAME package_sdk
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package/sdk.sh ${CMAKE_BINARY_DIR}
            ${Q32_PACKAGE_WORK}/sdk ${Q32_NATIVE_IMAGE})
  set_tests_properties(package_sdk PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
  return()
endif()
if(Q32_SANITIZE OR NOT TARGET q32tex OR NOT TARGET q32py)
  return()
endif()

add_test(NAME package_install
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package/install.sh ${CMAKE_BINARY_DIR}
          ${Q32_PACKAGE_WORK}/install ${Q32_PYTHON_SITEDIR} ${Q32_PYTHON} ${CMAKE_INSTALL_PREFIX})
add_test(NAME package_examples
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package/examples.sh ${Q32_PACKAGE_PREFIX}
          ${Q32_PACKAGE_WORK}/examples ${Q32_PYTHON})
add_test(NAME package_python
  COMMAND ${Q32_PYTHON} -m pytest -q -p no:cacheprovider
          ${CMAKE_CURRENT_SOURCE_DIR}/package/test_python.py)
set_tests_properties(package_python PROPERTIES ENVIRONMENT
  "PYTHONPATH=${Q32_PACKAGE_PREFIX}/${Q32_PYTHON_SITEDIR};Q32TEX=${Q32_PACKAGE_PREFIX}/bin/q32tex;PYTHONDONTWRITEBYTECODE=1")
set_tests_properties(package_install PROPERTIES FIXTURES_SETUP q32_installed TIMEOUT 120)
set_tests_properties(package_examples package_python PROPERTIES
  FIXTURES_REQUIRED q32_installed TIMEOUT 300)

# pip and the Blender add-on build the package in one CMake folder: one after
# the other.
add_test(NAME package_pip
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package/pip.sh ${CMAKE_BINARY_DIR}
          ${Q32_PACKAGE_WORK}/pip ${Q32_PYTHON} $<TARGET_FILE:q32tex>)
add_test(NAME package_blender
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package/blender.sh ${CMAKE_BINARY_DIR}
          ${Q32_PACKAGE_WORK}/blender $<TARGET_FILE:q32tex>)
set_tests_properties(package_pip PROPERTIES FIXTURES_SETUP q32_pip TIMEOUT 600)
set_tests_properties(package_blender PROPERTIES FIXTURES_REQUIRED q32_pip TIMEOUT 600
  SKIP_RETURN_CODE 77)
