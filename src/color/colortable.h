// Colour table builder: integer HSV conversions used by the hue shift.
#ifndef Q32_COLORTABLE_H
#define Q32_COLORTABLE_H

#include "q32txtur.h"

#include <cstdint>

namespace q32 {

// Hue 0 … 359, or kGreyHue for a colour without hue; saturation and value
// 0 … 255.
struct HsvColor {
    uint16_t h, s, v;
};

constexpr uint16_t kGreyHue = 0x7fff;

struct Rgb {
    uint8_t r, g, b;
};

// q32Get256ColorTable with its one failure told: false when the private copy
// of the keys could not be allocated (table untouched), true otherwise.
bool BuildColorTable(int32_t count, const ColorEntry *keys, int32_t hue, int32_t rotation,
                     uint8_t *table);

HsvColor RgbToHsv(uint8_t r, uint8_t g, uint8_t b);
Rgb HsvToRgb(HsvColor hsv);

} // namespace q32

#endif
