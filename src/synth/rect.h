// A rectangle of the texture that a full render of width × height gives,
// written into the caller's rows: the colours, the grey levels and the
// heights, each where asked.
#ifndef Q32_RECT_H
#define Q32_RECT_H

#include "q32ext.h"
#include "synth/frame.h"

#include <cstddef>
#include <cstdint>

namespace q32 {

// One rectangle's job.  The outputs are row-major, rows stride bytes apart
// (each may be null); the mask, when given, is the whole texture's, rows of
// width bytes maskStride apart.
struct RectJob {
    const Derived *d;
    const NoiseBasis *basis; // extended basis of the noise paths
    const uint8_t *table;    // 768-byte colour table
    int32_t width, height;   // the whole texture
    int32_t x0, y0, w, h;    // the rectangle, inside it
    const uint8_t *mask;
    ptrdiff_t maskStride;
    uint8_t *rgb;
    ptrdiff_t rgbStride;
    uint8_t *index;
    ptrdiff_t indexStride;
    float *heights;
    ptrdiff_t heightStride;
    Progress *progress; // counts 3 · w bytes a row of the rectangle

    // A row of the rectangle done: 0, or Q32_ERR_CANCELLED when the hook
    // asks to stop.
    int32_t RowDone() const {
        return !progress || ProgressRow(*progress, 3 * int64_t(w)) ? 0 : Q32_ERR_CANCELLED;
    }
    bool Masked(int64_t r, int64_t c) const { return mask && !mask[r * maskStride + c]; }
};

// The outputs of one row of the rectangle, and the writes every path
// shares: a run of coloured pixels from whole or fractional grey levels.
struct RectRow {
    uint8_t *rgb;
    uint8_t *index;
    float *heights;
    static RectRow Of(const RectJob &job, int32_t row); // row of the rectangle, 0 … h − 1
};

// Height of a clamped grey level v: v / 256 as the float whose 256-fold
// truncates to trunc(v), the index byte.
float HeightOf(double v);

// The paths: 0 when the rectangle is written, Q32_ERR_CANCELLED after a
// cancel, Q32_ERR_NO_MEMORY when their working memory is not there.
int32_t RenderNoiseRect(const RectJob &job);
int32_t RenderEmbossRect(const RectJob &job);

// q32RenderRect: the request checked, then rendered.  Returns 0 after
// success, else the error code (also written into the request).
int32_t RenderRectangle(Q32RectRequest &request);

} // namespace q32

#endif
