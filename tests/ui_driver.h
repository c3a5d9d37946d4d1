// Driving real dialogs from a test: a script runs inside the dialog's own
// modal loop (from a thread timer), sends the messages a user's actions
// send, checks, and ends the dialog.  Also: the window classes a host
// registers, and screenshots saved as PNG files.
#ifndef Q32_TEST_UI_DRIVER_H
#define Q32_TEST_UI_DRIVER_H

#include "api/module.h"
#include "q32clipsext.h"
#include "ui/dialogs.h"

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace q32test {

// What a host does before opening the dialogs, once per process: common
// controls, the preview class, and the library whose resources hold the
// dialog templates.
class UiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
        ASSERT_TRUE(InitCommonControlsEx(&icc));
        ASSERT_EQ(q32ClipsRegister(nullptr), 1);
        HMODULE dll = LoadLibraryA("q32txtur.dll");
        ASSERT_NE(dll, nullptr);
        q32::SetModuleHandle(dll);
    }
};

inline HINSTANCE Library() {
    return static_cast<HINSTANCE>(q32::ModuleHandle());
}

// A script for the next top-level dialog of this thread with the caption.
struct Script {
    std::string caption;
    std::function<void(HWND)> body;
    UINT_PTR timer = 0;
    int tries = 0;
    bool ran = false;
};

inline std::vector<Script *> &PendingScripts() {
    static std::vector<Script *> scripts;
    return scripts;
}

inline void CALLBACK RunPendingScript(HWND, UINT, UINT_PTR id, DWORD) {
    for (Script *s : PendingScripts()) {
        if (s->timer != id || s->ran)
            continue;
        HWND dlg = FindWindowA("#32770", s->caption.c_str());
        DWORD pid = 0;
        if (!dlg || GetWindowThreadProcessId(dlg, &pid) != GetCurrentThreadId()) {
            if (++s->tries > 200) { // 2 s: the dialog never came
                KillTimer(nullptr, id);
                ADD_FAILURE() << "no dialog \"" << s->caption << "\"";
                s->ran = true;
            }
            return;
        }
        KillTimer(nullptr, id);
        s->ran = true;
        s->body(dlg);
        // Whatever the script did, the dialog must end: a script that
        // stopped early (failed assertion) is cancelled here.
        if (IsWindow(dlg))
            PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
        return;
    }
}

// Arms a script: it runs once the dialog's modal loop is running.  The
// returned object must live until the dialog has ended.
class ScriptGuard {
  public:
    ScriptGuard(const char *caption, std::function<void(HWND)> body) {
        script_.caption = caption;
        script_.body = std::move(body);
        script_.timer = SetTimer(nullptr, 0, 10, RunPendingScript);
        PendingScripts().push_back(&script_);
    }
    ~ScriptGuard() {
        if (!script_.ran)
            KillTimer(nullptr, script_.timer);
        auto &v = PendingScripts();
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] == &script_) {
                v.erase(v.begin() + long(i));
                break;
            }
    }
    bool ran() const { return script_.ran; }
    ScriptGuard(const ScriptGuard &) = delete;
    ScriptGuard &operator=(const ScriptGuard &) = delete;

  private:
    Script script_;
};

// Under Wine without a window manager (Xvfb), hiding a managed window
// waits up to 2 s for a manager that never answers: every dialog end would
// take that long.  The test executable's windows are made unmanaged through
// its AppDefaults key, which the X11 driver reads when the process starts:
// the first run sets the key and runs the executable again.  Returns true
// when the caller should exit with *exitCode.
inline bool RerunWithUnmanagedWindows(int *exitCode) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version"))
        return false; // not Wine
    char exe[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    if (!n || n >= MAX_PATH)
        return false;
    const char *base = exe;
    for (const char *p = exe; *p; ++p)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    const std::string key = std::string("Software\\Wine\\AppDefaults\\") + base + "\\X11 Driver";
    HKEY h;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                        nullptr, &h, nullptr) != ERROR_SUCCESS)
        return false;
    char value[8] = {};
    DWORD size = sizeof value - 1, type = 0;
    const bool set = RegQueryValueExA(h, "Managed", nullptr, &type, reinterpret_cast<BYTE *>(value),
                                      &size) == ERROR_SUCCESS &&
                     value[0] == 'N';
    if (!set)
        RegSetValueExA(h, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE *>("N"), 2);
    RegCloseKey(h);
    if (set)
        return false;
    STARTUPINFOA si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    std::string cmd = GetCommandLineA();
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return false;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    *exitCode = int(code);
    return true;
}

// ---- user actions -------------------------------------------------------

inline void Type(HWND dlg, int id, const char *text) {
    SetDlgItemTextA(dlg, id, text);
}
// Keystrokes: the field takes the focus, its text is selected, and each
// character arrives as the keyboard delivers it.
inline void TypeKeys(HWND dlg, int id, const char *text) {
    HWND field = GetDlgItem(dlg, id);
    SetFocus(field);
    SendMessageA(field, EM_SETSEL, 0, -1);
    for (const char *c = text; *c; ++c)
        SendMessageA(field, WM_CHAR, WPARAM(uint8_t(*c)), 1);
}
// A key pressed in the focused control; the dialog's own message loop
// takes it (Enter: the default button, Esc: Cancel).
inline void PostKey(UINT key) {
    HWND focus = GetFocus();
    PostMessageA(focus, WM_KEYDOWN, key, 1);
    PostMessageA(focus, WM_KEYUP, key, 0xC0000001);
}
inline std::string Text(HWND dlg, int id) {
    char buf[64] = {};
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return buf;
}
inline void Click(HWND dlg, int id) {
    SendDlgItemMessageA(dlg, id, BM_CLICK, 0, 0);
}
inline void Tick(HWND dlg) {
    SendMessageA(dlg, WM_TIMER, q32::kApplyTimer, 0);
}
inline LRESULT SliderPos(HWND dlg, int id) {
    return SendDlgItemMessageA(dlg, id, TBM_GETPOS, 0, 0);
}
// The trackbar moves its thumb, then notifies its parent.
inline void Drag(HWND dlg, int id, int pos, int code) {
    HWND slider = GetDlgItem(dlg, id);
    SendMessageA(slider, TBM_SETPOS, TRUE, pos);
    SendMessageA(dlg, WM_HSCROLL, MAKEWPARAM(code, code == TB_ENDTRACK ? 0 : pos), LPARAM(slider));
}
// Runs the messages waiting for this thread as a dialog's modal loop does.
inline void Pump(HWND dlg) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageA(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
}
// A key pressed in the focused control and taken at once (Tab moves the
// focus through the dialog).
inline void PressKey(HWND dlg, UINT key) {
    PostKey(key);
    Pump(dlg);
}
// A mouse click on the upper or lower arrow of a spin.
inline void ClickSpin(HWND dlg, int spinId, bool up) {
    HWND spin = GetDlgItem(dlg, spinId);
    RECT rc;
    GetClientRect(spin, &rc);
    const LPARAM at = MAKELPARAM(rc.right / 2, up ? rc.bottom / 4 : rc.bottom * 3 / 4);
    SendMessageA(spin, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(spin, WM_LBUTTONUP, 0, at);
}
// One click on a spin arrow: the up-down steps its position and writes its
// buddy, as the mouse would make it.
inline void Spin(HWND dlg, int spinId, int delta) {
    HWND spin = GetDlgItem(dlg, spinId);
    const LRESULT pos = SendMessageA(spin, UDM_GETPOS32, 0, 0);
    SendMessageA(spin, UDM_SETPOS32, 0, LPARAM(int(pos) + delta));
}

// ---- screenshots --------------------------------------------------------

inline uint32_t Crc32(const uint8_t *p, size_t n, uint32_t c = 0xFFFFFFFFu) {
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c;
}

// Writes packed red-green-blue rows as a PNG file (stored deflate blocks).
inline bool WritePng(const std::string &path, int w, int h, const std::vector<uint8_t> &rgb) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + long(y) * w * 3, rgb.begin() + long(y + 1) * w * 3);
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    for (size_t off = 0; off < raw.size() || off == 0; off += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - off);
        z.push_back(off + n >= raw.size() ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(off), raw.begin() + long(off + n));
        if (n == 0)
            break;
    }
    const uint32_t adler = (b << 16) | a;
    for (int s = 24; s >= 0; s -= 8)
        z.push_back(uint8_t(adler >> s));
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&out](const char *type, const std::vector<uint8_t> &data) {
        const uint32_t n = uint32_t(data.size());
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(uint8_t(n >> s));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        const uint32_t crc = ~Crc32(body.data(), body.size());
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(uint8_t(crc >> s));
    };
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {uint32_t(w), uint32_t(h)})
        for (int s = 24; s >= 0; s -= 8)
            ihdr.push_back(uint8_t(v >> s));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

// Pixels of a screen rectangle as packed red-green-blue rows.
inline std::vector<uint8_t> CaptureScreen(const RECT &rc) {
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    std::vector<uint8_t> rgb;
    if (w <= 0 || h <= 0)
        return rgb;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY);
    GdiFlush();
    rgb.resize(size_t(w) * h * 3);
    const uint8_t *p = static_cast<const uint8_t *>(bits);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        rgb[3 * i] = p[4 * i + 2];
        rgb[3 * i + 1] = p[4 * i + 1];
        rgb[3 * i + 2] = p[4 * i];
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return rgb;
}

// Saves what the screen shows in the rectangle.
inline bool SaveScreenRect(const RECT &rc, const char *name) {
    const std::vector<uint8_t> rgb = CaptureScreen(rc);
    CreateDirectoryA(Q32_ARTIFACT_DIR, nullptr);
    return !rgb.empty() && WritePng(std::string(Q32_ARTIFACT_DIR) + "/" + name, rc.right - rc.left,
                                    rc.bottom - rc.top, rgb);
}

// Paints the window fully and saves what the screen shows of it.
inline bool SaveScreenshot(HWND window, const char *name) {
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
        DispatchMessageA(&msg);
    Sleep(100);
    RECT rc;
    GetWindowRect(window, &rc);
    return SaveScreenRect(rc, name);
}

} // namespace q32test

#endif
