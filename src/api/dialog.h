// The options dialog as q32GenerateTexture opens it.
#ifndef Q32_DIALOG_H
#define Q32_DIALOG_H

#include "q32txtur.h"

namespace q32 {

// Opens the texture options dialog (resource 200) modally on the record
// (or none), owned by owner (HWND).  Returns 1 after OK, 2 after Cancel,
// -1 when the dialog could not be opened.
intptr_t OpenOptionsDialog(void *owner, TextureData *data);

} // namespace q32

#endif
