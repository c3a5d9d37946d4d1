list(APPEND Q32_CORE_SOURCES
  color/colortable.cpp
)
