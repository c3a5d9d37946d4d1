list(APPEND Q32_CORE_SOURCES
  synth/basis.cpp
  synth/noise.cpp
  synth/rows.cpp
  synth/pattern.cpp
  synth/sine.cpp
  synth/render.cpp
  synth/emboss.cpp
)
