# What `cmake --install` puts under the prefix.  Off Windows: the libraries
# with their sonames, the headers, pkg-config and CMake package files (both
# relocatable), q32tex with its presets, man page and completion, the Python
# package (python/CMakeLists.txt, with the licence), the GIMP plug-in and the
# GEGL module (gimp/ and gegl/CMakeLists.txt) and the documents: the
# README with the reference pages of docs/ and their images, the licence, the
# changelog, the API page (docs/CMakeLists.txt).  On Windows: the host developer's SDK, which
# CPack zips as q32txtur-VERSION-win32.zip.
include(CMakePackageConfigHelpers)

set(Q32_PUBLIC_HEADERS include/q32txtur.h include/q32ext.h include/q32params.h
    include/q32names.h include/q32host.h include/q32hostext.h)
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/sdk.cmake)
  return()
endif()

# ---- Libraries, headers, package files --------------------------------------

set_target_properties(q32Base PROPERTIES EXPORT_NAME hostbase)
set_target_properties(q32Comm PROPERTIES EXPORT_NAME hostcomm)
set_target_properties(q32compat PROPERTIES EXPORT_NAME globalmem)
set_target_properties(q32host PROPERTIES EXPORT_NAME host)
install(TARGETS q32txtur q32Base q32Comm q32compat q32host EXPORT q32txturTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${Q32_PUBLIC_HEADERS} compat/q32global.h DESTINATION ${Q32_INSTALL_INCLUDEDIR})

install(EXPORT q32txturTargets NAMESPACE q32txtur:: DESTINATION ${Q32_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/q32txturConfig.cmake.in
  ${PROJECT_BINARY_DIR}/q32txturConfig.cmake
  INSTALL_DESTINATION ${Q32_INSTALL_CMAKEDIR} PATH_VARS Q32_INSTALL_DATADIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/q32txturConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/q32txturConfig.cmake
        ${PROJECT_BINARY_DIR}/q32txturConfigVersion.cmake DESTINATION ${Q32_INSTALL_CMAKEDIR})

# The .pc file finds the prefix from its own place.
file(RELATIVE_PATH Q32_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(cmake/q32txtur.pc.in ${PROJECT_BINARY_DIR}/q32txtur.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/q32txtur.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# ---- The tool and its data --------------------------------------------------

install(DIRECTORY tools/presets/ DESTINATION ${Q32_INSTALL_DATADIR}/presets
        FILES_MATCHING PATTERN "*.preset")
if(TARGET q32tex)
  file(RELATIVE_PATH q32_bin_to_lib /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(q32tex PROPERTIES INSTALL_RPATH "$ORIGIN/${q32_bin_to_lib}")
  install(TARGETS q32tex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(EXISTS ${PROJECT_SOURCE_DIR}/tools/q32tex/q32tex.1)
    install(FILES tools/q32tex/q32tex.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  if(EXISTS ${PROJECT_SOURCE_DIR}/tools/q32tex/q32tex.bash-completion)
    install(FILES tools/q32tex/q32tex.bash-completion
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME q32tex)
  endif()
endif()

install(FILES README.md LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
if(TARGET q32py)
  install(FILES LICENSE DESTINATION ${Q32_PYTHON_SITEDIR}/q32txtur)
endif()
install(FILES examples/render.c examples/CMakeLists.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
