/*
 * The names of the record's values, written once for the library and every
 * front end: the noise types (noiseType 0 … 3), the background patterns
 * (backImage 1 … 16, with 0 for none) and the predefined palettes 1 … 53.
 * C++17 or later, header only; nothing here calls the library.
 *
 * Palette names are the catalogue's display names ("Tiger's eye").  Tools
 * spell a name in lower case with '-' for a space and no apostrophe
 * ("tigers-eye"), and match names ignoring case, spaces, '-', '_' and
 * apostrophes.
 */
#ifndef Q32NAMES_H
#define Q32NAMES_H

#include "q32txtur.h"

#include <cstdint>

namespace q32 {

inline constexpr int32_t kNoiseCount = 4;
// Noise types 0 … 3 (Q32_NOISE_GRADIENT … Q32_NOISE_EMBOSS).
inline constexpr const char *kNoiseNames[kNoiseCount] = {"gradient", "diff", "turbulence",
                                                         "emboss"};
static_assert(Q32_NOISE_EMBOSS + 1 == kNoiseCount, "one name for each noise type");

// Pattern kinds 1 … 16; name 0 stands for every value that draws none.
inline constexpr int32_t kPatternCount = 16;
inline constexpr const char *kPatternNames[kPatternCount + 1] = {
    "none",    "wave",      "ramp-x",   "stripes",      "bricks",         "radial",
    "lines",   "fine-grid", "diamonds", "grid",         "large-diamonds", "ramp-y",
    "squares", "bands",     "blocks",   "small-bricks", "shaded-bricks",
};

inline constexpr int32_t kPaletteCount = 53;
// Palette n at index n - 1.
inline constexpr const char *kPaletteNames[kPaletteCount] = {
    "Sky",
    "Pale wood",
    "Embers",
    "White marble",
    "Ocean",
    "Autumn leaves",
    "Sunset",
    "Oak",
    "Granite",
    "Copper",
    "Gold",
    "Default",
    "Emerald",
    "Spectrum",
    "Lava",
    "Malachite",
    "Sky II",
    "Dunes",
    "Glacier",
    "Moss",
    "Cedar",
    "Agate",
    "Violet to amber",
    "Neon",
    "Lapis lazuli",
    "Mahogany",
    "Pastel",
    "Opal",
    "Steel",
    "Amethyst",
    "Terracotta",
    "Thunderstorm",
    "Aurora",
    "Cold to hot",
    "Black marble",
    "Ruby",
    "Peacock",
    "Cherry blossom",
    "Canyon",
    "Jade",
    "Moonlight",
    "Tiger's eye",
    "Heat map",
    "Verdigris",
    "Zebra",
    "Soap film",
    "Stained glass",
    "Grey ramp",
    "Cocoa",
    "Slate",
    "Nebula",
    "Citrus",
    "Abyss",
};

// The name of noise type 0 … 3, pattern kind 0 … 16 or palette 1 … 53;
// nullptr outside.
constexpr const char *NoiseName(int32_t type) {
    return type >= 0 && type < kNoiseCount ? kNoiseNames[type] : nullptr;
}
constexpr const char *PatternName(int32_t kind) {
    return kind >= 0 && kind <= kPatternCount ? kPatternNames[kind] : nullptr;
}
constexpr const char *PaletteName(int32_t palette) {
    return palette >= 1 && palette <= kPaletteCount ? kPaletteNames[palette - 1] : nullptr;
}

} // namespace q32

#endif
