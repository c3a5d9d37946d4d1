// Image I/O control stand-in: IIO objects with image items, and the window
// class Q32IIO_CLASS that paints item 0 of the object bound to it.  Items
// keep their own copy of an image's pixels, taken when the image is handed
// over, so the caller may release the image at once.
#include "q32clipsext.h"

#include <windows.h>

#include "dib.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Blank border, in pixels, between the control's edge and the image area.
constexpr int kMargin = 2;

struct Item {
    IIOItem record{};
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb; // packed rows, red-green-blue
};

struct Object {
    IIOSettings settings{};
    std::map<int32_t, Item> items;
    HWND control = nullptr;
    int32_t shows = 0;
};

struct Registry {
    std::mutex lock;
    std::map<IIOHandle, Object> objects;
    IIOHandle next = 1;
};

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

// Object bound to a control; call with the registry locked.
Object *BoundTo(Registry &r, HWND control) {
    for (auto &entry : r.objects)
        if (entry.second.control == control)
            return &entry.second;
    return nullptr;
}

// Copies an image's pixels into the item; an image that cannot be read
// leaves the item empty.  Grey images are widened to red-green-blue.
void TakeImage(Item &item, BufferHandle image) {
    item.width = item.height = 0;
    item.rgb.clear();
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
    } catch (const std::bad_alloc &) {
        return;
    }
    item.rgb.swap(pixels);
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

    // Take a copy of what to show, then paint without the lock.
    int32_t w = 0, h = 0;
    std::vector<uint8_t> bgr;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        Object *obj = BoundTo(r, hwnd);
        if (obj) {
            auto it = obj->items.find(0);
            if (it != obj->items.end() && !it->second.rgb.empty()) {
                w = it->second.width;
                h = it->second.height;
                const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
                bgr.assign(stride * size_t(h), 0);
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x) {
                        const uint8_t *s = &it->second.rgb[(size_t(y) * w + x) * 3];
                        uint8_t *d = &bgr[size_t(y) * stride + size_t(x) * 3];
                        d[0] = s[2];
                        d[1] = s[1];
                        d[2] = s[0];
                    }
            }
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
    case WM_NCDESTROY: {
        Registry &r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        for (auto &entry : r.objects)
            if (entry.second.control == hwnd)
                entry.second.control = nullptr;
        break;
    }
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
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.next == 0)
        return 0;
    try {
        Object &obj = r.objects[r.next];
        obj.settings.word[0] = int32_t(sizeof(IIOSettings));
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return r.next++;
}

int32_t Q32CALL q32IIOAction(IIOHandle object, int32_t action, int32_t, void *data) {
    HWND repaint = nullptr;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.objects.find(object);
        if (it == r.objects.end())
            return 0;
        Object &obj = it->second;
        switch (action) {
        case Q32IIO_SET_SETTINGS:
            if (!data)
                return 0;
            std::memcpy(&obj.settings, data, sizeof obj.settings);
            repaint = obj.control;
            break;
        case Q32IIO_GET_SETTINGS:
            if (!data)
                return 0;
            std::memcpy(data, &obj.settings, sizeof obj.settings);
            break;
        case Q32IIO_BIND_WINDOW: {
            HWND hwnd = static_cast<HWND>(data);
            if (!IsControl(hwnd))
                return 0;
            // One object per control: a newer binding replaces an older one.
            for (auto &entry : r.objects)
                if (entry.second.control == hwnd)
                    entry.second.control = nullptr;
            obj.control = repaint = hwnd;
            break;
        }
        default: return 0;
        }
    }
    Repaint(repaint);
    return 1;
}

int32_t Q32CALL q32IIAction(IIOHandle object, int32_t action, int32_t item, IIOItem *record) {
    if (!record)
        return -1;
    Item fresh;
    if (action == Q32II_ADD || action == Q32II_SET) {
        // Copy the pixels before taking the lock: buf32 calls may take time.
        fresh.record = *record;
        TakeImage(fresh, record->image);
    }
    HWND repaint = nullptr;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.objects.find(object);
        if (it == r.objects.end())
            return -1;
        Object &obj = it->second;
        auto found = obj.items.find(item);
        switch (action) {
        case Q32II_ADD:
            if (found != obj.items.end())
                return -1;
            try {
                obj.items.emplace(item, std::move(fresh));
            } catch (const std::bad_alloc &) {
                return -1;
            }
            ++obj.shows;
            repaint = obj.control;
            break;
        case Q32II_SET:
            if (found == obj.items.end())
                return -1;
            found->second = std::move(fresh);
            ++obj.shows;
            repaint = obj.control;
            break;
        case Q32II_GET:
            if (found == obj.items.end())
                return -1;
            *record = found->second.record;
            break;
        default: return -1;
        }
    }
    Repaint(repaint);
    return action == Q32II_SET ? 1 : item;
}

int32_t Q32CALL q32DestroyIIO(IIOHandle object) {
    HWND repaint = nullptr;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.objects.find(object);
        if (it == r.objects.end())
            return 0;
        repaint = it->second.control;
        r.objects.erase(it);
    }
    Repaint(repaint);
    return 1;
}

int32_t Q32CALL q32IIOGetShownImage(void *control, int32_t *width, int32_t *height, uint8_t *rgb,
                                    int32_t capacity) {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Object *obj = BoundTo(r, static_cast<HWND>(control));
    if (!control || !obj)
        return 0;
    auto it = obj->items.find(0);
    if (it == obj->items.end() || it->second.rgb.empty())
        return 0;
    const Item &item = it->second;
    if (width)
        *width = item.width;
    if (height)
        *height = item.height;
    const int32_t bytes = int32_t(item.rgb.size());
    if (rgb && capacity >= bytes)
        std::memcpy(rgb, item.rgb.data(), size_t(bytes));
    return bytes;
}

int32_t Q32CALL q32IIOShowCount(void *control) {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Object *obj = control ? BoundTo(r, static_cast<HWND>(control)) : nullptr;
    return obj ? obj->shows : -1;
}

int32_t Q32CALL q32IIOLiveCount(void) {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return int32_t(r.objects.size());
}

} // extern "C"
