// Texture parameter records: make, free, copy, replace keys.
#include "color/blocks.h"
#include "color/palettes.h"
#include "q32global.h"
#include "q32params.h"
#include "q32txtur.h"

#include <climits>
#include <cstring>

namespace {

using q32::BlockBytes;
using q32::BlockHoldsKeys;
using q32::FreeBlock;
using q32::kDefaultPalette;

// Bytes of count keys, or false when count is negative or the size does not
// fit this target's address space.
bool KeyBytes(int32_t count, SIZE_T *bytes) {
    if (count < 0 || uint64_t(count) * sizeof(ColorEntry) > SIZE_T(-1))
        return false;
    *bytes = SIZE_T(count) * sizeof(ColorEntry);
    return true;
}

ColorEntry *AllocKeys(int32_t count) {
    SIZE_T bytes;
    if (!KeyBytes(count, &bytes))
        return nullptr;
    return static_cast<ColorEntry *>(GlobalAlloc(GPTR, bytes));
}

void SetDefaults(TextureData *td) {
    for (const q32::ParamInfo &p : q32::kParams)
        td->*p.field = p.defaultValue;
}

} // namespace

extern "C" {

int32_t Q32CALL q32TextureDataAlloc(TextureData **slot, int32_t count, int32_t flag) {
    if (!slot)
        return 0;
    if (flag)
        count = 26;
    TextureData *td = static_cast<TextureData *>(GlobalAlloc(GPTR, sizeof(TextureData)));
    *slot = td;
    if (!td)
        return 0;
    SetDefaults(td);
    td->colorCount = count;
    td->colors = nullptr;
    if (count == 0)
        return 1;
    td->colors = AllocKeys(count);
    if (!td->colors) {
        FreeBlock(td);
        *slot = nullptr;
        return 0;
    }
    if (flag)
        std::memcpy(td->colors, kDefaultPalette, sizeof kDefaultPalette);
    return 1;
}

int32_t Q32CALL q32TextureDataFree(TextureData *data) {
    if (BlockBytes(data) < sizeof(TextureData) || !BlockHoldsKeys(data->colors, data->colorCount))
        return 0;
    FreeBlock(data->colors);
    FreeBlock(data);
    return 1;
}

int32_t Q32CALL q32TextureSetColorEntry(TextureData *data, int32_t count, const ColorEntry *keys) {
    if (!data || count < 0 || (count > 0 && !keys))
        return 0;
    SIZE_T bytes;
    if (!KeyBytes(count, &bytes))
        return 0;
    // In place only into an array that is known to hold count keys: a record
    // whose colorCount claims more than its block gets a new array instead.
    if (count == data->colorCount && (count == 0 || BlockHoldsKeys(data->colors, count, true))) {
        if (bytes)
            std::memmove(data->colors, keys, bytes);
        return 1;
    }
    ColorEntry *fresh = nullptr;
    if (count > 0) {
        fresh = static_cast<ColorEntry *>(GlobalAlloc(GPTR, bytes));
        if (!fresh)
            return 0;
        std::memcpy(fresh, keys, bytes);
    }
    FreeBlock(data->colors);
    data->colorCount = count;
    data->colors = fresh;
    return 1;
}

int32_t Q32CALL q32TextureDataDuplicate(const TextureData *source, TextureData **slot) {
    if (!source || !slot)
        return 0;
    // A source whose key array is a block too small for its colorCount is
    // refused before anything is made or copied.
    if (!BlockHoldsKeys(source->colors, source->colorCount))
        return 0;
    if (!*slot) {
        q32TextureDataAlloc(slot, source->colorCount, 0);
        if (!*slot)
            return 0;
    }
    TextureData *dest = *slot;
    const int32_t ownCount = dest->colorCount;
    ColorEntry *ownKeys = dest->colors;
    const int32_t count = source->colorCount;
    const ColorEntry *keys = source->colors;
    std::memmove(dest, source, sizeof(TextureData));
    dest->colorCount = ownCount;
    dest->colors = ownKeys;
    q32TextureSetColorEntry(dest, count, keys);
    return 1;
}

int32_t Q32CALL q32TextureOptions(int32_t *a, int32_t *b, int32_t *c) {
    if (a)
        *a = 2;
    if (b)
        *b = 3;
    if (c)
        *c = 2;
    return 1;
}

} // extern "C"
