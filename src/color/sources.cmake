list(APPEND Q32_CORE_SOURCES
  color/colortable.cpp
  color/palette_data.cpp
  color/palettes.cpp
  color/recolour.cpp
)
