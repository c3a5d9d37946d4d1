// Palette editor: edits a working copy of a record's colour keys, the key
// count (2 … 64) and each key's grey level and colour.  Every number is
// checked as it is typed; input that cannot be taken beeps.
#include "q32global.h"
#include "resource.h"
#include "ui/dialogs.h"
#include "ui/helpers.h"

#include <cstring>

namespace q32 {
namespace {

constexpr int32_t kMinKeys = 2, kMaxKeys = 64;

struct PaletteDialogState {
    bool open = false; // between the opening and the destruction
    TextureData *record = nullptr;
    int32_t count = 0;
    ColorEntry *keys = nullptr; // global heap, count keys, or null
    int32_t selected = 0;
};

PaletteDialogState g_palette;

void Beep() {
    MessageBeep(0xFFFFFFFF);
}

void FreeKeys() {
    if (g_palette.keys)
        GlobalFree(GlobalHandle(g_palette.keys));
    g_palette.keys = nullptr;
}

ColorEntry *Selected() {
    PaletteDialogState &s = g_palette;
    return s.keys && s.selected >= 0 && s.selected < s.count ? &s.keys[s.selected] : nullptr;
}

BOOL Open(HWND dlg, TextureData *record) {
    PaletteDialogState &s = g_palette;
    s = PaletteDialogState{};
    CentreWindow(dlg);
    if (!record) { // nothing to edit
        EndDialog(dlg, 2);
        return TRUE;
    }
    s.record = record;
    // A negative count names no keys.
    s.count = record->colorCount > 0 ? record->colorCount : 0;
    if (s.count != 0) {
        const uint64_t bytes = uint64_t(s.count) * sizeof(ColorEntry);
        s.keys = bytes <= SIZE_T(-1) ? static_cast<ColorEntry *>(GlobalAlloc(GPTR, SIZE_T(bytes)))
                                     : nullptr;
        if (!s.keys) {
            MessageBoxA(dlg, "Not enough memory", "Error message", MB_ICONERROR);
            s = PaletteDialogState{};
            EndDialog(dlg, 2);
            return TRUE;
        }
        if (record->colors)
            std::memcpy(s.keys, record->colors, size_t(bytes));
    }
    s.open = true;
    // The count spin writes the count, limited to 2 … 64, into its field,
    // whose change handling rebuilds the keys and shows key 0.
    SetupSpinPair(nullptr, GetDlgItem(dlg, IDC_PL_COUNT_SPIN), kMinKeys, kMaxKeys, 10, 10, s.count);
    SetupSpinPair(nullptr, GetDlgItem(dlg, IDC_PL_INDEX_SPIN), 0, s.count - 1, 1, 1, s.selected);
    const ColorEntry *key = Selected();
    const ColorEntry none = {0, 0, 0, 0, 0};
    if (!key)
        key = &none;
    SetupSpinPair(nullptr, GetDlgItem(dlg, IDC_PL_GRAY_SPIN), 0, 255, 32, 32, key->level);
    SetupSpinPair(nullptr, GetDlgItem(dlg, IDC_PL_RED_SPIN), 0, 255, 32, 32, key->r);
    SetupSpinPair(nullptr, GetDlgItem(dlg, IDC_PL_GREEN_SPIN), 0, 255, 32, 32, key->g);
    SetupSpinPair(nullptr, GetDlgItem(dlg, IDC_PL_BLUE_SPIN), 0, 255, 32, 32, key->b);
    return TRUE;
}

void CountChanged(HWND dlg) {
    PaletteDialogState &s = g_palette;
    uint32_t n;
    if (!ReadUnsignedField(dlg, IDC_PL_COUNT_EDIT, &n) || n < uint32_t(kMinKeys) ||
        n > uint32_t(kMaxKeys)) {
        Beep();
        return;
    }
    ColorEntry *fresh = static_cast<ColorEntry *>(GlobalAlloc(GPTR, n * sizeof(ColorEntry)));
    if (!fresh)
        return; // old keys stay
    const int32_t kept = s.count < int32_t(n) ? s.count : int32_t(n);
    if (s.keys && kept > 0)
        std::memcpy(fresh, s.keys, size_t(kept) * sizeof(ColorEntry));
    FreeKeys();
    s.keys = fresh;
    s.count = int32_t(n);
    s.selected = 0;
    SetupSpinPair(nullptr, GetDlgItem(dlg, IDC_PL_INDEX_SPIN), 0, s.count - 1, 1, 1, 0);
}

void IndexChanged(HWND dlg) {
    PaletteDialogState &s = g_palette;
    uint32_t i;
    if (!ReadUnsignedField(dlg, IDC_PL_INDEX_EDIT, &i) || int64_t(i) > int64_t(s.count) - 1) {
        Beep();
        return;
    }
    s.selected = int32_t(i);
    const ColorEntry *key = Selected();
    if (!key)
        return;
    // Copies: each write runs that field's change handling, which stores
    // the same number back into the key.
    const ColorEntry shown = *key;
    SetDlgItemInt(dlg, IDC_PL_GRAY_EDIT, UINT(shown.level), TRUE);
    SetDlgItemInt(dlg, IDC_PL_RED_EDIT, shown.r, TRUE);
    SetDlgItemInt(dlg, IDC_PL_GREEN_EDIT, shown.g, TRUE);
    SetDlgItemInt(dlg, IDC_PL_BLUE_EDIT, shown.b, TRUE);
}

void ColourChanged(HWND dlg, int id) {
    uint32_t v;
    if (!ReadUnsignedField(dlg, id, &v) || v > 255) {
        Beep();
        return;
    }
    ColorEntry *key = Selected();
    if (!key)
        return;
    switch (id) {
    case IDC_PL_GRAY_EDIT: key->level = int32_t(v); break;
    case IDC_PL_RED_EDIT: key->r = uint8_t(v); break;
    case IDC_PL_GREEN_EDIT: key->g = uint8_t(v); break;
    case IDC_PL_BLUE_EDIT: key->b = uint8_t(v); break;
    }
}

} // namespace

INT_PTR CALLBACK ChangePaletteDialog(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG)
        return Open(dlg, reinterpret_cast<TextureData *>(lp));
    // Messages sent while the controls are being made find no state yet.
    if (!g_palette.open)
        return FALSE;
    switch (msg) {
    case WM_COMMAND: {
        const int id = LOWORD(wp);
        if (HIWORD(wp) == EN_CHANGE && id >= IDC_PL_COUNT_EDIT && id <= IDC_PL_BLUE_EDIT &&
            id != IDC_PL_COUNT_SPIN && id != IDC_PL_INDEX_SPIN) {
            if (id == IDC_PL_COUNT_EDIT)
                CountChanged(dlg);
            else if (id == IDC_PL_INDEX_EDIT)
                IndexChanged(dlg);
            else
                ColourChanged(dlg, id);
            return FALSE;
        }
        if (id == IDOK) {
            PaletteDialogState &s = g_palette;
            if (s.count != 0 && s.keys)
                q32TextureSetColorEntry(s.record, s.count, s.keys);
            EndDialog(dlg, 1);
        } else if (id == IDCANCEL) {
            EndDialog(dlg, 2);
        }
        return TRUE;
    }
    case WM_DESTROY:
        FreeKeys();
        g_palette = PaletteDialogState{};
        return FALSE;
    }
    return FALSE;
}

int32_t PaletteDialogKeys(const ColorEntry **keys) {
    if (keys)
        *keys = g_palette.open ? g_palette.keys : nullptr;
    return g_palette.open ? g_palette.count : 0;
}

} // namespace q32
