# Flags shared by every target.  The two builds must compute the same bits:
# SSE2 doubles on both targets, no contraction into FMA, no fast-math.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)
if(NOT EMSCRIPTEN AND (CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$" OR CMAKE_SIZEOF_VOID_P EQUAL 4))
  add_compile_options(-msse2 -mfpmath=sse)
endif()
if(NOT WIN32)
  add_compile_options(-fvisibility=hidden)
endif()
# -Werror for every target made after this (--compile-no-warning-as-error
# turns it off for one build).
set(CMAKE_COMPILE_WARNING_AS_ERROR ${Q32_WERROR})
# GCC 12 reports overlapping copies inside std::string's operator+ in C++20
# that cannot happen (GCC bug 105329); later versions do not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()

if(Q32_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(Q32_FUZZ)
  # Coverage instrumentation everywhere; only the fuzz targets link libFuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # Everything static but the system DLLs and our own.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# q32_global_memory(target): the GlobalAlloc family for a target.
function(q32_global_memory target)
  if(WIN32)
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/compat)
    target_link_libraries(${target} PUBLIC kernel32)
  else()
    target_link_libraries(${target} PUBLIC q32compat)
  endif()
endfunction()

# q32_stdcall_dll(target): a DLL that exports its __stdcall functions under
# their plain names (--kill-at), with import libraries (mingw's lib<name>.dll.a
# and Microsoft-style <name>.lib) whose symbols keep the @N decoration that
# callers' references carry.  ld's own import library of a --kill-at link has
# only the plain names, which callers cannot link.
if(WIN32)
  find_program(Q32_DLLTOOL NAMES ${CMAKE_DLLTOOL} i686-w64-mingw32-dlltool dlltool REQUIRED)
  find_program(Q32_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
endif()
function(q32_stdcall_dll target)
  set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.def)
  set_target_properties(${target} PROPERTIES PREFIX "")
  target_link_options(${target} PRIVATE -Wl,--kill-at -Wl,--output-def,${def})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DDEF=${def} -DDLL=$<TARGET_FILE_NAME:${target}>
            -DIMPLIB=$<TARGET_LINKER_FILE:${target}> -DDLLTOOL=${Q32_DLLTOOL}
            -DMSVCLIB=$<TARGET_LINKER_FILE_DIR:${target}>/${target}.lib
            -DLLVM_DLLTOOL=${Q32_LLVM_DLLTOOL}
            -P ${PROJECT_SOURCE_DIR}/cmake/implib.cmake
    VERBATIM)
endfunction()

# Installed layout (GNU directories, relative to the prefix).
include(GNUInstallDirs)
set(Q32_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/q32txtur)
set(Q32_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/q32txtur)
set(Q32_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/q32txtur)
# ABI version of the shared libraries (their soname): it changes only when an
# export or a record changes, not with the project version.
set(Q32_SOVERSION 0)

# q32_shipped_library(target NAME name EXPORTS name-or-glob ...): an installed
# shared library off Windows: lib<name>.so.<version> with the soname
# lib<name>.so.<Q32_SOVERSION>, found beside its neighbours once installed,
# exporting the given names only (a version script, so that no inline or
# template code of the C++ runtime leaks into the dynamic symbol table).
function(q32_shipped_library target)
  cmake_parse_arguments(S "" "NAME" "EXPORTS" ${ARGN})
  if(WIN32)
    return()
  endif()
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${S_NAME} VERSION ${PROJECT_VERSION}
    SOVERSION ${Q32_SOVERSION} INSTALL_RPATH "$ORIGIN")
  list(JOIN S_EXPORTS ";\n    " names)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(CONFIGURE OUTPUT ${map} CONTENT "{\n  global:\n    ${names};\n  local: *;\n};\n")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()
