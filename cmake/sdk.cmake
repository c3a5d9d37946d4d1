# The Windows SDK for host developers, zipped by CPack from the win32 build
# (`cpack --config build/win32/CPackConfig.cmake`) as
# q32txtur-VERSION-win32.zip:
#   bin/      q32txtur.dll, the stand-in DLLs q32Base, q32Comm, q32Clips, texhost.exe
#   lib/      import libraries: lib<name>.dll.a (mingw), <name>.lib (Microsoft
#             style), and q32txtur.def, the export list
#   include/  the headers
#   examples/ render.c
#   html/     the API page
#   README-hosts.md (docs/hosts.md), LICENSE, CHANGELOG.md
set(q32_dlls q32txtur q32Base q32Comm q32Clips)
install(TARGETS ${q32_dlls} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(dll IN LISTS q32_dlls)
  install(FILES $<TARGET_LINKER_FILE_DIR:${dll}>/${dll}.lib DESTINATION ${CMAKE_INSTALL_LIBDIR})
endforeach()
install(FILES src/api/q32txtur.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET texhost)
  install(TARGETS texhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${Q32_PUBLIC_HEADERS} include/q32clips.h include/q32clipsext.h compat/q32global.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES examples/render.c DESTINATION examples)
install(FILES docs/hosts.md DESTINATION . RENAME README-hosts.md)
install(FILES LICENSE CHANGELOG.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME q32txtur)
set(CPACK_PACKAGE_VENDOR q32txtur)
set(CPACK_PACKAGE_FILE_NAME q32txtur-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
