list(APPEND Q32_CORE_SOURCES
  synth/render.cpp
  synth/emboss.cpp
)
