list(APPEND Q32_CORE_SOURCES
  synth/noise.cpp
  synth/pattern.cpp
  synth/sine.cpp
  synth/render.cpp
  synth/emboss.cpp
  synth/progress.cpp
)
