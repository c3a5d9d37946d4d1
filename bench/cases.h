// Records and sizes shared by the render benchmarks, their memcpy peers and
// the peak-memory probe.
#ifndef Q32_BENCH_CASES_H
#define Q32_BENCH_CASES_H

#include "q32host.h"

#include <cstddef>
#include <cstdint>

namespace q32bench {

struct RenderCase {
    const char *name; // "Default/4096": record, then edge length
    int32_t size;     // width = height
    bool recolour;    // q32ReGenerateTexture instead of a render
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
    td.noiseType = Q32_NOISE_TURBULENCE;
}
inline void DiffNoise(TextureData &td) {
    FullTile(td);
    td.noiseType = Q32_NOISE_DIFFERENCE;
}
inline void GradientPattern5(TextureData &td) {
    td.noiseType = Q32_NOISE_GRADIENT;
    td.backImage = 5;
}
inline void Emboss4(TextureData &td) {
    td.noiseType = Q32_NOISE_EMBOSS;
    td.xSize = td.ySize = 4;
}

// Every pixel computed on generic ground: a tile of 171 · 3 = 513 ≥ 512,
// steps 1/3 and z = 0.37, so that no octave lands on whole coordinates, and
// amplitude 100, so that the noise reaches the image.
inline void GenericTile(TextureData &td) {
    td.hiFreq = 8;
    td.maxRandom = 171;
    td.xSize = td.ySize = 3;
    td.xyzCoor = 37;
    td.amplitude = 100;
}
inline void Turbulence100(TextureData &td) {
    GenericTile(td);
    td.noiseType = Q32_NOISE_TURBULENCE;
}
inline void DiffNoise100(TextureData &td) {
    GenericTile(td);
    td.noiseType = Q32_NOISE_DIFFERENCE;
}
// The emboss path with 2 x 2 cells and its draws reaching the image.
inline void Emboss2(TextureData &td) {
    td.noiseType = Q32_NOISE_EMBOSS;
    td.xSize = td.ySize = 2;
    td.amplitude = 100;
}

constexpr RenderCase kRenderCases[] = {
    {"Default/512", 512, false, Defaults},
    {"Default/4096", 4096, false, Defaults},
    {"Turbulence/512", 512, false, Turbulence},
    {"DiffNoise/512", 512, false, DiffNoise},
    {"Gradient5/1024", 1024, false, GradientPattern5},
    {"Emboss4/2048", 2048, false, Emboss4},
    {"Turbulence100/512", 512, false, Turbulence100},
    {"DiffNoise100/512", 512, false, DiffNoise100},
    {"Emboss2/1024", 1024, false, Emboss2},
    {"Recolour/4096", 4096, true, Defaults},
};

// One render of width = height = size into a destination the library
// allocates, freed again as a host frees it; false when the render failed.
inline bool RenderAndFree(TextureData *td, int32_t size) {
    BufferHandle dest = 0;
    GenerateRequest req{};
    req.mode = Q32_MODE_RENDER;
    req.data = td;
    req.width = req.height = size;
    req.dest = &dest;
    if (!q32GenerateTexture(req))
        return false;
    buf32Free(dest);
    return true;
}

// Bytes of the 24-bit image a case writes.
inline size_t OutputBytes(const RenderCase &c) {
    return size_t(3) * size_t(c.size) * size_t(c.size);
}

// Sample grids of the noise benchmarks, ours and the peers', kGridSide
// points square; one benchmark iteration is one row of kGridSide samples.
//  - "Tile": the full tile of the Turbulence case, X = c / 2, Y = r / 2,
//    Z = 0.5.  From the second octave on every point is a lattice point
//    with a whole z, whose value is 0 and whose second layer is skipped.
//  - "Generic": X = c / 3, Y = r / 3, Z = 0.37: no octave lands on whole
//    coordinates, every evaluation does all its work.
struct Grid {
    const char *name;
    double divisor; // X = c / divisor, Y = r / divisor
    double z;
};
constexpr Grid kGrids[] = {{"Tile", 2.0, 0.5}, {"Generic", 3.0, 0.37}};
constexpr int32_t kGridSide = 512;
constexpr int32_t kGridPeriod = 256;

} // namespace q32bench

#endif
