// The extensions of q32ext.h: rectangles, and the text of the error codes
// (normal maps: synth/normal_map.cpp; recolouring rows: color/recolour.cpp).
#include "q32ext.h"
#include "synth/rect.h"

extern "C" int32_t Q32CALL q32RenderRect(Q32RectRequest *request) {
    // Without a request there is nowhere to put an error code, so the caller gets only the 0.
    if (!request)
        return 0;
    // RenderRectangle returns 0 for success, so the result is turned round: callers such as
    // Driver::RenderBand take 0 as failure and then read the request's error field.
    return q32::RenderRectangle(*request) == 0 ? 1 : 0;
}

// Returns string literals, so the caller must not free them. The result is never null: a code
// without a case here, such as a newly added one, gives the default text.
extern "C" const char *Q32CALL q32ErrorText(int32_t code) {
    switch (code) {
    case 0: return "no error";
    case Q32_ERR_NO_MEMORY: return "not enough memory";
    case Q32_ERR_CANCELLED: return "cancelled";
    case Q32_ERR_BAD_REQUEST: return "the request is not one this library knows";
    case Q32_ERR_BAD_RECT: return "the rectangle is not inside the texture";
    case Q32_ERR_TOO_LARGE: return "the texture is larger than the host's image limit";
    case Q32_ERR_BAD_STRIDE: return "an output row is shorter than the rectangle";
    case Q32_ERR_NO_KEYS: return "the record has no colour keys";
    case Q32_ERR_SHORT_KEYS: return "the record's colour keys are fewer than it counts";
    case Q32_ERR_NEGATIVE_SIZE: return "xSize or ySize is below 0";
    case Q32_ERR_BAD_PERIOD: return "maxRandom is outside 1 ... 65534";
    case Q32_ERR_TILE_TOO_LARGE: return "the tile is larger than 2^31 - 1 pixels";
    case Q32_ERR_BAD_STRENGTH: return "the normal map's strength is not a finite number";
    default: return "unknown error";
    }
}
