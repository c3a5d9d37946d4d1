// The 256-entry colour table: rotation, hue shift and interpolation of keys.
#include "color/colortable.h"

#include "color/blocks.h"

#include "q32global.h"
#include "q32txtur.h"

#include <algorithm>
#include <cstring>

namespace q32 {

HsvColor RgbToHsv(uint8_t r, uint8_t g, uint8_t b) {
    enum Channel { kRed, kGreen, kBlue };
    const int value[3] = {r, g, b};
    Channel largest, smallest, middle;
    if (r < b) {
        largest = kBlue;
        smallest = kRed;
    } else {
        largest = kRed;
        smallest = kBlue;
    }
    if (g < value[smallest]) {
        middle = smallest;
        smallest = kGreen;
    } else if (g > value[largest]) {
        middle = largest;
        largest = kGreen;
    } else {
        middle = kGreen;
    }
    const int hi = value[largest], mid = value[middle], lo = value[smallest];
    const int delta = hi - lo;
    if (delta == 0)
        return {kGreyHue, 0, uint16_t(hi)};
    const int s = (hi / 2 + 255 * delta) / hi;
    const int up = (delta / 2 + 60 * (mid - lo)) / delta;
    const int down = (delta / 2 + 60 * (hi - mid)) / delta;
    int h;
    if (largest == kRed)
        h = middle == kGreen ? up : down + 300;
    else if (largest == kGreen)
        h = middle == kRed ? down + 60 : up + 120;
    else
        h = middle == kGreen ? down + 180 : up + 240;
    if (h > 359)
        h = 359;
    return {uint16_t(h), uint16_t(s), uint16_t(hi)};
}

Rgb HsvToRgb(HsvColor hsv) {
    const int v = hsv.v;
    if (hsv.h == kGreyHue || hsv.s == 0)
        return {uint8_t(v), uint8_t(v), uint8_t(v)};
    int h = hsv.h;
    if (h > 360)
        h -= 360;
    const int e = (v * hsv.s + 127) / 255;
    const int m = v - e;
    const int f = ((h % 60) * e + 30) / 60;
    switch (h / 60) {
    case 1: return {uint8_t(v - f), uint8_t(v), uint8_t(m)};
    case 2: return {uint8_t(m), uint8_t(v), uint8_t(m + f)};
    case 3: return {uint8_t(m), uint8_t(v - f), uint8_t(v)};
    case 4: return {uint8_t(m + f), uint8_t(m), uint8_t(v)};
    case 5: return {uint8_t(v), uint8_t(m), uint8_t(v - f)};
    default: return {uint8_t(v), uint8_t(m + f), uint8_t(m)};
    }
}

namespace {

// Reverses the colours (not the levels) of keys [from, to).
void ReverseColours(ColorEntry *keys, int32_t from, int32_t to) {
    for (int32_t i = from, j = to - 1; i < j; ++i, --j) {
        std::swap(keys[i].r, keys[j].r);
        std::swap(keys[i].g, keys[j].g);
        std::swap(keys[i].b, keys[j].b);
    }
}

} // namespace

bool BuildColorTable(int32_t count, const ColorEntry *keys, int32_t hue, int32_t rotation,
                     uint8_t *table) {
    if (!table)
        return true;
    if (hue == 360) {
        for (int i = 0; i < 256; ++i)
            table[3 * i] = table[3 * i + 1] = table[3 * i + 2] = uint8_t(i);
        return true;
    }
    if (count <= 0 || !keys || uint64_t(count) * sizeof(ColorEntry) > SIZE_T(-1))
        return true;
    // Keys in a global block too small for count (a record whose colorCount
    // claims more than its array) are not read past the block: no table.
    if (!BlockHoldsKeys(keys, count))
        return true;
    auto *copy = static_cast<ColorEntry *>(GlobalAlloc(GPTR, SIZE_T(count) * sizeof(ColorEntry)));
    if (!copy)
        return false;
    std::memcpy(copy, keys, SIZE_T(count) * sizeof(ColorEntry));

    // Rotation: colours travel r keys up, the last wrapping to key 0; levels
    // and spare bytes stay.  Done in place by three reversals.
    if (rotation != 0) {
        const int32_t r = int32_t((int64_t(rotation) % count + count) % count);
        ReverseColours(copy, 0, count);
        ReverseColours(copy, 0, r);
        ReverseColours(copy, r, count);
    }

    // Hue shift, for every key, also with hue 0.
    const uint32_t h16 = uint32_t(hue) & 0xFFFFu;
    for (int32_t i = 0; i < count; ++i) {
        HsvColor hsv = RgbToHsv(copy[i].r, copy[i].g, copy[i].b);
        if (hsv.h >= 360)
            continue;
        hsv.h = uint16_t(((hsv.h + h16) % 65536u) % 360u);
        const Rgb rgb = HsvToRgb(hsv);
        copy[i].r = rgb.r;
        copy[i].g = rgb.g;
        copy[i].b = rgb.b;
    }

    // Interpolation over rising pairs; levels outside 0 … 255 write only the
    // entries of their pair that lie in the table.
    for (int32_t k = 0; k + 1 < count; ++k) {
        const int64_t c = copy[k].level, e = copy[k + 1].level;
        if (c >= e)
            continue;
        const int64_t d = e - c;
        const uint8_t a[3] = {copy[k].r, copy[k].g, copy[k].b};
        const uint8_t b[3] = {copy[k + 1].r, copy[k + 1].g, copy[k + 1].b};
        for (int64_t i = std::max<int64_t>(c, 0), end = std::min<int64_t>(e, 255); i <= end; ++i)
            for (int ch = 0; ch < 3; ++ch)
                table[3 * i + ch] = uint8_t((a[ch] * (e - i) + b[ch] * (i - c)) / d);
    }
    FreeBlock(copy);
    return true;
}

} // namespace q32

extern "C" int32_t Q32CALL q32Get256ColorTable(int32_t count, const ColorEntry *keys, int32_t hue,
                                               int32_t rotation, uint8_t *table) {
    q32::BuildColorTable(count, keys, hue, rotation, table);
    return 0;
}
