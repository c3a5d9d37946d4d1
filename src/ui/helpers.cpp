// Wait cursor, centring, slider and spin set-up, reading number fields.
#include "ui/helpers.h"

#include <commctrl.h>

namespace q32 {
namespace {
HCURSOR g_savedCursor = nullptr;
}

// Calls do not nest: a second on in a row would save the wait cursor itself as the one to restore.
void SetWaitCursor(bool on) {
    if (on) {
        g_savedCursor = SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
    } else {
        // The saved cursor stays: it is the one from the last time the
        // wait cursor was shown.
        SetCursor(g_savedCursor ? g_savedCursor
                                : LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
    }
}

POINT CentredOrigin(int32_t screenWidth, int32_t screenHeight, int32_t winWidth,
                    int32_t winHeight) {
    // 64-bit differences: no overflow for any pair of 32-bit sizes.
    POINT p;
    // The division truncates toward zero: screen 1920 and window 800 give 560, screen 800 and
    // window 1001 give -100.
    p.x = LONG((int64_t(screenWidth) - winWidth) / 2);
    p.y = LONG((int64_t(screenHeight) - winHeight) / 2);
    return p;
}

void CentreWindow(HWND window) {
    RECT rc;
    if (!GetWindowRect(window, &rc))
        return;
    const POINT p = CentredOrigin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                  rc.right - rc.left, rc.bottom - rc.top);
    SetWindowPos(window, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

void SetupSpinPair(HWND slider, HWND spin, int32_t minimum, int32_t maximum, int32_t page,
                   int32_t tick, int32_t position) {
    if (slider) {
        SendMessageA(slider, TBM_SETRANGE, TRUE, MAKELPARAM(minimum, maximum));
        SendMessageA(slider, TBM_SETPAGESIZE, 0, page);
        SendMessageA(slider, TBM_SETTICFREQ, WPARAM(tick), 0);
        SendMessageA(slider, TBM_SETPOS, TRUE, position);
    }
    if (spin) {
        // An up-down takes its maximum in the low word and its minimum in the high one, the
        // reverse of the trackbar's range above. Each limit keeps only 16 bits.
        SendMessageA(spin, UDM_SETRANGE, 0, MAKELPARAM(maximum, minimum));
        SendMessageA(spin, UDM_SETPOS, 0, MAKELPARAM(LOWORD(position), 0));
    }
}

bool ReadUnsignedField(HWND dialog, int id, uint32_t *value) {
    char text[32];
    const int n = GetDlgItemTextA(dialog, id, text, sizeof text);
    // The call cuts longer text to 31 characters, so a length of 31 may be a cut number and is
    // refused.
    if (n <= 0 || n >= int(sizeof text) - 1)
        return false;
    const char *p = text;
    while (*p == ' ')
        ++p;
    uint64_t v = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        v = v * 10 + uint64_t(*p - '0');
        // Testing after each digit keeps v within 32 bits before the next multiplication, so the
        // 64-bit value cannot wrap however many digits follow.
        if (v > 0xFFFFFFFFu)
            return false;
    }
    while (*p == ' ')
        ++p;
    // Text left after the trailing blanks, as in "12 3", fails here, and so does a field of blanks
    // alone.
    if (digits == 0 || *p)
        return false;
    *value = uint32_t(v);
    return true;
}

} // namespace q32
