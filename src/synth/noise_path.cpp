// The noise path of the full render: the first tile computed, the rest of
// the image copied from it (with a mask, only where the mask is not 0).
#include "synth/noise_path.h"

#include "synth/colour_row.h"
#include "synth/noise.h"
#include "synth/pattern.h"

#include <algorithm>
#include <cstring>

namespace q32 {

void PrepareBasis(const Derived &d, NoiseBasis &basis) {
    FillSeededNoiseBasis(d.period, d.seed, basis);
    ExtendNoiseBasis(basis);
}

const double *TileGreyRun(const Derived &d, const NoiseBasis &basis, int32_t r, double y, double z,
                          int32_t c0, int32_t m, NoiseRun &s) {
    // Locals: the stores into the runs could otherwise alias the record.
    const int32_t period = d.period, coorType = d.coorType, noiseType = d.noiseType;
    const double p = d.P, sx = d.sx, sy = d.sy, z0 = d.z0;
    double *const xs = s.xs, *const zs = s.zs, *const nv = s.nv;
    for (int32_t j = 0; j < m; ++j)
        xs[j] = Fold(double(c0 + j) * sx, p);
    // Noise value n of every column: the sum scaled and offset.
    if (coorType == 3 || coorType == 4) { // a Z of every point's own
        for (int32_t j = 0; j < m; ++j)
            zs[j] = coorType == 3 ? Fold(double(c0 + j) * sy + z0, p) : Fold(xs[j] + y, p);
        if (noiseType == Q32_NOISE_GRADIENT) {
            for (int32_t j = 0; j < m; ++j)
                nv[j] = LatticeNoise(xs[j], y, zs[j], period, basis);
        } else if (noiseType == Q32_NOISE_DIFFERENCE) {
            for (int32_t j = 0; j < m; ++j)
                nv[j] = DiffNoiseSum(xs[j], y, zs[j], period, 1.0, d.topOctave, d.divisor, d.bias,
                                     sx, sy, sy, basis);
        } else {
            for (int32_t j = 0; j < m; ++j)
                nv[j] = TurbulenceSum(xs[j], y, zs[j], period, 1.0, d.topOctave, basis);
        }
    } else if (noiseType == Q32_NOISE_GRADIENT) {
        LatticeNoiseRow(xs, m, y, z, period, basis, nv);
    } else if (noiseType == Q32_NOISE_DIFFERENCE) {
        DiffNoiseSumRow(xs, m, y, z, period, 1.0, d.topOctave, d.divisor, d.bias, sx, sy, sy, basis,
                        nv);
    } else {
        TurbulenceSumRow(xs, m, y, z, period, 1.0, d.topOctave, basis, nv);
    }
    // Grey level of every column: the pattern over the noise value, or the
    // texture value tv (the lattice noise plus 0.5, or the scaled sum) · 255.
    double *grey = xs;
    if (noiseType != Q32_NOISE_GRADIENT) {
        const double scale = d.scale, offset = d.offset;
        for (int32_t j = 0; j < m; ++j)
            nv[j] = nv[j] * scale + offset;
    }
    if (d.patternOn) {
        BackgroundPatternRow(d.kind, c0, r, m, d.xSize, d.ySize, period, nv, grey);
    } else if (noiseType == Q32_NOISE_GRADIENT) {
        for (int32_t j = 0; j < m; ++j)
            grey[j] = (nv[j] + 0.5) * 255.0;
    } else {
        for (int32_t j = 0; j < m; ++j)
            grey[j] = nv[j] * 255.0;
    }
    return grey;
}

namespace {

// Copies pixels c0 … width − 1 of row r from their counterparts in tile row
// src; with a mask, pixels whose mask byte is 0 are left as they are.
void CopyFromTile(Frame &f, int32_t r, int32_t c0, int64_t src, int64_t tileWidth) {
    const int32_t w = f.width;
    uint8_t *row = Pixel(f, r, 0);
    const uint8_t *tile = Pixel(f, src, 0);
    uint8_t *irow = f.index ? f.index + At(f, r, 0) : nullptr;
    const uint8_t *itile = f.index ? f.index + At(f, src, 0) : nullptr;
    if (f.mask) {
        const uint8_t *m = f.mask + At(f, r, 0);
        for (int32_t c = c0; c < w; ++c) {
            if (!m[c])
                continue;
            const int64_t sc = c % tileWidth;
            std::memcpy(row + 3 * size_t(c), tile + 3 * size_t(sc), 3);
            if (irow)
                irow[c] = itile[sc];
        }
        return;
    }
    for (int64_t c = c0; c < w;) {
        const int64_t sc = c % tileWidth;
        const int64_t n = std::min<int64_t>(tileWidth - sc, w - c);
        std::memmove(row + 3 * size_t(c), tile + 3 * size_t(sc), 3 * size_t(n));
        if (irow)
            std::memmove(irow + c, itile + sc, size_t(n));
        c += n;
    }
}

// Row r of the working image (and of the index copy) repeats its first n
// pixels to the end: doubling copies of what is already in place.
void RepeatRun(Frame &f, int32_t r, int64_t n) {
    const size_t w = size_t(f.width);
    uint8_t *row = Pixel(f, r, 0);
    for (size_t have = 3 * size_t(n), total = 3 * w; have < total;) {
        const size_t k = std::min(have, total - have);
        std::memcpy(row + have, row, k);
        have += k;
    }
    if (f.index) {
        uint8_t *irow = f.index + At(f, r, 0);
        for (size_t have = size_t(n); have < w;) {
            const size_t k = std::min(have, w - have);
            std::memcpy(irow + have, irow, k);
            have += k;
        }
    }
}

// True when row r has no mask, or a mask without a 0 byte.
bool RowUnmasked(const Frame &f, int32_t r) {
    return !f.mask || !std::memchr(f.mask + At(f, r, 0), 0, size_t(f.width));
}

// Pixels c0 … width − 1 of row r from their counterparts in tile row src.
void CopyRow(Frame &f, int32_t r, int32_t c0, int64_t src, int64_t tileWidth) {
    if (!RowUnmasked(f, r)) {
        CopyFromTile(f, r, c0, src, tileWidth);
        return;
    }
    if (c0 > 0) { // the tile's own row: its first tileWidth pixels are done
        RepeatRun(f, r, tileWidth);
        return;
    }
    // A row below the tile.  Row src is complete only when its mask left
    // none of its copies out; otherwise only its tile part is taken.
    const size_t n =
        tileWidth < f.width && !RowUnmasked(f, int32_t(src)) ? size_t(tileWidth) : size_t(f.width);
    std::memcpy(Pixel(f, r, 0), Pixel(f, src, 0), 3 * n);
    if (f.index)
        std::memcpy(f.index + At(f, r, 0), f.index + At(f, src, 0), n);
    if (n < size_t(f.width))
        RepeatRun(f, r, tileWidth);
}

} // namespace

int32_t RenderNoisePath(Frame &f) {
    PrepareBasis(f, f.basis);
    ProgressBegin(f.progress, *f.progress.hook, f.byteSize);

    // Locals: the stores into the image could otherwise alias the frame.
    const int32_t tileWidth = int32_t(std::min<int64_t>(f.tileWidth, f.width));
    const int64_t tileHeight = std::min<int64_t>(f.tileHeight, f.height);
    const bool better = f.better;
    const uint8_t *const table = f.table;
    const BlendTable blend(table);
    NoiseRun run;
    for (int32_t r = 0; r < f.height; ++r) {
        if (r < tileHeight) {
            double y, z;
            TileRowYZ(f, r, y, z);
            uint8_t *out = Pixel(f, r, 0);
            uint8_t *idx = f.index ? f.index + At(f, r, 0) : nullptr;
            for (int32_t c0 = 0, m = 0; c0 < tileWidth; c0 += m) {
                m = std::min(kChunk, tileWidth - c0);
                const double *grey = TileGreyRun(f, f.basis, r, y, z, c0, m, run);
                ColourRow(better, table, blend, grey, m, out + 3 * size_t(c0),
                          idx ? idx + c0 : nullptr);
            }
            if (tileWidth < f.width)
                CopyRow(f, r, int32_t(tileWidth), r, tileWidth);
        } else {
            CopyRow(f, r, 0, r % tileHeight, tileWidth);
        }
        if (!ProgressRow(f.progress, f.rowBytes))
            return Q32_ERR_CANCELLED;
    }
    return 0;
}

} // namespace q32
