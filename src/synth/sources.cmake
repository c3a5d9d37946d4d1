list(APPEND Q32_CORE_SOURCES
  synth/basis.cpp
  synth/noise.cpp
  synth/rows.cpp
  synth/rows_avx2.cpp
  synth/simd.cpp
  synth/pattern.cpp
  synth/sine.cpp
  synth/render.cpp
  synth/noise_path.cpp
  synth/rect.cpp
  synth/emboss_rect.cpp
  synth/emboss.cpp
  synth/progress.cpp
  synth/normal_map.cpp
)

# The AVX2 kernels: one file built for AVX2, chosen at run time (simd.cpp).
# No FMA: every lane must round as the SSE2 and scalar paths do.
# Not in WebAssembly, whose toolchain calls its processor x86.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86|x86)$" AND
   CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT EMSCRIPTEN)
  set_source_files_properties(synth/rows_avx2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2;-mno-fma")
  set_source_files_properties(synth/simd.cpp PROPERTIES COMPILE_DEFINITIONS Q32_HAVE_AVX2_KERNELS)
endif()

# sqrt without errno, so that the normal map's loops vectorise (same bits).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set_source_files_properties(synth/normal_map.cpp PROPERTIES COMPILE_OPTIONS "-fno-math-errno")
endif()
