# cmake -DOBJDUMP=... -DOBJECTS=a;b;... -DPATTERN=name -P unaligned_only.cmake
# Fails when an object whose path contains PATTERN holds an instruction that
# needs an aligned memory operand: an aligned vector move (movaps, movapd,
# movdqa, the non-temporal stores, and their VEX forms) or a legacy-encoded
# packed operation with a memory operand; or when no such object is found.
set(found 0)
foreach(obj IN LISTS OBJECTS)
  if(NOT obj MATCHES "${PATTERN}")
    continue()
  endif()
  set(found 1)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${obj} OUTPUT_VARIABLE asm
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${obj}")
  endif()
  string(REGEX MATCHALL "[^\n]*v?mov(aps|apd|dqa|ntpd|ntps|ntdq)[^\n]*\\([^\n]*" bad "${asm}")
  string(REGEX MATCHALL "\t(add|sub|mul|div|min|max|and|andn|or|xor|sqrt|unpck[lh]|shuf|cmp[a-z]*|hadd|hsub|addsub|cvt[a-z0-9]*|pand|pandn|por|pxor|padd[bwdq]|psub[bwdq]|pcmp[a-z]+|pshufd|punpck[a-z]+)p?[sd]?[ \t][^\n]*\\([^\n]*%xmm[^\n]*" legacy "${asm}")
  list(APPEND bad ${legacy})
  if(bad)
    list(JOIN bad "\n" lines)
    message(FATAL_ERROR "aligned vector accesses in ${obj}:\n${lines}")
  endif()
  string(REGEX MATCHALL "vmovupd|vmovups" vec "${asm}")
  list(LENGTH vec n)
  message(STATUS "${obj}: ${n} unaligned vector moves, no aligned ones")
endforeach()
if(NOT found)
  message(FATAL_ERROR "no object matching ${PATTERN} in ${OBJECTS}")
endif()
