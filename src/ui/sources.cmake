# Windows only: the options dialogs with their preview and palette strip.
list(APPEND Q32_UI_SOURCES
  ui/helpers.cpp
  ui/strip.cpp
  ui/preview.cpp
  ui/palette_dialog.cpp
  ui/texture_dialog.cpp
)
