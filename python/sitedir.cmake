# q32_python_sitedir(OUT PYTHON PREFIX): the package folder, relative to
# PREFIX, where PYTHON finds the packages of that prefix.  Debian's python3
# reads lib/python3/dist-packages under /usr and lib/python3.X/dist-packages
# under /usr/local (any other prefix needs PYTHONPATH at that folder); other
# Pythons read their purelib folder (lib/python3.X/site-packages).
#   cmake -DPYTHON=python3 -DPREFIX=/usr -P sitedir.cmake    prints it
function(q32_python_sitedir out python prefix)
  execute_process(COMMAND ${python} -c [[
import sys, sysconfig
if "deb_system" in sysconfig.get_scheme_names():
    print("lib/python3/dist-packages" if sys.argv[1] == "/usr"
          else "lib/python%d.%d/dist-packages" % sys.version_info[:2])
else:
    print(sysconfig.get_path("purelib", "posix_prefix", {"base": "", "platbase": ""}).lstrip("/"))
]] ${prefix} OUTPUT_VARIABLE dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR dir STREQUAL "")
    message(FATAL_ERROR "${python} did not name its package folder")
  endif()
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  q32_python_sitedir(dir ${PYTHON} ${PREFIX})
  message("${dir}")
endif()
