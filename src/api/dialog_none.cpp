// Builds without the dialogs: the options dialog cannot be opened.
#include "api/dialog.h"

namespace q32 {
intptr_t OpenOptionsDialog(void *, TextureData *) {
    return -1;
}
} // namespace q32
