# Flags shared by every target.  The two builds must compute the same bits:
# SSE2 doubles on both targets, no contraction into FMA, no fast-math.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$" OR CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_options(-msse2 -mfpmath=sse)
endif()
if(NOT WIN32)
  add_compile_options(-fvisibility=hidden)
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
