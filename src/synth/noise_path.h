// The noise path's grey levels: gradient noise, difference noise or
// turbulence, scaled and laid over the background pattern, a run of the
// first tile's columns at a time.  The full render (noise_path.cpp) and the
// rectangles (rect.cpp) both take their pixels from here.
#ifndef Q32_NOISE_PATH_H
#define Q32_NOISE_PATH_H

#include "synth/frame.h"

#include <cstdint>

namespace q32 {

// Columns of the tile evaluated at once.
constexpr int32_t kChunk = 256;

// Builds the basis of the period and seed into the frame's blocks and
// extends it.
void PrepareBasis(const Derived &d, NoiseBasis &basis);

// Y and Z of tile row r (Z for coorType 3 and 4 is made per point).
inline void TileRowYZ(const Derived &d, int64_t r, double &y, double &z) {
    const double v = Fold(double(r) * d.sy, d.P);
    if (d.coorType == 2) {
        y = d.z0;
        z = v;
    } else {
        y = v;
        z = d.coorType == 1 ? d.z0 : 0.0;
    }
}

// Scratch of one run.
struct NoiseRun {
    double xs[kChunk], zs[kChunk], nv[kChunk];
};

// Grey levels, not clamped, of tile columns c0 … c0 + m − 1 (m ≤ kChunk) of
// tile row r whose coordinates TileRowYZ gave; returns them in one of s's
// arrays.
const double *TileGreyRun(const Derived &d, const NoiseBasis &basis, int32_t r, double y, double z,
                          int32_t c0, int32_t m, NoiseRun &s);

} // namespace q32

#endif
