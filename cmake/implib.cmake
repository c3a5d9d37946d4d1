# Script: rewrites ld's export list ("name = name@N @k") into the decorated
# names and makes the import libraries from it: IMPLIB for mingw with dlltool
# --kill-at, and MSVCLIB, a short-import library as Microsoft's linker makes
# them, with llvm-dlltool -k.  Both link _name@N to the DLL's plain name.
file(STRINGS ${DEF} lines)
set(out "LIBRARY ${DLL}\nEXPORTS\n")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*) = ([A-Za-z_][A-Za-z0-9_]*@[0-9]+)")
    string(APPEND out "    ${CMAKE_MATCH_2}\n")
  elseif(line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_@]*)( @[0-9]+)?( DATA)?")
    string(APPEND out "    ${CMAKE_MATCH_1}${CMAKE_MATCH_3}\n")
  endif()
endforeach()
file(WRITE ${DEF}.decorated "${out}")
execute_process(COMMAND ${DLLTOOL} --kill-at -d ${DEF}.decorated -D ${DLL} -l ${IMPLIB}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dlltool failed for ${DLL}")
endif()
execute_process(COMMAND ${LLVM_DLLTOOL} -m i386 -k -d ${DEF}.decorated -l ${MSVCLIB}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "llvm-dlltool failed for ${DLL}")
endif()
