/*
 * The fourteen parameters of TextureData in one table, for the options
 * dialog, the command-line tool and preset files (C++, header only).
 * Range is what the dialog's controls accept; the library itself takes any
 * value.  Labels are the dialog's own texts, which for several rows differ
 * from the range the controls accept.
 */
#ifndef Q32PARAMS_H
#define Q32PARAMS_H

#include "q32txtur.h"

#include <cstddef>

namespace q32 {

struct ParamInfo {
    int32_t TextureData::*field;
    const char *name;   // field name, as in presets
    const char *option; // command-line option without the leading "--"
    const char *label;  // dialog label of a slider row, nullptr for the buttons
    int32_t min, max;   // dialog range
    int32_t page, tick; // slider page size and tick frequency
    int32_t defaultValue;
};

// The twelve slider rows come first, in the order of the dialog's own
// set-up; betterQuality and noiseType are buttons.  The dialog's control ids
// of each row are its own (src/ui).
inline constexpr ParamInfo kParams[] = {
    {&TextureData::xSize, "xSize", "x-size", "X-size (0..100):", 0, 100, 10, 10, 1},
    {&TextureData::coorType, "coorType", "coor-type", "Coor type (0..100):", 0, 100, 10, 10, 1},
    {&TextureData::dnoiseBias, "dnoiseBias", "dnoise-bias", "Dnoise bias (1..100):", 0, 100, 10, 10,
     0},
    {&TextureData::dnoiseFact, "dnoiseFact", "dnoise-fact", "Dnoise fact (0..359):", 0, 100, 10, 10,
     0},
    {&TextureData::hiFreq, "hiFreq", "hi-freq", "Hi freq (1..10):", 0, 100, 10, 10, 2},
    {&TextureData::amplitude, "amplitude", "amplitude", "Amplitude (1..200):", 0, 200, 10, 10, 0},
    {&TextureData::shift, "shift", "shift", "Shift (0..100):", 0, 100, 10, 10, 50},
    {&TextureData::xyzCoor, "xyzCoor", "xyz-coor", "XYZ coor (1..128):", 0, 100, 10, 10, 50},
    {&TextureData::maxRandom, "maxRandom", "max-random", "MAX random (1..256):", 1, 256, 10, 10,
     40},
    {&TextureData::hue, "hue", "hue", "Hue (0..359):", 0, 360, 10, 36, 40},
    {&TextureData::ySize, "ySize", "y-size", "Y-size (1..100):", 0, 100, 10, 18, 1},
    {&TextureData::backImage, "backImage", "pattern", "Back image (1..256):", 0, 256, 10, 26, 9},
    {&TextureData::betterQuality, "betterQuality", "better-quality", nullptr, 0, 1, 0, 0, 1},
    {&TextureData::noiseType, "noiseType", "noise", nullptr, 0, 3, 0, 0, 3},
};

inline constexpr size_t kParamCount = sizeof kParams / sizeof kParams[0];
inline constexpr size_t kSliderRows = 12;

// Row of kParams that describes the field, or kParamCount for none.
constexpr size_t ParamRow(int32_t TextureData::*field) {
    for (size_t row = 0; row < kParamCount; ++row)
        if (kParams[row].field == field)
            return row;
    return kParamCount;
}

} // namespace q32

#endif
