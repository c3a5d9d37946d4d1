/*
 * The fourteen parameters of TextureData in one table, for the options
 * dialog, the command-line tool, preset files and every other front end
 * (C++20 for the rows' designated initializers, header only).  Range is
 * what the dialog's controls accept; the library itself takes any value.
 * Labels are the dialog's own texts, which for several rows differ from the
 * range the controls accept.  Meanings are plain text, one sentence each,
 * for help texts, tooltips and documentation.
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
    const char *meaning; // what the field does to the texture, one sentence
};

// The twelve slider rows come first, in the order of the dialog's own
// set-up; betterQuality and noiseType are buttons.  The dialog's control ids
// of each row are its own (src/ui).
inline constexpr ParamInfo kParams[] = {
    {
        .field = &TextureData::xSize,
        .name = "xSize",
        .option = "x-size",
        .label = "X-size (0..100):",
        .min = 0,
        .max = 100,
        .page = 10,
        .tick = 10,
        .defaultValue = 1,
        .meaning = "columns per lattice cell of the noise; on the emboss path the columns between "
                   "grid points",
    },
    {
        .field = &TextureData::coorType,
        .name = "coorType",
        .option = "coor-type",
        .label = "Coor type (0..100):",
        .min = 0,
        .max = 100,
        .page = 10,
        .tick = 10,
        .defaultValue = 1,
        .meaning = "how the third noise coordinate is formed: 1 xyzCoor, 2 the row (xyzCoor takes "
                   "the row's place), 3 the column plus xyzCoor, 4 X + Y; other values 0",
    },
    {
        .field = &TextureData::dnoiseBias,
        .name = "dnoiseBias",
        .option = "dnoise-bias",
        .label = "Dnoise bias (1..100):",
        .min = 0,
        .max = 100,
        .page = 10,
        .tick = 10,
        .defaultValue = 0,
        .meaning = "offset in hundredths added to each octave of the difference noise",
    },
    {
        .field = &TextureData::dnoiseFact,
        .name = "dnoiseFact",
        .option = "dnoise-fact",
        .label = "Dnoise fact (0..359):",
        .min = 0,
        .max = 100,
        .page = 10,
        .tick = 10,
        .defaultValue = 0,
        .meaning = "divisor in hundredths of each octave of the difference noise (0: none)",
    },
    {
        .field = &TextureData::hiFreq,
        .name = "hiFreq",
        .option = "hi-freq",
        .label = "Hi freq (1..10):",
        .min = 0,
        .max = 100,
        .page = 10,
        .tick = 10,
        .defaultValue = 2,
        .meaning = "last octave of the noise sums; on the emboss path the distance between "
                   "embossed grid points",
    },
    {
        .field = &TextureData::amplitude,
        .name = "amplitude",
        .option = "amplitude",
        .label = "Amplitude (1..200):",
        .min = 0,
        .max = 200,
        .page = 10,
        .tick = 10,
        .defaultValue = 0,
        .meaning = "scale in hundredths of the difference noise and turbulence; on the emboss path "
                   "the spread of the random grid around mid grey",
    },
    {
        .field = &TextureData::shift,
        .name = "shift",
        .option = "shift",
        .label = "Shift (0..100):",
        .min = 0,
        .max = 100,
        .page = 10,
        .tick = 10,
        .defaultValue = 50,
        .meaning =
            "offset in hundredths of white added to the scaled difference noise and turbulence",
    },
    {
        .field = &TextureData::xyzCoor,
        .name = "xyzCoor",
        .option = "xyz-coor",
        .label = "XYZ coor (1..128):",
        .min = 0,
        .max = 100,
        .page = 10,
        .tick = 10,
        .defaultValue = 50,
        .meaning = "third noise coordinate in hundredths of a cell (see coorType); on the emboss "
                   "path the seed of the random grid",
    },
    {
        .field = &TextureData::maxRandom,
        .name = "maxRandom",
        .option = "max-random",
        .label = "MAX random (1..256):",
        .min = 1,
        .max = 256,
        .page = 10,
        .tick = 10,
        .defaultValue = 40,
        .meaning = "period of the noise in lattice cells: the image repeats a tile of maxRandom "
                   "cells each way",
    },
    {
        .field = &TextureData::hue,
        .name = "hue",
        .option = "hue",
        .label = "Hue (0..359):",
        .min = 0,
        .max = 360,
        .page = 10,
        .tick = 36,
        .defaultValue = 40,
        .meaning = "hue shift of the colour keys in degrees; 360 gives the grey ramp instead",
    },
    {
        .field = &TextureData::ySize,
        .name = "ySize",
        .option = "y-size",
        .label = "Y-size (1..100):",
        .min = 0,
        .max = 100,
        .page = 10,
        .tick = 18,
        .defaultValue = 1,
        .meaning =
            "rows per lattice cell of the noise; on the emboss path the rows between grid points",
    },
    {
        .field = &TextureData::backImage,
        .name = "backImage",
        .option = "pattern",
        .label = "Back image (1..256):",
        .min = 0,
        .max = 256,
        .page = 10,
        .tick = 26,
        .defaultValue = 9,
        .meaning = "background pattern 1 to 16 under the texture; any other value draws none",
    },
    {
        .field = &TextureData::betterQuality,
        .name = "betterQuality",
        .option = "better-quality",
        .label = nullptr,
        .min = 0,
        .max = 1,
        .page = 0,
        .tick = 0,
        .defaultValue = 1,
        .meaning = "1 blends the two colour-table entries around a grey level between them, 0 "
                   "takes the lower one",
    },
    {
        .field = &TextureData::noiseType,
        .name = "noiseType",
        .option = "noise",
        .label = nullptr,
        .min = 0,
        .max = 3,
        .page = 0,
        .tick = 0,
        .defaultValue = 3,
        .meaning = "what makes the texture: gradient noise, difference noise, turbulence or an "
                   "embossed random grid; other values give turbulence",
    },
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
