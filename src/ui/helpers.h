// Small window operations shared by the two dialogs.
#ifndef Q32_UI_HELPERS_H
#define Q32_UI_HELPERS_H

#include <windows.h>

#include <cstdint>

namespace q32 {

// on: shows the wait cursor and keeps the cursor it replaces.  off: puts
// the cursor kept by the last on back (the arrow when there was no on).
void SetWaitCursor(bool on);

// Top-left corner that centres a window of winWidth × winHeight on a
// screen of screenWidth × screenHeight; negative when the window is larger.
POINT CentredOrigin(int32_t screenWidth, int32_t screenHeight, int32_t winWidth, int32_t winHeight);

// Moves the window to the centre of the primary screen, keeping its size
// and Z order, and shows it.
void CentreWindow(HWND window);

// Sets a trackbar's range, page, tick frequency and position, and an
// up-down's range and position (the low 16 bits of position; the up-down
// limits it to its range and writes it into its buddy field).  Either
// window may be null; only the given one is set up.
void SetupSpinPair(HWND slider, HWND spin, int32_t minimum, int32_t maximum, int32_t page,
                   int32_t tick, int32_t position);

// Reads a dialog field as an unsigned decimal number: optional blanks
// around one or more digits and nothing else, at most 4294967295.  false
// for any other text (empty, signs, letters, too large).
bool ReadUnsignedField(HWND dialog, int id, uint32_t *value);

} // namespace q32

#endif
