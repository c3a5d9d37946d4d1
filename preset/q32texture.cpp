/*
 * Works out from a record's parameter fields whether its texture repeats seamlessly, which image
 * size and period make it do so, and whether its noise leaves a flat or striped picture. TilingOf
 * is the base: it gives the tile and the first reason it fails to repeat. ChooseSeamless either
 * keeps that tile or picks a new maxRandom, and Repeated fills in the result for both.
 * SeamlessSize and SeamlessSizeProblem divide by the tile's sides, so they need a Tiling whose
 * tiles is true. FlatnessOf stands apart and shares only the pattern helpers. Nothing is rendered
 * and no state is kept between calls.
 */
#include "q32texture.h"

#include "q32names.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace q32preset {

namespace {

// Largest side of an image (PNG's and the tool's limit).
constexpr int64_t kMaxImageSide = 65535;
// Largest noise period of the library.
constexpr int64_t kMaxPeriod = 65534;

std::string Size(int64_t w, int64_t h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

// A backImage outside 1 … kPatternCount counts as no pattern. PatternText's callers test this
// first, so it gets a kind that has a name.
bool PatternOn(const TextureData &f) {
    return f.backImage >= 1 && f.backImage <= q32::kPatternCount;
}

std::string PatternText(int32_t kind) {
    return "pattern " + std::to_string(kind) + " (" + q32::PatternName(kind) + ")";
}

} // namespace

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
        // Widened before multiplying: maxRandom 65534 with xSize 40000 gives 2621360000, too large
        // for 32 signed bits.
        t.width = int64_t(f.maxRandom) * f.xSize;
        t.height = int64_t(f.ySize) * f.maxRandom;
    }
    // The first reason that holds is the one reported, and the order matters: the sizes are known
    // to be positive before xSize % ySize divides by ySize. The tile's width and height can be set
    // even when a reason is found, so callers go by tiles.
    if (f.noiseType == Q32_NOISE_EMBOSS)
        t.why = "the emboss path lays one random grid over the whole image, which never repeats";
    else if (f.maxRandom < 1 || f.maxRandom > kMaxPeriod)
        t.why = "maxRandom " + std::to_string(f.maxRandom) + " renders nothing";
    else if (f.xSize <= 0 || f.ySize <= 0)
        t.why = std::string(f.xSize <= 0 ? "xSize " : "ySize ") +
                std::to_string(f.xSize <= 0 ? f.xSize : f.ySize) +
                " gives no tile: every pixel is computed and nothing repeats";
    else if (PatternOn(f) && !PatternTiles(f.backImage))
        t.why = PatternText(f.backImage) + " does not repeat with the tile: " +
                (f.backImage == 1 ? "the wave ends a tile mirrored"
                                  : "the bricks on opposite edges differ in brightness");
    else if (f.coorType == 3 && f.xSize % f.ySize != 0)
        t.why = "coorType 3 steps the third coordinate by 1/ySize a column, which repeats "
                "with the tile only when xSize (" +
                std::to_string(f.xSize) + ") is a multiple of ySize (" + std::to_string(f.ySize) +
                ")";
    else if (t.width > kMaxImageSide || t.height > kMaxImageSide)
        t.why = "the tile of " + Size(t.width, t.height) + " is larger than an image can be (" +
                std::to_string(kMaxImageSide) + " a side)";
    t.tiles = t.why.empty();
    return t;
}

void SeamlessSize(const Tiling &t, int32_t &width, int32_t &height) {
    auto side = [](int64_t tile) {
        // Rounds kMinSeamlessSide up to whole tiles: a tile side of 100 gives n = (256 + 99) / 100
        // = 3 and 300 pixels, a side of 300 gives n = 1 and stays 300.
        const int64_t n = std::max<int64_t>(1, (kMinSeamlessSide + tile - 1) / tile);
        return int32_t(std::min<int64_t>(n * tile, kMaxImageSide / tile * tile));
    };
    width = side(t.width);
    height = side(t.height);
}

std::string SeamlessSizeProblem(const Tiling &t, int32_t width, int32_t height) {
    if (width % t.width == 0 && height % t.height == 0)
        return "";
    // Rounding down stops at one tile, so a size smaller than the tile never yields 0.
    auto below = [](int64_t v, int64_t tile) { return std::max<int64_t>(tile, v / tile * tile); };
    auto above = [](int64_t v, int64_t tile) {
        // Rounding up past the largest image side drops back one tile: 65500 with a tile of 256
        // would become 65536, so 65280 is offered. That equals the size below, which is why equal
        // suggestions are printed once.
        const int64_t a = (v + tile - 1) / tile * tile;
        return a > kMaxImageSide ? a - tile : a;
    };
    const std::string lo = Size(below(width, t.width), below(height, t.height));
    const std::string hi = Size(above(width, t.width), above(height, t.height));
    return Size(width, height) + " is not a whole number of " + Size(t.width, t.height) +
           " tiles; the nearest sizes that are: " + (lo == hi ? lo : lo + " and " + hi);
}

namespace {

// The record's own tile repeated over width × height.
Seamless Repeated(const TextureData &f, int32_t width, int32_t height) {
    Seamless s;
    const Tiling t = TilingOf(f);
    if (!t.tiles) {
        s.message = "this record cannot tile: " + t.why;
        return s;
    }
    // Must follow the tiles check, since a tile side of 0 would be a division by zero here and
    // below.
    if (width == 0 && height == 0)
        SeamlessSize(t, width, height);
    s.message = SeamlessSizeProblem(t, width, height);
    s.ok = s.message.empty();
    // The remaining members are filled in even when the size does not fit; across and down are
    // then rounded down and mean something only with ok.
    s.width = width;
    s.height = height;
    s.maxRandom = f.maxRandom;
    s.tileWidth = t.width;
    s.tileHeight = t.height;
    s.across = width / t.width;
    s.down = height / t.height;
    s.unique = s.across == 1 && s.down == 1;
    return s;
}

// Why no period makes one tile of width × height, with the sizes nearest
// to it that one tile can be.
std::string NoPeriodFits(const TextureData &f, int32_t width, int32_t height) {
    const int64_t xs = f.xSize, ys = f.ySize;
    // The largest period whose tile stays within an image on both sides. It is 0 when a feature
    // size exceeds 65535, and then no size is suggested.
    const int64_t top = std::min({kMaxPeriod, kMaxImageSide / xs, kMaxImageSide / ys});
    std::vector<int64_t> periods;
    for (int64_t m : {width / xs, (width + xs - 1) / xs, height / ys, (height + ys - 1) / ys})
        if (m >= 1 && m <= top && std::find(periods.begin(), periods.end(), m) == periods.end())
            periods.push_back(m);
    // Candidates are each side's period rounded down and up, ranked by how many pixels both sides
    // would change. For 500x300 with xSize and ySize 64 they are 7, 8, 4 and 5, missing by 200,
    // 224, 288 and 200; 5 and 7 stay, giving 320x320 and 448x448.
    auto miss = [&](int64_t m) { return std::llabs(m * xs - width) + std::llabs(m * ys - height); };
    std::sort(periods.begin(), periods.end(),
              [&](int64_t a, int64_t b) { return miss(a) != miss(b) ? miss(a) < miss(b) : a < b; });
    if (periods.size() > 2)
        periods.resize(2);
    // Back to ascending order, so the smaller size is named first whichever was nearer.
    std::sort(periods.begin(), periods.end());
    std::string nearest;
    for (int64_t m : periods)
        nearest += (nearest.empty() ? "" : " and ") + Size(m * xs, m * ys);
    std::string text = Size(width, height) + " cannot be one tile of xSize " + std::to_string(xs) +
                       " by ySize " + std::to_string(ys) + " (a tile is maxRandom x " +
                       std::to_string(xs) + " by " + std::to_string(ys) + " x maxRandom)";
    if (!nearest.empty())
        text += "; the nearest sizes that can: " + nearest;
    // The other feature size that makes the image one tile, if any.
    if (width % xs == 0 && height % (width / xs) == 0 && height / (width / xs) <= 100)
        text += "; or --y-size " + std::to_string(height / (width / xs)) + " for " +
                Size(width, height);
    return text + " (--seamless=repeat repeats the record's own tile)";
}

} // namespace

Seamless ChooseSeamless(const TextureData &f, int32_t width, int32_t height, SeamlessMode mode) {
    const bool sized = width > 0 && height > 0;
    // A size counts only when both sides are positive; otherwise 0 x 0 is passed on and Repeated
    // picks the size.
    if (mode == SeamlessMode::kRepeat || !sized || PatternOn(f)) {
        Seamless s = Repeated(f, sized ? width : 0, sized ? height : 0);
        // A tileWidth above 0 shows that Repeated got past its tiling check; the early return
        // leaves it 0.
        if (sized && mode == SeamlessMode::kUnique && PatternOn(f) && s.tileWidth > 0)
            s.note = PatternText(f.backImage) + " is laid out on the record's tile of " +
                     Size(s.tileWidth, s.tileHeight) + ", which stays the period";
        return s;
    }
    Seamless s;
    const Tiling own = TilingOf(f);
    // Only reasons that a different maxRandom cannot cure end the search. An unusable maxRandom or
    // a tile too large for an image is let through, because the period is replaced below.
    if (!own.tiles && (f.noiseType == Q32_NOISE_EMBOSS || f.xSize <= 0 || f.ySize <= 0 ||
                       (f.coorType == 3 && f.xSize % f.ySize != 0))) {
        s.message = "this record cannot tile: " + own.why;
        return s;
    }
    const int64_t m = width / f.xSize;
    // Both sides must give the same period: xSize 64 and ySize 32 at 512x256 give 8 and 8, while
    // 512x320 gives 8 and 10 and is refused.
    if (width % f.xSize != 0 || height % f.ySize != 0 || height / f.ySize != m || m > kMaxPeriod) {
        s.message = NoPeriodFits(f, width, height);
        return s;
    }
    TextureData chosen = f;
    chosen.maxRandom = int32_t(m);
    // Runs the tiling checks again with the new period, which is where an image side above 65535
    // is turned down.
    s = Repeated(chosen, width, height);
    return s;
}

// ---- flat textures --------------------------------------------------------

namespace {

Flatness Flattened(const TextureData &f, const std::string &why, const std::string &option) {
    Flatness out;
    out.option = option;
    if (PatternOn(f)) {
        out.kind = Flat::kNoNoise;
        out.reason = why + ", so " + PatternText(f.backImage) + " shows alone";
    } else {
        out.kind = Flat::kOneColour;
        out.reason = why + " and there is no pattern";
    }
    return out;
}

// xyzCoor · 0.01 is a whole number.
bool WholeHundredths(int32_t v) {
    // Holds for 0 and negative values too: -200 is whole, 250 (2.5) is not.
    return v % 100 == 0;
}

} // namespace

Flatness FlatnessOf(const TextureData &f) {
    if (f.noiseType == Q32_NOISE_EMBOSS) {
        if (f.amplitude == 0)
            return Flattened(f, "amplitude 0 makes every draw of the emboss grid 128",
                             "--amplitude");
        return {};
    }
    // With gradient noise, amplitude and hiFreq are not looked at; only the lattice tests below
    // apply.
    const bool sums = f.noiseType != Q32_NOISE_GRADIENT;
    if (sums && f.amplitude == 0)
        return Flattened(f, "amplitude 0 scales the noise to nothing", "--amplitude");
    if (sums && f.hiFreq <= 0)
        return Flattened(f, "hiFreq " + std::to_string(f.hiFreq) + " sums no octave of noise",
                         "--hi-freq");
    // The lattice noise is 0 wherever x and y are both whole numbers; x is
    // the column / xSize, y the row / ySize (coorType 2: xyzCoor / 100).
    const bool xWhole = f.xSize == 1;
    const bool yWhole = f.coorType == 2 ? WholeHundredths(f.xyzCoor) : f.ySize == 1;
    if (xWhole && yWhole)
        return Flattened(f,
                         f.coorType == 2
                             ? "xSize 1 and xyzCoor " + std::to_string(f.xyzCoor) +
                                   " (coorType 2) put every pixel on a lattice point, where "
                                   "the noise is 0"
                             : "xSize 1 and ySize 1 put every pixel on a lattice point, where "
                               "the noise is 0",
                         f.coorType == 2 ? "--x-size" : "--x-size and --y-size");
    // One axis on lattice planes: neighbouring columns (rows) unrelated.
    if (xWhole)
        return {Flat::kStripes,
                "xSize 1 puts every column on a lattice plane of the noise, so neighbouring "
                "columns are unrelated: stripes down the image",
                "--x-size"};
    // Tests ySize and not yWhole: with coorType 2, yWhole speaks of xyzCoor, which is the same for
    // the whole image and says nothing about neighbouring rows.
    if (f.ySize == 1)
        return {Flat::kStripes,
                "ySize 1 puts every row on a lattice plane of the noise, so neighbouring rows "
                "are unrelated: stripes across the image",
                "--y-size"};
    return {};
}

} // namespace q32preset
