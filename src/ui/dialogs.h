// The dialog procedures of the texture options dialog (resource 200) and
// the palette editor (resource 201).  Each keeps its state in module-wide
// storage: one dialog of each kind at a time in a process.
#ifndef Q32_UI_DIALOGS_H
#define Q32_UI_DIALOGS_H

#include "q32txtur.h"

#include <windows.h>

namespace q32 {

// Timer of the options dialog that applies changed values once a second.
constexpr UINT_PTR kApplyTimer = 101;
constexpr UINT kApplyPeriodMs = 1000;

// Options dialog.  Parameter: the caller's TextureData, or null to edit a
// default record.  Ends with 1 (OK: the caller's record receives the
// edited values and keys) or 2 (Cancel, close box, Esc; also when the
// working copy cannot be made, after a "Not enough memory" box).
INT_PTR CALLBACK TextureOptionsDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Palette editor.  Parameter: the TextureData whose keys are edited.  Ends
// with 1 (OK: the record's keys replaced) or 2 (Cancel, close box, Esc, no
// memory for the working keys, or no record given).
INT_PTR CALLBACK ChangePaletteDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The options dialog's working record while it is open, else null.
const TextureData *OptionsDialogWorkingRecord();

// The palette editor's working keys while it is open: their number, and
// the keys (null when there are none).
int32_t PaletteDialogKeys(const ColorEntry **keys);

} // namespace q32

#endif
