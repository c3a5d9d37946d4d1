// Seamless tiling.  The noise paths compute one tile of maxRandom · xSize by
// ySize · maxRandom pixels and copy it over the image; the texture tiles when
// its size is a whole number of tiles and every term of the pixel's value
// repeats with the tile: the noise (periodic in maxRandom lattice cells), the
// third coordinate and the background pattern.
#ifndef Q32TEX_TILING_H
#define Q32TEX_TILING_H

#include "q32txtur.h"

#include <cstdint>
#include <string>

namespace q32tex {

struct Tiling {
    int64_t width = 0, height = 0; // the tile in pixels, 0 when there is none
    bool tiles = false;
    std::string why; // when it does not tile
};

Tiling TilingOf(const TextureData &fields);

// True for the pattern kinds (and 0, none) whose value at the last column
// and row of a tile equals the value at the first for the same noise.
bool PatternTiles(int32_t kind);

// Seamless size without --size: one tile, or on each side the smallest
// whole number of tiles of at least kMinSeamlessSide pixels.
constexpr int64_t kMinSeamlessSide = 256;
void SeamlessSize(const Tiling &tiling, int32_t &width, int32_t &height);

// "" when width × height is a whole number of tiles, else a message that
// names the nearest sizes that are.
std::string SeamlessSizeProblem(const Tiling &tiling, int32_t width, int32_t height);

} // namespace q32tex

#endif
