// What a record renders, worked out from its fields alone, for every front
// end that offers seamless textures or warns about flat ones (q32tex, the
// Python package):
//   - its tile and whether it tiles seamlessly, and why not;
//   - the period of a seamless image of a given size: one tile as large as
//     the image (maxRandom chosen, xSize and ySize kept), or the record's
//     own tile repeated;
//   - records whose texture shows no noise, or one colour.
//
// The noise paths compute one tile of maxRandom · xSize by ySize · maxRandom
// pixels and copy it over the image; the texture tiles when its size is a
// whole number of tiles and every term of the pixel's value repeats with
// the tile: the noise (periodic in maxRandom lattice cells), the third
// coordinate and the background pattern, which is laid out on the tile.
#ifndef Q32TEXTURE_H
#define Q32TEXTURE_H

#include "q32txtur.h"

#include <cstdint>
#include <string>

namespace q32preset {

// ---- tiles ------------------------------------------------------------

struct Tiling {
    int64_t width = 0, height = 0; // the tile in pixels, 0 when there is none
    bool tiles = false;
    std::string why; // when it does not tile
};

Tiling TilingOf(const TextureData &fields);

// True for the pattern kinds (and 0, none) whose value at the last column
// and row of a tile equals the value at the first for the same noise.
bool PatternTiles(int32_t kind);

// Seamless size without a size given: one tile, or on each side the
// smallest whole number of tiles of at least kMinSeamlessSide pixels.
constexpr int64_t kMinSeamlessSide = 256;
void SeamlessSize(const Tiling &tiling, int32_t &width, int32_t &height);

// "" when width × height is a whole number of tiles, else a message that
// names the nearest sizes that are.
std::string SeamlessSizeProblem(const Tiling &tiling, int32_t width, int32_t height);

// ---- seamless images ----------------------------------------------------

// kUnique: a record without a pattern takes maxRandom so that one tile is
// the whole image (xSize and ySize, the feature size, kept); kRepeat: the
// record's own tile, repeated.  A record with a pattern repeats its tile in
// either mode: the pattern is laid out on the tile, so the tile is its
// period.
enum class SeamlessMode { kUnique, kRepeat };

struct Seamless {
    bool ok = false;
    std::string message;           // !ok: why, with the nearest sizes that work
    int32_t width = 0, height = 0; // the image
    int32_t maxRandom = 0;         // the period to render with
    int64_t tileWidth = 0, tileHeight = 0;
    int64_t across = 0, down = 0; // copies of the tile in the image
    bool unique = false;          // one tile is the whole image
    std::string note;             // why the record's tile is kept, when a pattern keeps it
};

// The seamless image of the record at width × height; 0 × 0 for the size
// SeamlessSize picks from the record's own tile.
Seamless ChooseSeamless(const TextureData &fields, int32_t width, int32_t height,
                        SeamlessMode mode);

// ---- flat textures --------------------------------------------------------

enum class Flat {
    kNone,      // the record draws noise
    kStripes,   // the noise varies along one axis only: columns (or rows) unrelated
    kNoNoise,   // no noise reaches the image: the pattern alone shows
    kOneColour, // no noise and no pattern: every pixel has one grey level
};

struct Flatness {
    Flat kind = Flat::kNone;
    std::string reason; // what makes it so, one sentence without a full stop
    std::string option; // the option that changes it ("--amplitude")
};

// The first reason the fields give; a render may still come out one colour
// for reasons only its pixels tell (every level clamped, keys of one
// colour).
Flatness FlatnessOf(const TextureData &fields);

} // namespace q32preset

#endif
