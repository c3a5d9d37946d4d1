// Preview sizing, the host's IIO object, and rendering into it.
#include "ui/preview.h"

#include <cstring>

namespace q32 {
namespace {

// The flags word the preview passes to the host, in q32IIOGetWH and in
// the settings.
constexpr int32_t kIIOFlags = 784;

// Words of the object's settings record that the preview sets: the
// preview's size, and the host's constant words (their meaning is the
// host's).  The other words keep what the object delivered.
constexpr int kSettingsWidth = 15, kSettingsHeight = 16;
struct SettingsWord {
    int word;
    int32_t value;
};
constexpr SettingsWord kSettingsConstants[] = {{0, 1}, {1, 1},  {2, 1}, {8, kIIOFlags},
                                               {9, 0}, {10, 1}, {12, 0}};

// Item record word 65 of a registered image item.
constexpr int32_t kItemKind = 1;

} // namespace

Size FitSize(int32_t a, int32_t b, int32_t w, int32_t h) {
    if (a < 1 || b < 1 || w < 1 || h < 1)
        return {0, 0};
    // 64-bit products: the same truncated quotients as 32-bit ones, without
    // overflow for large areas.
    Size s;
    if (w >= h) {
        const int64_t fh = int64_t(a) * h / w;
        s = fh <= b ? Size{a, int32_t(fh)} : Size{int32_t(int64_t(a) * b / fh), b};
    } else {
        const int64_t fw = int64_t(b) * w / h;
        s = fw <= a ? Size{int32_t(fw), b} : Size{a, int32_t(int64_t(a) * b / fw)};
    }
    if (s.width > w && s.height > h)
        s = {w, h};
    return s;
}

Size FitPreviewSize(HWND control, int32_t imageWidth, int32_t imageHeight) {
    int32_t a = 0, b = 0;
    if (!q32IIOGetWH(control, 1, 1, 1, &a, &b, kIIOFlags))
        return {0, 0};
    return FitSize(a, b, imageWidth, imageHeight);
}

int32_t CreatePreview(HWND control, int32_t width, int32_t height, BufferHandle *slot,
                      IIOHandle *object) {
    *object = 0;
    BufferHandle blank = 0;
    buf32Alloc(&blank, 24, width, height, 0, 0);
    if (!blank) {
        if (*slot)
            buf32Free(*slot);
        *slot = 0;
        return 0;
    }
    const IIOHandle obj = q32CreateIIO(0);
    bool ok = obj != 0;
    if (ok) {
        IIOSettings settings;
        std::memset(&settings, 0, sizeof settings);
        q32IIOAction(obj, Q32IIO_GET_SETTINGS, 0, &settings);
        for (const SettingsWord &w : kSettingsConstants)
            settings.word[w.word] = w.value;
        settings.word[kSettingsWidth] = width;
        settings.word[kSettingsHeight] = height;
        ok = q32IIOAction(obj, Q32IIO_SET_SETTINGS, 0, &settings) != 0;
    }
    if (ok) {
        IIOItem item;
        std::memset(&item, 0, sizeof item);
        item.kind = kItemKind;
        item.image = blank;
        ok = q32IIAction(obj, Q32II_ADD, 0, &item) != -1;
    }
    if (!ok) {
        if (obj)
            q32DestroyIIO(obj);
        buf32Free(blank);
        if (*slot)
            buf32Free(*slot);
        *slot = 0;
        return 0;
    }
    q32IIOAction(obj, Q32IIO_BIND_WINDOW, 1, control);
    if (*slot)
        buf32Free(*slot);
    *slot = blank;
    *object = obj;
    return 1;
}

int32_t ShowPreviewImage(IIOHandle object, int32_t item, BufferHandle image) {
    IIOItem record;
    std::memset(&record, 0, sizeof record);
    if (q32IIAction(object, Q32II_GET, item, &record) == -1)
        return 0;
    record.image = image;
    return q32IIAction(object, Q32II_SET, item, &record);
}

void RenderPreview(IIOHandle object, TextureData *record, int32_t width, int32_t height) {
    BufferHandle image = 0;
    q32GenerateTexture({.mode = Q32_MODE_RENDER,
                        .owner = nullptr,
                        .data = record,
                        .width = width,
                        .height = height,
                        .mask = 0,
                        .dest = &image,
                        .index = nullptr,
                        .colorTableOut = nullptr,
                        .hook = nullptr});
    if (object)
        ShowPreviewImage(object, 0, image);
    if (image)
        buf32Free(image);
}

} // namespace q32
