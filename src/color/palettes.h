// The predefined palette catalogue.
#ifndef Q32_PALETTES_H
#define Q32_PALETTES_H

#include "q32names.h"
#include "q32txtur.h"

#include <cstddef>
#include <cstdint>

namespace q32 {

// Keys of a new record's palette (q32TextureDataAlloc with flag); also
// predefined palette 12.
inline constexpr ColorEntry kDefaultPalette[26] = {
    {0, 250, 220, 50, 0},    {10, 140, 0, 0, 0},     {20, 140, 0, 0, 0},
    {30, 220, 70, 50, 0},    {40, 255, 255, 255, 0}, {50, 250, 220, 50, 0},
    {60, 140, 0, 0, 0},      {70, 140, 0, 0, 0},     {80, 220, 70, 50, 0},
    {90, 255, 255, 255, 0},  {100, 250, 220, 50, 0}, {110, 140, 0, 0, 0},
    {120, 0, 128, 128, 0},   {130, 220, 70, 50, 0},  {140, 255, 255, 255, 0},
    {150, 250, 220, 50, 0},  {160, 140, 0, 0, 0},    {170, 0, 255, 255, 0},
    {180, 140, 0, 0, 0},     {190, 220, 70, 50, 0},  {200, 255, 255, 255, 0},
    {210, 250, 220, 50, 0},  {220, 140, 0, 0, 0},    {230, 220, 70, 50, 0},
    {240, 255, 255, 255, 0}, {255, 0, 255, 255, 0},
};

// The catalogue as read-only 32-bit words: palettes 1 … 53 in order, each
// -n, its key count k, then k keys of four words (level, red, green, blue),
// all in 0 … 255.  *words receives the number of words.
const int32_t *PaletteCatalogue(std::size_t *words);

} // namespace q32

#endif
