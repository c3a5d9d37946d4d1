// q32GenerateTexture: dispatch by mode, the destination's ownership, and the
// errors of the entry point itself.
#include "api/dialog.h"
#include "q32host.h"
#include "synth/errors.h"
#include "synth/progress.h"
#include "synth/render.h"

extern "C" int32_t Q32CALL q32GenerateTexture(GenerateRequest request) {
    // The dialog alone may run without a record (it edits a default one and
    // writes nothing back); rendering needs a record and a destination slot.
    if (request.mode == Q32_MODE_DIALOG)
        return q32::OpenOptionsDialog(request.owner, request.data) == 1 ? 1 : 0;
    if (!request.data || !request.dest)
        return 0;

    int32_t width = request.width, height = request.height;
    if (request.mask) {
        int32_t w = 0, h = 0, bpp = 0;
        if (buf32GetWHU(request.mask, &w, &h, &bpp)) {
            width = w;
            height = h;
        }
    }

    bool made = false;
    if (*request.dest == 0) {
        BufferHandle fresh = 0;
        if (!buf32Alloc(&fresh, 24, width, height, 0, 0) || !fresh) {
            q32::ReportError(Q32_ERR_NO_MEMORY, q32::kErrDestination);
            return 0;
        }
        *request.dest = fresh;
        made = true;
    }
    auto releaseMade = [&] {
        if (made) {
            buf32Free(*request.dest);
            *request.dest = 0;
        }
    };

    const ProgressHook &hook = request.hook ? *request.hook : q32::BuiltinHook();

    if (request.mode == Q32_MODE_DIALOG_RENDER &&
        q32::OpenOptionsDialog(request.owner, request.data) != 1) {
        releaseMade();
        return 0;
    }

    const BufferHandle index = request.index ? *request.index : 0;
    if (q32::RenderTexture(request.mask, *request.dest, index, request.colorTableOut, *request.data,
                           hook))
        return 1;
    releaseMade();
    return 0;
}
