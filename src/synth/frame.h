// What the two paths of the generator share: the working memory of one
// render and the values derived once from the record.
#ifndef Q32_FRAME_H
#define Q32_FRAME_H

#include "q32txtur.h"
#include "synth/noise.h"
#include "synth/progress.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace q32 {

struct Frame {
    const TextureData *record;

    // Destination: width × height pixels; rowBytes and byteSize as the host
    // gives them (they count progress only).
    int32_t width, height;
    int64_t rowBytes, byteSize;

    // Working memory.  image: 3 bytes per pixel, rows packed; mask and index:
    // 1 byte per pixel, or null when there is no mask or index image.
    uint8_t *image;
    uint8_t *mask;
    uint8_t *index;
    uint8_t *table; // 768-byte colour table
    NoiseBasis basis;

    // Derived values.
    double period; // maxRandom as a double: the fold limit
    double sx, sy; // 1 / size, or 1.1 for a size of 0
    double z0, scale, offset, topOctave, divisor, bias;
    bool better;    // betterQuality != 0
    bool patternOn; // backImage 1 … 16
    int64_t tileWidth, tileHeight;

    Progress progress;
};

// Folds v into the period: while v > P, v −= P.  Each of those subtractions
// is exact below 2^53, so the remainder gives the same bits without the loop.
inline double Fold(double v, double p) {
    if (v > p) {
        const double r = std::fmod(v, p);
        v = r == 0.0 ? p : r;
    }
    return v;
}

inline uint8_t *Pixel(const Frame &f, int64_t r, int64_t c) {
    return f.image + 3 * (size_t(r) * size_t(f.width) + size_t(c));
}

inline size_t At(const Frame &f, int64_t r, int64_t c) {
    return size_t(r) * size_t(f.width) + size_t(c);
}

// The paths: 0 when the image is complete, Q32_ERR_CANCELLED after a cancel.
int32_t RenderNoisePath(Frame &f);
int32_t RenderEmbossPath(Frame &f);

} // namespace q32

#endif
