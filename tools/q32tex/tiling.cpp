/*
 * Works out the pixel size of the tile a texture repeats with, or the reason why it does not
 * repeat, and fits image sizes to that tile. TilingOf comes first: the two size functions divide
 * by its width and height, so they need a result whose tiles is true.
 */
#include "tiling.h"

#include "png_io.h"
#include "q32preset.h"

#include <algorithm>

namespace q32tex {

bool PatternTiles(int32_t kind) {
    // Measured and worked out: the wave (1) ends a tile mirrored, sin(π(1 +
    // X)) = −sin(πX), and its two half-waves are shaped differently; the
    // blocks (14) have bricks of different brightness on opposite edges.
    // Every other kind takes equal values at R = 0 and R = 1 (and S).
    return kind != 1 && kind != 14;
}

Tiling TilingOf(const TextureData &f) {
    Tiling t;
    if (f.maxRandom >= 1 && f.xSize > 0 && f.ySize > 0) {
        // Widened before multiplying: 65534 cells of 40000 pixels make 2621360000, more than 32
        // bits with a sign can hold.
        t.width = int64_t(f.maxRandom) * f.xSize;
        t.height = int64_t(f.ySize) * f.maxRandom;
    }
    // The first reason that applies is the one reported, and the order matters: ySize is known to
    // be positive before xSize % ySize divides by it, and backImage is within range before its
    // name is looked up.
    if (f.noiseType == Q32_NOISE_EMBOSS)
        t.why = "the emboss path lays one random grid over the whole image, which never repeats";
    else if (f.maxRandom < 1 || f.maxRandom > 65534)
        t.why = "maxRandom " + std::to_string(f.maxRandom) + " renders nothing";
    else if (f.xSize <= 0 || f.ySize <= 0)
        t.why = std::string(f.xSize <= 0 ? "xSize " : "ySize ") +
                std::to_string(f.xSize <= 0 ? f.xSize : f.ySize) +
                " gives no tile: every pixel is computed and nothing repeats";
    else if (f.backImage >= 1 && f.backImage <= q32preset::kPatternCount &&
             !PatternTiles(f.backImage))
        t.why = "pattern " + std::to_string(f.backImage) + " (" +
                q32preset::PatternName(f.backImage) + ") does not repeat with the tile: " +
                (f.backImage == 1 ? "the wave ends a tile mirrored"
                                  : "the bricks on opposite edges differ in brightness");
    else if (f.coorType == 3 && f.xSize % f.ySize != 0)
        t.why = "coorType 3 steps the third coordinate by 1/ySize a column, which repeats "
                "with the tile only when xSize (" +
                std::to_string(f.xSize) + ") is a multiple of ySize (" + std::to_string(f.ySize) +
                ")";
    else if (t.width > kMaxPngSide || t.height > kMaxPngSide)
        t.why = "the tile of " + std::to_string(t.width) + "x" + std::to_string(t.height) +
                " is larger than an image can be (" + std::to_string(kMaxPngSide) + " a side)";
    t.tiles = t.why.empty();
    return t;
}

void SeamlessSize(const Tiling &t, int32_t &width, int32_t &height) {
    auto side = [](int64_t tile) {
        // Rounds up to whole tiles: a tile of 100 gives (256 + 99) / 100 = 3 and a side of 300,
        // while a tile of 300 gives 1 and stays 300. The cap is the largest multiple of the tile
        // within kMaxPngSide, which is at least one tile because TilingOf turns down larger ones.
        const int64_t n = std::max<int64_t>(1, (kMinSeamlessSide + tile - 1) / tile);
        return int32_t(std::min<int64_t>(n * tile, kMaxPngSide / tile * tile));
    };
    width = side(t.width);
    height = side(t.height);
}

std::string SeamlessSizeProblem(const Tiling &t, int32_t width, int32_t height) {
    if (width % t.width == 0 && height % t.height == 0)
        return "";
    // With a tile of 100, a side of 250 gives 200 below and 300 above. A side of 50 gives 100 both
    // times, since below never goes under one tile, and a side that already fits gives itself
    // twice.
    auto below = [](int64_t v, int64_t tile) { return std::max<int64_t>(tile, v / tile * tile); };
    auto above = [](int64_t v, int64_t tile) {
        const int64_t a = (v + tile - 1) / tile * tile;
        // Steps back one tile when rounding up would pass the largest PNG side.
        return a > kMaxPngSide ? a - tile : a;
    };
    const std::string lo =
        std::to_string(below(width, t.width)) + "x" + std::to_string(below(height, t.height));
    const std::string hi =
        std::to_string(above(width, t.width)) + "x" + std::to_string(above(height, t.height));
    return std::to_string(width) + "x" + std::to_string(height) + " is not a whole number of " +
           std::to_string(t.width) + "x" + std::to_string(t.height) +
           " tiles; the nearest sizes that are: " + (lo == hi ? lo : lo + " and " + hi);
}

} // namespace q32tex
