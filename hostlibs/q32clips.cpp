// Image I/O control stand-in: IIO objects with image items, and the window
// class Q32IIO_CLASS that paints item 0 of the object bound to it.  Items
// keep their own copy of an image's pixels, taken when the image is handed
// over, so the caller may release the image at once.  The image an item is
// added with (action 1) the object takes over: it releases it when it is
// destroyed (the texture library never releases its blank preview image).
#include "q32clipsext.h"

#include <windows.h>

#include "dib.h"
#include "q32registry.h"

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

namespace {

// Blank border, in pixels, between the control's edge and the image area.
constexpr int kMargin = 2;

// Pixels an item shows: shared, so that painting reads them after the lock.
using Rgb = std::shared_ptr<const std::vector<uint8_t>>;

struct Item {
    IIOItem record{};
    int32_t width = 0, height = 0;
    Rgb rgb;                // packed rows, red-green-blue; none when the image could not be read
    BufferHandle owned = 0; // the image the item was added with, released with the object
};

struct Object {
    IIOSettings settings{};
    std::map<int32_t, Item> items;
    HWND control = nullptr;
    int32_t shows = 0;
};

// Objects are made and released outside the lock: Add takes a finished
// object, Remove hands one back, and items move in and out of an object
// whole (an item's pixels are never copied or freed under the lock).
using Registry = q32reg::Registry<IIOHandle, Object>;

Registry &registry() {
    static Registry *r = new Registry;
    return *r;
}

HINSTANCE g_module = nullptr;

bool IsControl(HWND hwnd) {
    char name[32];
    return hwnd && IsWindow(hwnd) && GetClassNameA(hwnd, name, sizeof name) &&
           lstrcmpiA(name, Q32IIO_CLASS_NAME) == 0;
}

// Object bound to a control, among the entries of the locked registry.
Object *BoundTo(Registry::Entries &e, HWND control) {
    Object *bound = nullptr;
    e.ForEach([&](IIOHandle, Object &obj) {
        if (obj.control == control)
            bound = &obj;
    });
    return bound;
}

// Unbinds every object from a control.
void Unbind(Registry::Entries &e, HWND control) {
    e.ForEach([&](IIOHandle, Object &obj) {
        if (obj.control == control)
            obj.control = nullptr;
    });
}

// The pixels of item 0 of the object bound to a control, with their size.
Rgb ShownImage(HWND control, int32_t &w, int32_t &h) {
    return registry().Locked([&](Registry::Entries &e) -> Rgb {
        Object *obj = BoundTo(e, control);
        if (!obj)
            return nullptr;
        auto it = obj->items.find(0);
        if (it == obj->items.end() || !it->second.rgb || it->second.rgb->empty())
            return nullptr;
        w = it->second.width;
        h = it->second.height;
        return it->second.rgb;
    });
}

// Copies an image's pixels into the item; an image that cannot be read
// leaves the item empty.  Grey images are widened to red-green-blue.
void TakeImage(Item &item, BufferHandle image) {
    item.width = item.height = 0;
    item.rgb = nullptr;
    int32_t w = 0, h = 0, bpp = 0;
    if (!image || !buf32GetWHU(image, &w, &h, &bpp) || w <= 0 || h <= 0 || (bpp != 1 && bpp != 3) ||
        int64_t(w) * h > (1 << 24))
        return;
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(size_t(w) * size_t(h) * size_t(bpp));
        if (!buf32GetMem(image, 0, 0, w, h, pixels.data()))
            return;
        if (bpp == 1) {
            std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
            for (size_t i = 0; i < pixels.size(); ++i)
                rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = pixels[i];
            pixels.swap(rgb);
        }
        item.rgb = std::make_shared<const std::vector<uint8_t>>(std::move(pixels));
    } catch (const std::bad_alloc &) {
        return;
    }
    item.width = w;
    item.height = h;
}

void Repaint(HWND control) {
    if (control && IsWindow(control))
        InvalidateRect(control, nullptr, TRUE);
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &rc, EDGE_SUNKEN, BF_RECT);

    // Take a reference to what to show, then convert and paint without the lock.
    int32_t w = 0, h = 0;
    const Rgb rgb = ShownImage(hwnd, w, h);
    std::vector<uint8_t> bgr;
    if (rgb) {
        const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
        bgr.assign(stride * size_t(h), 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t *s = &(*rgb)[(size_t(y) * w + x) * 3];
                uint8_t *d = &bgr[size_t(y) * stride + size_t(x) * 3];
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
    }
    if (!bgr.empty()) {
        const BITMAPINFO bi = TopDownDib24(w, h);
        // Centred in the image area.
        const int x = (rc.right - w) / 2, y = (rc.bottom - h) / 2;
        SetDIBitsToDevice(dc, x, y, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), bgr.data(), &bi,
                          DIB_RGB_COLORS);
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT: Paint(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_NCDESTROY: registry().Locked([&](Registry::Entries &e) { Unbind(e, hwnd); }); break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        g_module = instance;
    return TRUE;
}

extern "C" {

int32_t Q32CALL q32ClipsRegister(void *instance) {
    HINSTANCE inst = instance ? static_cast<HINSTANCE>(instance) : g_module;
    WNDCLASSA wc{};
    if (GetClassInfoA(inst, Q32IIO_CLASS_NAME, &wc))
        return 1;
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ControlProc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = Q32IIO_CLASS_NAME;
    return RegisterClassA(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS ? 1 : 0;
}

int32_t Q32CALL q32IIOGetWH(void *control, int32_t, int32_t, int32_t, int32_t *width,
                            int32_t *height, int32_t) {
    HWND hwnd = static_cast<HWND>(control);
    if (!width || !height || !IsControl(hwnd))
        return 0;
    RECT rc;
    GetClientRect(hwnd, &rc);
    *width = rc.right - 2 * kMargin > 0 ? rc.right - 2 * kMargin : 0;
    *height = rc.bottom - 2 * kMargin > 0 ? rc.bottom - 2 * kMargin : 0;
    return 1;
}

IIOHandle Q32CALL q32CreateIIO(int32_t) {
    Object obj;
    obj.settings.word[0] = int32_t(sizeof(IIOSettings));
    return registry().Add(std::move(obj));
}

int32_t Q32CALL q32IIOAction(IIOHandle object, int32_t action, int32_t, void *data) {
    HWND repaint = nullptr;
    HWND bind = action == Q32IIO_BIND_WINDOW ? static_cast<HWND>(data) : nullptr;
    if (bind && !IsControl(bind))
        return 0;
    const bool ok = registry().Locked([&](Registry::Entries &e) {
        Object *obj = e.Find(object);
        if (!obj)
            return false;
        switch (action) {
        case Q32IIO_SET_SETTINGS:
            if (!data)
                return false;
            std::memcpy(&obj->settings, data, sizeof obj->settings);
            repaint = obj->control;
            return true;
        case Q32IIO_GET_SETTINGS:
            if (!data)
                return false;
            std::memcpy(data, &obj->settings, sizeof obj->settings);
            return true;
        case Q32IIO_BIND_WINDOW:
            if (!bind)
                return false;
            // One object per control: a newer binding replaces an older one.
            Unbind(e, bind);
            obj->control = repaint = bind;
            return true;
        default: return false;
        }
    });
    if (!ok)
        return 0;
    Repaint(repaint);
    return 1;
}

int32_t Q32CALL q32IIAction(IIOHandle object, int32_t action, int32_t item, IIOItem *record) {
    if (!record)
        return -1;
    // The item is made before the lock (buf32 calls may take time, and its
    // node of the object's map is allocated here); what it replaces leaves
    // with it after the lock.
    std::map<int32_t, Item> fresh;
    if (action == Q32II_ADD || action == Q32II_SET) {
        try {
            Item &made = fresh[item];
            made.record = *record;
            TakeImage(made, record->image);
            if (action == Q32II_ADD)
                made.owned = record->image;
        } catch (const std::bad_alloc &) {
            return -1;
        }
    }
    HWND repaint = nullptr;
    const bool ok = registry().Locked([&](Registry::Entries &e) {
        Object *obj = e.Find(object);
        if (!obj)
            return false;
        auto found = obj->items.find(item);
        switch (action) {
        case Q32II_ADD:
            if (found != obj->items.end())
                return false;
            obj->items.insert(fresh.extract(fresh.begin()));
            break;
        case Q32II_SET:
            if (found == obj->items.end())
                return false;
            fresh.begin()->second.owned = found->second.owned;
            std::swap(found->second, fresh.begin()->second);
            break;
        case Q32II_GET:
            if (found == obj->items.end())
                return false;
            *record = found->second.record;
            return true;
        default: return false;
        }
        ++obj->shows;
        repaint = obj->control;
        return true;
    });
    if (!ok)
        return -1;
    Repaint(repaint);
    return action == Q32II_SET ? 1 : item;
}

int32_t Q32CALL q32DestroyIIO(IIOHandle object) {
    std::optional<Object> gone = registry().Remove(object);
    if (!gone)
        return 0;
    Repaint(gone->control);
    for (const auto &item : gone->items)
        if (item.second.owned)
            buf32Free(item.second.owned);
    return 1;
}

int32_t Q32CALL q32IIOGetShownImage(void *control, int32_t *width, int32_t *height, uint8_t *rgb,
                                    int32_t capacity) {
    if (!control)
        return 0;
    int32_t w = 0, h = 0;
    const Rgb shown = ShownImage(static_cast<HWND>(control), w, h);
    if (!shown)
        return 0;
    if (width)
        *width = w;
    if (height)
        *height = h;
    const int32_t bytes = int32_t(shown->size());
    if (rgb && capacity >= bytes)
        std::memcpy(rgb, shown->data(), size_t(bytes));
    return bytes;
}

int32_t Q32CALL q32IIOShowCount(void *control) {
    if (!control)
        return -1;
    return registry().Locked([&](Registry::Entries &e) {
        Object *obj = BoundTo(e, static_cast<HWND>(control));
        return obj ? obj->shows : -1;
    });
}

int32_t Q32CALL q32IIOLiveCount(void) {
    return int32_t(registry().Count());
}

} // extern "C"
