// What the two paths of the generator share: the working memory of one
// render and the values derived once from the record.
#ifndef Q32_FRAME_H
#define Q32_FRAME_H

#include "q32txtur.h"
#include "synth/basis.h"
#include "synth/progress.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace q32 {

// The record's fields as the paths read them, worked out once.
struct Derived {
    int32_t noiseType, coorType;
    int32_t kind;            // backImage
    int32_t xSize, ySize;    // as given (the emboss path takes 0 as 1)
    int32_t period;          // maxRandom
    int32_t hiFreq, xyzCoor; // emboss distance and draws' seed
    double amplitude;        // emboss spread
    double P;                // maxRandom as a double: the fold limit
    double sx, sy;           // 1 / size, or 1.1 for a size of 0
    double z0, scale, offset, topOctave, divisor, bias;
    bool better;                   // betterQuality != 0
    bool patternOn;                // backImage 1 … 16
    int64_t tileWidth, tileHeight; // INT64_MAX for a size of 0: no tile
    uint32_t seed;                 // 0: the record's own basis and draws
};

struct Frame : Derived {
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

    Progress progress;
};

// Why a record renders nothing, 0 when it renders: one of the reasons
// below, checked in this order.
enum Refusal : int32_t {
    kRenders = 0,
    kNoKeys,       // colorCount ≤ 0 or colors 0
    kShortKeys,    // a key array smaller than colorCount keys
    kNegativeSize, // xSize or ySize below 0
    kBadPeriod,    // noise paths: maxRandom outside 1 … kMaxPeriod
    kTileTooLarge, // noise paths: a tile side beyond 2^31 − 1
};
// Largest noise period the basis supports.
constexpr int32_t kMaxPeriod = 65534;
Refusal RenderRefusal(const TextureData &td);

// The values the paths take from the record.
Derived DeriveValues(const TextureData &td, uint32_t seed = 0);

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
