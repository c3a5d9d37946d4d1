# Windows only.  Until the dialogs exist, the dialog cannot be opened.
list(APPEND Q32_UI_SOURCES
  api/dialog_none.cpp
)
