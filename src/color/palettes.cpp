// q32GetPredefined256ColorTable: a predefined palette's keys and table.
#include "color/palettes.h"

#include "color/blocks.h"
#include "color/colortable.h"
#include "q32global.h"

namespace {

// Start of palette n's words (its -n header) in the catalogue, or nullptr
// when the catalogue ends first.
const int32_t *FindPalette(int32_t n, std::size_t *left) {
    std::size_t words = 0;
    const int32_t *w = q32::PaletteCatalogue(&words);
    for (std::size_t at = 0; at < words; ++at) {
        // Key counts and key words are never negative, so a negative word can only be a palette
        // header.
        if (w[at] >= 0)
            continue;
        // Widened before negation, since negating INT32_MIN would overflow 32 bits.
        const int64_t found = -int64_t(w[at]);
        if (found > q32::kPaletteCount)
            return nullptr;
        if (found == n) {
            *left = words - at;
            return w + at;
        }
    }
    return nullptr;
}

} // namespace

extern "C" int32_t Q32CALL q32GetPredefined256ColorTable(int32_t palette, int32_t hue,
                                                         int32_t *count, ColorEntry **slot,
                                                         uint8_t *table) {
    if (palette < 1 || palette > q32::kPaletteCount)
        return 0;
    std::size_t left = 0;
    const int32_t *p = FindPalette(palette, &left);
    if (!p || left < 2)
        return 0;
    const int32_t k = p[1];
    // Two words go to the header and the count, four to each key: with 106 words left, at most 26
    // keys fit. Dividing the remainder avoids overflow in k * 4.
    if (k < 0 || std::size_t(k) > (left - 2) / 4)
        return 0;
    if (count)
        *count = k;

    if (slot) {
        // The caller's old array goes before the new one exists, so a later failure leaves *slot
        // null although *count is already set.
        q32::FreeBlock(*slot);
        *slot = nullptr;
    }
    // GPTR zeroes the block, which covers the spare byte the loop leaves unset.
    auto *keys = static_cast<ColorEntry *>(GlobalAlloc(GPTR, SIZE_T(k) * sizeof(ColorEntry)));
    if (!keys)
        return 0;
    const int32_t *w = p + 2;
    for (int32_t i = 0; i < k; ++i, w += 4) {
        keys[i].level = w[0];
        keys[i].r = uint8_t(w[1]);
        keys[i].g = uint8_t(w[2]);
        keys[i].b = uint8_t(w[3]);
    }
    // The hue shift works on a private copy, so the keys handed out stay unshifted; a null table
    // counts as success.
    if (!q32::BuildColorTable(k, keys, hue, 0, table)) {
        q32::FreeBlock(keys);
        return 0;
    }
    if (slot)
        *slot = keys;
    else
        q32::FreeBlock(keys);
    return 1;
}
