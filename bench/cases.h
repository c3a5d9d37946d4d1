// Records and sizes shared by the render benchmarks, their memcpy peers and
// the peak-memory probe.
#ifndef Q32_BENCH_CASES_H
#define Q32_BENCH_CASES_H

#include "q32txtur.h"

#include <cstddef>
#include <cstdint>

namespace q32bench {

struct RenderCase {
    const char *name;   // "Default/4096": record, then edge length
    int32_t size;       // width = height
    bool recolour;      // q32ReGenerateTexture instead of a render
    void (*setup)(TextureData &);
};

inline void Defaults(TextureData &) {}

// Every pixel of one full tile computed: 512 = 256 · 2 in both directions.
inline void FullTile(TextureData &td) {
    td.hiFreq = 8;
    td.maxRandom = 256;
    td.xSize = td.ySize = 2;
}
inline void Turbulence(TextureData &td) {
    FullTile(td);
    td.noiseType = 2;
}
inline void DiffNoise(TextureData &td) {
    FullTile(td);
    td.noiseType = 1;
}
inline void GradientPattern5(TextureData &td) {
    td.noiseType = 0;
    td.backImage = 5;
}
inline void Emboss4(TextureData &td) {
    td.noiseType = 3;
    td.xSize = td.ySize = 4;
}

constexpr RenderCase kRenderCases[] = {
    {"Default/512", 512, false, Defaults},
    {"Default/4096", 4096, false, Defaults},
    {"Turbulence/512", 512, false, Turbulence},
    {"DiffNoise/512", 512, false, DiffNoise},
    {"Gradient5/1024", 1024, false, GradientPattern5},
    {"Emboss4/2048", 2048, false, Emboss4},
    {"Recolour/4096", 4096, true, Defaults},
};

// Bytes of the 24-bit image a case writes.
inline size_t OutputBytes(const RenderCase &c) { return size_t(3) * size_t(c.size) * size_t(c.size); }

// Sample grid of the noise benchmarks, ours and the peers': the full tile of
// the Turbulence case (X = c / 2, Y = r / 2, Z = 0.5, so both z layers are
// evaluated).  One benchmark iteration is one row of kGridSide samples.
constexpr int32_t kGridSide = 512;
constexpr int32_t kGridPeriod = 256;
constexpr double kGridStep = 0.5;
constexpr double kGridZ = 0.5;

} // namespace q32bench

#endif
