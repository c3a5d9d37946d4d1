q32_test(test_records SOURCES test_records.cpp LIBS q32core)
q32_test(test_colortable SOURCES test_colortable.cpp LIBS q32core)

# The shipped library exports exactly the .def names, undecorated.
add_test(NAME exports
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-exports.sh $<TARGET_FILE:q32txtur>
          ${PROJECT_SOURCE_DIR}/src/api/q32txtur.def)

# Calls the exports through the loaded library by name, as a host does.
q32_test(test_abi SOURCES test_abi.cpp LIBS q32Base q32Comm)
target_compile_definitions(test_abi PRIVATE
  Q32_LIBRARY_FILE="$<TARGET_FILE_NAME:q32txtur>" BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
target_include_directories(test_abi PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/compat)
q32_global_memory(test_abi) # keeps the global heap loaded across dlclose
add_dependencies(test_abi q32txtur)
if(NOT WIN32)
  target_link_libraries(test_abi PRIVATE ${CMAKE_DL_LIBS})
endif()

q32_test(test_globalmem SOURCES test_globalmem.cpp LIBS q32core)

# The stand-ins' registry, as a template of its own.
q32_test(test_registry SOURCES test_registry.cpp LIBS q32registry)
if(NOT WIN32)
  find_package(Threads REQUIRED)
  target_link_libraries(test_registry PRIVATE Threads::Threads)
endif()

# A host may include X11's headers beside the global heap's (native, where
# libx11-dev is installed): one unit as C and as C++.
if(NOT WIN32)
  find_package(X11)
  if(X11_FOUND)
    configure_file(x11_host.c ${CMAKE_CURRENT_BINARY_DIR}/x11_host.cpp COPYONLY)
    add_executable(test_x11_host_c x11_host.c)
    add_executable(test_x11_host_cxx ${CMAKE_CURRENT_BINARY_DIR}/x11_host.cpp)
    foreach(t test_x11_host_c test_x11_host_cxx)
      target_include_directories(${t} PRIVATE ${X11_INCLUDE_DIR})
      target_link_libraries(${t} PRIVATE q32compat)
      add_test(NAME ${t} COMMAND ${t})
    endforeach()
  endif()
endif()
