// Texture options dialog: edits a working copy of the caller's record with
// a live preview and the palette strip.  Controls deliver current values;
// a one-second tick applies them to the working record when they differ
// from the applied ones and renders the preview again.  OK applies the
// current values and the buttons, as a tick would, before it writes the
// record back.
#include "api/dialog.h"
#include "api/module.h"
#include "color/blocks.h"
#include "q32host.h"
#include "q32params.h"
#include "resource.h"
#include "ui/dialogs.h"
#include "ui/helpers.h"
#include "ui/preview.h"
#include "ui/row_controls.h"
#include "ui/strip.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>

namespace q32 {
namespace {

// Rows of kParams: the twelve slider rows come first, then the two
// buttons' values.
constexpr size_t kHueRow = ParamRow(&TextureData::hue);
constexpr size_t kBackImageRow = ParamRow(&TextureData::backImage);
constexpr size_t kBetterQualityRow = ParamRow(&TextureData::betterQuality);
constexpr size_t kNoiseTypeRow = ParamRow(&TextureData::noiseType);
static_assert(kParamCount == 14 && kSliderRows == 12, "parameter table layout");
static_assert(kHueRow < kSliderRows && kBackImageRow < kSliderRows, "slider rows");
static_assert(kBetterQualityRow >= kSliderRows && kBetterQualityRow < kParamCount &&
                  kNoiseTypeRow >= kSliderRows && kNoiseTypeRow < kParamCount,
              "button rows");

constexpr bool SliderRowsFirst() {
    for (size_t row = 0; row < kParamCount; ++row)
        if ((row < kSliderRows) != (kParams[row].label != nullptr))
            return false;
    return true;
}
static_assert(SliderRowsFirst(), "slider rows first");

// Radio buttons and the noise types they stand for; none ticked is emboss.
struct NoiseButton {
    int id;
    int32_t noise;
};
constexpr NoiseButton kNoiseButtons[] = {{IDC_TX_NOISE, Q32_NOISE_GRADIENT},
                                         {IDC_TX_DIFF_NOISE, Q32_NOISE_DIFFERENCE},
                                         {IDC_TX_TURBULENCE, Q32_NOISE_TURBULENCE},
                                         {IDC_TX_EMBOSS, Q32_NOISE_EMBOSS}};
static_assert(IDC_TX_NOISE + 3 == IDC_TX_EMBOSS, "the four radio buttons have consecutive ids");

struct TextureDialogState {
    bool open = false; // between the opening and the destruction
    TextureData *caller = nullptr;
    TextureData *working = nullptr;
    int32_t current[kParamCount] = {};
    int32_t applied[kParamCount] = {};
    bool background = false;
    bool tracking = false;
    Size preview = {0, 0};
    IIOHandle previewObject = 0;
    RECT strip = {0, 0, 0, 0};
};

TextureDialogState g_state;

int32_t &Field(TextureData *td, size_t row) {
    return td->*kParams[row].field;
}

// Slider row of a control id (slider or field), or kSliderRows.
size_t RowOf(int id, bool field) {
    for (size_t row = 0; row < kSliderRows; ++row)
        if ((field ? kRowControls[row].edit : kRowControls[row].slider) == id)
            return row;
    return kSliderRows;
}

// Scrolls a number field back to its first character.  The fields are
// narrower than three digits: without this they keep showing their last
// digits after the caret has been at the end.
void ShowFirstDigits(HWND field) {
    SendMessageA(field, EM_SETSEL, 0, 0);
    SendMessageA(field, EM_SCROLLCARET, 0, 0);
}

// Tooltip of a slider row: the words of its label, the field's name and the
// range the row's controls accept (several labels state other ranges).
void TooltipText(const ParamInfo &p, char *text, size_t size) {
    const char *cut = std::strstr(p.label, " (");
    const int words = int(cut ? size_t(cut - p.label) : std::strlen(p.label));
    std::snprintf(text, size, "%.*s (%s): %d..%d", words, p.label, p.name, int(p.min), int(p.max));
}

// A tooltip control owned by the dialog, with a tool for every slider and
// number field.  Without one the dialog works as before.
void AddTooltips(HWND dlg) {
    HWND tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                               WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dlg, nullptr,
                               static_cast<HINSTANCE>(ModuleHandle()), nullptr);
    if (!tip)
        return;
    for (size_t row = 0; row < kSliderRows; ++row) {
        char text[80];
        TooltipText(kParams[row], text, sizeof text);
        const int ids[] = {kRowControls[row].slider, kRowControls[row].edit};
        for (int id : ids) {
            TTTOOLINFOA tool;
            std::memset(&tool, 0, sizeof tool);
            tool.cbSize = TTTOOLINFOA_V2_SIZE; // known to every version of the control
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = dlg;
            tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dlg, id));
            tool.lpszText = text; // copied by the control
            SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }
}

void Render() {
    SetWaitCursor(true);
    RenderPreview(g_state.previewObject, g_state.working, g_state.preview.width,
                  g_state.preview.height);
    SetWaitCursor(false);
}

// Why no working record could be made of the caller's record: its keys are
// not what its colorCount says (q32TextureDataDuplicate refuses it), or the
// memory ran out.
const char *NoWorkingRecord(const TextureData *param) {
    if (param && (param->colorCount < 0 || !BlockHoldsKeys(param->colors, param->colorCount)))
        return "The record's colour keys are invalid";
    return "Not enough memory";
}

BOOL Open(HWND dlg, TextureData *param) {
    TextureDialogState &s = g_state;
    s = TextureDialogState{};
    if (param) {
        s.caller = param;
        q32TextureDataDuplicate(param, &s.working);
    } else {
        q32TextureDataAlloc(&s.working, 0, 1);
    }
    if (!s.working) {
        // Nothing to edit: the dialog cannot work without its copy.
        MessageBoxA(dlg, NoWorkingRecord(param), "Error message", MB_ICONERROR);
        EndDialog(dlg, 2);
        return TRUE;
    }
    s.open = true;
    for (size_t row = 0; row < kParamCount; ++row)
        s.current[row] = s.applied[row] = Field(s.working, row);
    s.background = s.working->backImage != 0;

    SetTimer(dlg, kApplyTimer, kApplyPeriodMs, nullptr);
    SetWaitCursor(true);
    HWND control = GetDlgItem(dlg, IDC_TX_PREVIEW);
    s.preview = FitPreviewSize(control, 64, 64);
    BufferHandle blank = 0;
    CreatePreview(control, s.preview.width, s.preview.height, &blank, &s.previewObject);
    RenderPreview(s.previewObject, s.working, s.preview.width, s.preview.height);
    SetWaitCursor(false);
    CentreWindow(dlg);

    // Each spin writes its position into its field; the field's change
    // handling then sets the slider and the current value.  The fields get
    // no margins, so that two digits fit beside the spin.
    for (size_t row = 0; row < kSliderRows; ++row) {
        const ParamInfo &p = kParams[row];
        const RowControls &ids = kRowControls[row];
        HWND field = GetDlgItem(dlg, ids.edit);
        SendMessageA(field, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(0, 0));
        SetupSpinPair(GetDlgItem(dlg, ids.slider), GetDlgItem(dlg, ids.spin), p.min, p.max, p.page,
                      p.tick, Field(s.working, row));
        ShowFirstDigits(field);
    }
    int radio = 0;
    for (const NoiseButton &b : kNoiseButtons)
        if (b.noise == s.working->noiseType)
            radio = b.id;
    if (radio) {
        CheckRadioButton(dlg, IDC_TX_NOISE, IDC_TX_EMBOSS, radio);
    } else { // another noise type: no button ticked
        for (int id = IDC_TX_NOISE; id <= IDC_TX_EMBOSS; ++id)
            CheckDlgButton(dlg, id, BST_UNCHECKED);
    }
    CheckDlgButton(dlg, IDC_TX_BACKGROUND, s.background ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, IDC_TX_BETTER_QUALITY,
                   s.working->betterQuality ? BST_CHECKED : BST_UNCHECKED);

    AddTooltips(dlg);

    RECT rc;
    GetWindowRect(GetDlgItem(dlg, IDC_TX_STRIP), &rc);
    POINT corners[2] = {{rc.left, rc.top}, {rc.right, rc.bottom}};
    ScreenToClient(dlg, &corners[0]);
    ScreenToClient(dlg, &corners[1]);
    s.strip = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    return TRUE;
}

void SliderMoved(HWND dlg, HWND slider, int code) {
    const size_t row = RowOf(GetDlgCtrlID(slider), false);
    if (row == kSliderRows || GetParent(slider) != dlg)
        return;
    const int32_t pos = int32_t(SendMessageA(slider, TBM_GETPOS, 0, 0));
    g_state.tracking = true;
    if (code == TB_ENDTRACK) {
        g_state.current[row] = pos;
        g_state.tracking = false;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", pos);
    SetDlgItemTextA(dlg, kRowControls[row].edit, text); // runs FieldChanged
    ShowFirstDigits(GetDlgItem(dlg, kRowControls[row].edit));
}

// The number in a row's field, when its text is one the row accepts.
bool FieldValue(HWND dlg, size_t row, int32_t *value) {
    const ParamInfo &p = kParams[row];
    uint32_t v;
    if (!ReadUnsignedField(dlg, kRowControls[row].edit, &v) || v < uint32_t(p.min) ||
        v > uint32_t(p.max))
        return false;
    *value = int32_t(v);
    return true;
}

void FieldChanged(HWND dlg, size_t row) {
    int32_t v;
    if (!FieldValue(dlg, row, &v))
        return; // silently ignored; the text stays
    SendDlgItemMessageA(dlg, kRowControls[row].slider, TBM_SETPOS, TRUE, LPARAM(v));
    if (!g_state.tracking)
        g_state.current[row] = v;
}

// Current values of the radio buttons and boxes, as every tick reads them.
void ReadButtons(HWND dlg) {
    TextureDialogState &s = g_state;
    // The emboss button itself is not read: no other button ticked is emboss.
    int32_t noise = Q32_NOISE_EMBOSS;
    for (const NoiseButton &b : kNoiseButtons)
        if (b.noise != Q32_NOISE_EMBOSS && IsDlgButtonChecked(dlg, b.id) == BST_CHECKED) {
            noise = b.noise;
            break;
        }
    s.current[kNoiseTypeRow] = noise;
    s.background = IsDlgButtonChecked(dlg, IDC_TX_BACKGROUND) != BST_UNCHECKED;
    s.current[kBetterQualityRow] =
        IsDlgButtonChecked(dlg, IDC_TX_BETTER_QUALITY) == BST_CHECKED ? 1 : 0;
    if (!s.background)
        s.current[kBackImageRow] = 0;
}

// Writes the current values into the working record; false when they all
// equal the applied ones (nothing written).
bool ApplyCurrent() {
    TextureDialogState &s = g_state;
    bool same = true;
    for (size_t row = 0; row < kParamCount; ++row)
        same = same && s.current[row] == s.applied[row];
    if (same)
        return false;
    for (size_t row = 0; row < kParamCount; ++row)
        s.applied[row] = Field(s.working, row) = s.current[row];
    return true;
}

void ApplyTick(HWND dlg) {
    TextureDialogState &s = g_state;
    ReadButtons(dlg);
    const bool hueChanged = s.current[kHueRow] != s.applied[kHueRow];
    if (!ApplyCurrent())
        return;
    if (hueChanged)
        InvalidateRect(dlg, &s.strip, FALSE);
    for (size_t row = 0; row < kSliderRows; ++row)
        SendDlgItemMessageA(dlg, kRowControls[row].slider, TBM_SETPOS, TRUE, s.current[row]);
    Render();
}

// OK: the current values and the buttons reach the working record as at a
// tick, also when no tick has come since the last change.  A number typed
// into a field is current already; a slider's value in mid-drag is not,
// and a field's text is not read again (it may show a number the buttons
// have since made 0).
void ApplyBeforeOk(HWND dlg) {
    ReadButtons(dlg);
    ApplyCurrent();
}

void Command(HWND dlg, int id) {
    switch (id) {
    case IDOK:
        KillTimer(dlg, kApplyTimer);
        ApplyBeforeOk(dlg);
        if (g_state.caller)
            q32TextureDataDuplicate(g_state.working, &g_state.caller);
        EndDialog(dlg, 1);
        break;
    case IDCANCEL:
        KillTimer(dlg, kApplyTimer);
        EndDialog(dlg, 2);
        break;
    case IDC_TX_CHANGE_PALETTE: {
        const INT_PTR r =
            DialogBoxParamA(static_cast<HINSTANCE>(ModuleHandle()), MAKEINTRESOURCEA(IDD_PALETTE),
                            dlg, ChangePaletteDialog, LPARAM(g_state.working));
        if (r == -1) {
            MessageBoxA(dlg, "Unable to open diaolg box", "Error", MB_ICONERROR);
        } else if (r == 1) {
            InvalidateRect(dlg, &g_state.strip, FALSE);
            Render();
        }
        break;
    }
    default: // "&Help" and the radio and check boxes: read at the tick
        break;
    }
}

void Paint(HWND dlg) {
    const TextureDialogState &s = g_state;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dlg, &ps);
    RECT overlap;
    if (dc && IntersectRect(&overlap, &ps.rcPaint, &s.strip)) {
        BufferHandle image = 0;
        if (BuildPaletteStrip(&image, s.strip.right - s.strip.left, s.strip.bottom - s.strip.top,
                              s.working->colorCount, s.working->hue, s.working->colors)) {
            PaintImageInRect(dc, image, s.strip);
            buf32Free(image);
        }
    }
    EndPaint(dlg, &ps);
}

void Close() {
    TextureDialogState &s = g_state;
    if (s.previewObject)
        q32DestroyIIO(s.previewObject);
    if (s.working)
        q32TextureDataFree(s.working);
    s = TextureDialogState{};
}

} // namespace

INT_PTR CALLBACK TextureOptionsDialog(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG)
        return Open(dlg, reinterpret_cast<TextureData *>(lp));
    // Messages sent while the controls are being made, before the opening,
    // find no state yet: they are not handled.
    if (!g_state.open)
        return FALSE;
    switch (msg) {
    case WM_HSCROLL:
        if (lp)
            SliderMoved(dlg, reinterpret_cast<HWND>(lp), LOWORD(wp));
        return TRUE;
    case WM_COMMAND: {
        const size_t row = RowOf(LOWORD(wp), true);
        if (row != kSliderRows && HIWORD(wp) == EN_CHANGE) {
            FieldChanged(dlg, row);
            return FALSE;
        }
        if (row != kSliderRows && HIWORD(wp) == EN_KILLFOCUS) {
            ShowFirstDigits(reinterpret_cast<HWND>(lp));
            return FALSE;
        }
        Command(dlg, LOWORD(wp));
        return TRUE;
    }
    case WM_TIMER:
        if (wp == kApplyTimer)
            ApplyTick(dlg);
        return FALSE;
    case WM_PAINT: Paint(dlg); return FALSE;
    case WM_DESTROY: Close(); return FALSE;
    }
    return FALSE;
}

const TextureData *OptionsDialogWorkingRecord() {
    return g_state.open ? g_state.working : nullptr;
}

intptr_t OpenOptionsDialog(void *owner, TextureData *data) {
    if (g_state.open) // one options dialog at a time
        return -1;
    return DialogBoxParamA(static_cast<HINSTANCE>(ModuleHandle()), MAKEINTRESOURCEA(IDD_TEXTURE),
                           static_cast<HWND>(owner), TextureOptionsDialog, LPARAM(data));
}

} // namespace q32
