// Dialog templates, window helpers, palette strip and preview, on real
// windows under the platform.
#include "q32hostext.h"
#include "q32params.h"
#include "resource.h"
#include "support.h"
#include "ui/helpers.h"
#include "ui/preview.h"
#include "ui/row_controls.h"
#include "ui/strip.h"
#include "ui_driver.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace q32test;

namespace {

// ---- dialog templates ---------------------------------------------------

struct Control {
    // Style stands before extended style, the order a classic template stores them in, so
    // LoadTemplate can fill the fields as it reads.
    uint32_t style, exStyle;
    // Position and size are in dialog units, not pixels. The id is widened without sign, so a
    // control declared with id -1 shows up as 65535.
    int x, y, cx, cy, id;
    std::string cls, text;
};

// The zeroed defaults are what LoadTemplate hands back when the resource is missing, so a caller
// then fails on plain comparisons and does not read garbage.
struct Template {
    uint32_t style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0, pointSize = 0;
    bool hasMenu = false, hasClass = false;
    std::string caption, font;
    std::vector<Control> controls;
};

// Reads a classic DLGTEMPLATE (not DLGTEMPLATEEX) as windres writes it.
struct Reader {
    // The read position. It moves forward past what has been read, except where NameOrOrdinal
    // steps back to re-read a word as text.
    const uint8_t *p;
    const uint8_t *end;
    // Sticky: a read past the end clears it and no method sets it again, so one check after a run
    // of reads covers them all.
    bool ok = true;
    uint16_t Word() {
        // A read that would cross the end returns 0 without moving. Since 0 is also the string
        // terminator, a cut-off template ends String's loop too.
        if (p + 2 > end) {
            ok = false;
            return 0;
        }
        uint16_t v;
        std::memcpy(&v, p, 2);
        p += 2;
        return v;
    }
    uint32_t Dword() {
        // The low word gets a statement of its own because the order of two Word calls inside one
        // expression is not fixed. Bytes C0 00 00 80 give lo = 0x00C0, then 0x8000 shifted up, so
        // 0x800000C0.
        const uint32_t lo = Word();
        return lo | uint32_t(Word()) << 16;
    }
    std::string String() {
        std::string s;
        // Stops at the terminator, which is consumed, or at the first failed read. Code units from
        // 128 up become '?', which keeps the result plain ASCII for the comparisons.
        for (uint16_t c; ok && (c = Word()) != 0;)
            s += c < 128 ? char(c) : '?';
        return s;
    }
    // Ordinal or string: 0xFFFF then an atom, or a string.
    std::string NameOrOrdinal(bool *present = nullptr) {
        // Kept because the first word may turn out to be the first character of a string, which
        // String must then read again.
        const uint8_t *at = p;
        const uint16_t first = Word();
        if (present)
            *present = first != 0;
        // A lone zero word means nothing is there. It has the same form as an empty string, so no
        // further word may be consumed.
        if (first == 0)
            return "";
        if (first == 0xFFFF) {
            const uint16_t atom = Word();
            // The three predefined classes the expected tables use get their names. Another
            // ordinal becomes its decimal number, for example 0x85 gives "#133", which cannot
            // match a real class name by accident.
            switch (atom) {
            case 0x80: return "BUTTON";
            case 0x81: return "EDIT";
            case 0x82: return "STATIC";
            default: return "#" + std::to_string(atom);
            }
        }
        p = at;
        return String();
    }
    // Skips zero to three padding bytes. The test is on the address itself, so it agrees with the
    // template's own DWORD alignment only while the template starts on a DWORD boundary.
    void Align() {
        while (reinterpret_cast<uintptr_t>(p) % 4)
            ++p;
    }
};

// Walks the template strictly front to back: fixed header, menu, class, caption, optional font,
// then the controls. Items have variable length, so a field skipped or read at the wrong width
// shifts everything after it. Failures are recorded with EXPECT, and the caller still gets
// whatever was read.
Template LoadTemplate(int id) {
    Template t;
    // The language is named outright so that the lookup does not follow the language of the thread
    // running the test.
    HRSRC res = FindResourceExA(Library(), MAKEINTRESOURCEA(5) /* RT_DIALOG */,
                                MAKEINTRESOURCEA(id), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    EXPECT_NE(res, nullptr) << "dialog " << id << " in English (United States)";
    if (!res)
        return t;
    // Resource memory belongs to the loaded module, so nothing is released here. The strings are
    // copied out, and the returned Template does not depend on it.
    HGLOBAL h = LoadResource(Library(), res);
    const uint8_t *base = static_cast<const uint8_t *>(LockResource(h));
    Reader r{base, base + SizeofResource(Library(), res)};
    t.style = r.Dword();
    t.exStyle = r.Dword();
    const int count = r.Word();
    // Coordinates are signed 16-bit values. Without the cast a position of -1 would arrive as
    // 65535.
    t.x = int16_t(r.Word());
    t.y = int16_t(r.Word());
    t.cx = int16_t(r.Word());
    t.cy = int16_t(r.Word());
    // Only the presence of a menu and a class matters to the test, but both must be read to bring
    // the reader to the caption.
    r.NameOrOrdinal(&t.hasMenu);
    r.NameOrOrdinal(&t.hasClass);
    t.caption = r.String();
    // The point size and font name exist only when this style bit is set. Reading them regardless
    // would swallow the start of the first control.
    if (t.style & DS_SETFONT) {
        t.pointSize = r.Word();
        t.font = r.String();
    }
    // The count comes from the header, so the loop also watches r.ok; otherwise a cut-off template
    // would yield a run of empty controls.
    for (int i = 0; i < count && r.ok; ++i) {
        // Aligned before a control and not after it, because the header and the previous control
        // may end on any word boundary.
        r.Align();
        Control c;
        c.style = r.Dword();
        c.exStyle = r.Dword();
        c.x = int16_t(r.Word());
        c.y = int16_t(r.Word());
        c.cx = int16_t(r.Word());
        c.cy = int16_t(r.Word());
        // No sign cast here, unlike the coordinates: the tables list unnamed labels, group box and
        // the like as 65535.
        c.id = r.Word();
        c.cls = r.NameOrOrdinal();
        c.text = r.NameOrOrdinal();
        const uint16_t extra = r.Word();
        r.p += extra;
        t.controls.push_back(c);
    }
    EXPECT_TRUE(r.ok) << "template " << id << " ends early";
    return t;
}

// Shorthand for the expected tables: one value stands for a window class together with its
// complete style. A new value needs its own case in ClassAndStyle, whose switch has no default and
// would leave both results unset.
enum Kind {
    DefPush,
    Push,
    Preview,
    GroupBox,
    RadioFirst,
    Radio,
    Label,
    Slider,
    Field,
    Spin,
    ThreeState,
    Check,
    Frame
};

// One row of a layout table. Rows are matched to template controls by position and not by id,
// since 65535 occurs many times.
struct Expected {
    int id;
    Kind kind;
    const char *text;
    int x, y, cx, cy;
};

// Gives the whole style word, as the test compares it for equality. A bit added to a control in
// the resource script therefore fails the test until it is added here too.
void ClassAndStyle(Kind k, std::string *cls, uint32_t *style) {
    const uint32_t base = WS_CHILD | WS_VISIBLE;
    switch (k) {
    case DefPush:
        *cls = "BUTTON";
        *style = base | WS_TABSTOP | BS_DEFPUSHBUTTON;
        break;
    case Push:
        *cls = "BUTTON";
        *style = base | WS_TABSTOP | BS_PUSHBUTTON;
        break;
    case Preview:
        *cls = "Q32IIO_CLASS";
        *style = base;
        break;
    case GroupBox:
        *cls = "BUTTON";
        *style = base | BS_GROUPBOX;
        break;
    // WS_GROUP on the first button opens the group in which the arrow keys and the automatic
    // unchecking work. The buttons that follow must not carry it, or they would form groups of
    // their own.
    case RadioFirst:
        *cls = "BUTTON";
        *style = base | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON;
        break;
    case Radio:
        *cls = "BUTTON";
        *style = base | WS_TABSTOP | BS_AUTORADIOBUTTON;
        break;
    // Labels carry WS_GROUP, so the label after the last radio button in the texture dialog also
    // closes the radio group.
    case Label:
        *cls = "STATIC";
        *style = base | WS_GROUP | SS_LEFT;
        break;
    case Slider:
        *cls = "msctls_trackbar32";
        *style = base | WS_TABSTOP | TBS_AUTOTICKS;
        break;
    case Field:
        *cls = "EDIT";
        *style = base | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
        break;
    // UDS_AUTOBUDDY picks the control just before the spin as its partner, which makes the order
    // in the template part of the behaviour. UDS_SETBUDDYINT then writes the spin's position into
    // that field.
    case Spin:
        *cls = "msctls_updown32";
        *style = base | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS;
        break;
    case ThreeState:
        *cls = "BUTTON";
        *style = base | WS_TABSTOP | BS_AUTO3STATE;
        break;
    case Check:
        *cls = "BUTTON";
        *style = base | WS_TABSTOP | BS_AUTOCHECKBOX;
        break;
    case Frame:
        *cls = "STATIC";
        *style = base | SS_WHITEFRAME;
        break;
    }
}

// A parameter's controls come as label, slider, field, spin. The spins are given as 0, 0, 8, 8
// because UDS_ALIGNRIGHT places them against their field at run time. Ids do not run in step with
// the rows: 212, 213, 214 is followed by 205, 216, 217, so an id cannot be worked out from its
// neighbours.
const Expected kTexture[] = {
    {1, DefPush, "OK", 50, 222, 50, 14},
    {2, Push, "Cancel", 106, 222, 50, 14},
    {248, Push, "&Help", 163, 222, 50, 14},
    {200, Preview, "1", 192, 6, 77, 72},
    {65535, GroupBox, "Type", 191, 120, 78, 62},
    {201, RadioFirst, "&Noise type", 199, 130, 61, 10},
    {202, Radio, "&Diff noise", 199, 141, 63, 10},
    {203, Radio, "&Turbulence", 199, 154, 65, 10},
    {204, Radio, "&Emboss", 199, 167, 65, 10},
    {65535, Label, "Coor type (0..100):", 6, 6, 70, 8},
    {209, Slider, "", 6, 14, 50, 20},
    {210, Field, "", 66, 18, 24, 12},
    {211, Spin, "", 0, 0, 8, 8},
    {65535, Label, "X-size (0..100):", 6, 42, 60, 8},
    {206, Slider, "", 6, 50, 50, 20},
    {207, Field, "", 66, 54, 24, 12},
    {208, Spin, "", 0, 0, 8, 8},
    {65535, Label, "Y-size (1..100):", 6, 78, 60, 8},
    {235, Slider, "", 6, 86, 50, 20},
    {236, Field, "", 66, 90, 24, 12},
    {237, Spin, "", 0, 0, 8, 8},
    {65535, Label, "XYZ coor (1..128):", 6, 114, 60, 8},
    {227, Slider, "", 6, 122, 50, 20},
    {228, Field, "", 66, 126, 24, 12},
    {229, Spin, "", 0, 0, 8, 8},
    {65535, Label, "MAX random (1..256):", 6, 150, 80, 8},
    {230, Slider, "", 6, 158, 50, 20},
    {231, Field, "", 66, 162, 24, 12},
    {232, Spin, "", 0, 0, 8, 8},
    {65535, Label, "Shift (0..100):", 102, 6, 60, 8},
    {212, Slider, "", 102, 14, 50, 20},
    {213, Field, "", 160, 18, 24, 12},
    {214, Spin, "", 0, 0, 8, 8},
    {65535, Label, "Amplitude (1..200):", 102, 42, 60, 8},
    {205, Slider, "", 102, 50, 50, 20},
    {216, Field, "", 160, 54, 24, 12},
    {217, Spin, "", 0, 0, 8, 8},
    {65535, Label, "Hi freq (1..10):", 102, 78, 60, 8},
    {218, Slider, "", 102, 86, 50, 20},
    {219, Field, "", 160, 90, 24, 12},
    {220, Spin, "", 0, 0, 8, 8},
    {65535, Label, "Dnoise fact (0..359):", 102, 114, 60, 8},
    {221, Slider, "", 102, 122, 50, 20},
    {222, Field, "", 160, 126, 24, 12},
    {223, Spin, "", 0, 0, 8, 8},
    {65535, Label, "Dnoise bias (1..100):", 102, 150, 70, 8},
    {224, Slider, "", 102, 158, 50, 20},
    {215, Field, "", 160, 162, 24, 12},
    {226, Spin, "", 0, 0, 8, 8},
    {65535, Label, "Hue (0..359):", 6, 186, 70, 8},
    {233, Slider, "", 6, 194, 50, 20},
    {234, Field, "", 66, 198, 24, 12},
    {225, Spin, "", 0, 0, 8, 8},
    {65535, Label, "Back image (1..256):", 102, 186, 70, 8},
    {238, Slider, "", 102, 194, 50, 20},
    {239, Field, "", 160, 198, 24, 12},
    {240, Spin, "", 0, 0, 8, 8},
    {241, ThreeState, "Background image", 191, 185, 72, 12},
    {242, Check, "Better quality", 191, 199, 72, 12},
    {1013, Frame, "", 192, 82, 78, 15},
    {247, Push, "Change Palette...", 192, 101, 78, 14},
};

// Fields and spins without sliders. Spin captions are compared although an up-down control does
// not display them, and two share "Generic1", so the caption does not identify a spin. Trailing
// spaces in labels such as "Level  " count as well.
const Expected kPalette[] = {
    {1, DefPush, "OK", 36, 60, 50, 14},
    {2, Push, "Cancel", 102, 60, 50, 14},
    {65535, Label, "Total level number : ", 5, 8, 78, 8},
    {1001, Field, "", 96, 6, 30, 13},
    {1002, Spin, "Generic1", 126, 6, 6, 14},
    {65535, Label, "Level  ", 6, 34, 27, 8},
    {1003, Field, "", 35, 32, 31, 13},
    {1004, Spin, "Generic1", 65, 33, 6, 14},
    {65535, Label, "Gray:", 71, 26, 23, 8},
    {1005, Field, "", 96, 24, 30, 13},
    {1009, Spin, "Generic3", 126, 24, 6, 14},
    {65535, Label, "R:", 137, 27, 13, 8},
    {1006, Field, "", 150, 24, 30, 13},
    {1010, Spin, "Generic4", 180, 24, 6, 14},
    {65535, Label, "G:", 77, 44, 13, 8},
    {1007, Field, "", 96, 42, 30, 13},
    {1011, Spin, "Generic5", 126, 42, 6, 14},
    {65535, Label, "B: ", 137, 44, 13, 8},
    {1008, Field, "", 150, 42, 30, 13},
    {1012, Spin, "Generic6", 180, 42, 6, 14},
};

// Carries the row count beside the pointer, because the array's length is lost once it is passed
// as a pointer.
struct TemplateCase {
    int id;
    const char *caption;
    int x, y, cx, cy;
    const Expected *controls;
    size_t count;
};

class DialogTemplate : public ::testing::TestWithParam<TemplateCase> {};

// Compares the header first and then the controls one by one in template order, so a control
// inserted in the middle makes the rows after it fail as well.
TEST_P(DialogTemplate, MatchesItsLayout) {
    const TemplateCase &c = GetParam();
    const Template t = LoadTemplate(c.id);
    // DS_SETFONT has to be among these bits for the font checks below to mean anything:
    // LoadTemplate leaves size 0 and an empty name without it.
    EXPECT_EQ(t.style, uint32_t(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                DS_SETFONT));
    EXPECT_EQ(t.exStyle, 0u);
    EXPECT_EQ(t.caption, c.caption);
    EXPECT_EQ(t.x, c.x);
    EXPECT_EQ(t.y, c.y);
    EXPECT_EQ(t.cx, c.cx);
    EXPECT_EQ(t.cy, c.cy);
    EXPECT_FALSE(t.hasMenu);
    EXPECT_FALSE(t.hasClass);
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.font, "MS Sans Serif");
    // Must stop the test on a mismatch, since the loop indexes the template's controls by the
    // table's count.
    ASSERT_EQ(t.controls.size(), c.count);
    for (size_t i = 0; i < c.count; ++i) {
        const Expected &e = c.controls[i];
        const Control &got = t.controls[i];
        std::string cls;
        uint32_t style;
        ClassAndStyle(e.kind, &cls, &style);
        // Numbered from 1, so the first row of a table is reported as control #1. The position
        // tells apart the many rows with id 65535.
        SCOPED_TRACE("control #" + std::to_string(i + 1) + " id " + std::to_string(e.id));
        EXPECT_EQ(got.id, e.id);
        // Window class names are case-insensitive; windres writes them upper-case.
        EXPECT_EQ(lstrcmpiA(got.cls.c_str(), cls.c_str()), 0) << got.cls << " vs " << cls;
        EXPECT_EQ(got.style, style);
        EXPECT_EQ(got.exStyle, 0u);
        EXPECT_EQ(got.text, e.text);
        EXPECT_EQ(got.x, e.x);
        EXPECT_EQ(got.y, e.y);
        EXPECT_EQ(got.cx, e.cx);
        EXPECT_EQ(got.cy, e.cy);
    }
}

// Dialog ids and control ids are separate number spaces: 200 is the texture dialog here and also
// the preview control inside it.
INSTANTIATE_TEST_SUITE_P(Resources, DialogTemplate,
                         ::testing::Values(TemplateCase{200, "Texture", 20, 20, 282, 239, kTexture,
                                                        std::size(kTexture)},
                                           TemplateCase{201, "Change Palette", 0, 0, 190, 77,
                                                        kPalette, std::size(kPalette)}));

// The dialog's parameter table names the template's own controls: every
// slider row's slider, field and spin exist, and each spin follows its field.
TEST(DialogTemplateRows, SpinFollowsItsField) {
    // Checks adjacency by position in the template, because the spin finds its field through that
    // order and not through an id.
    const Template t = LoadTemplate(200);
    for (size_t row = 0; row < q32::kSliderRows; ++row) {
        const q32::ParamInfo &p = q32::kParams[row];
        const q32::RowControls &ids = q32::kRowControls[row];
        // The control count serves as "not found" for all three indexes. A missing slider or label
        // then fails its adjacency check, and a missing field fails the assertion below.
        size_t field = t.controls.size(), slider = field, label = field;
        for (size_t i = 0; i < t.controls.size(); ++i) {
            if (t.controls[i].id == ids.edit)
                field = i;
            if (t.controls[i].id == ids.slider)
                slider = i;
            if (t.controls[i].text == p.label)
                label = i;
        }
        // Rules out both a missing field and a field that is the last control, either of which
        // would put the index field + 1 past the end.
        ASSERT_LT(field + 1, t.controls.size()) << p.name;
        EXPECT_EQ(t.controls[field + 1].id, ids.spin) << p.name;
        EXPECT_EQ(slider + 1, field) << p.name;
        EXPECT_EQ(label + 1, slider) << p.name;
    }
}

// ---- window helpers -----------------------------------------------------

struct CentreCase {
    int32_t screenW, screenH, winW, winH, left, top;
};

class CentredOriginTest : public ::testing::TestWithParam<CentreCase> {};

// The origin is half of screen size minus window size, and a window larger than the screen gets a
// negative origin, not one held at 0.
TEST_P(CentredOriginTest, HalvesTheSpareRoomTruncating) {
    const CentreCase &c = GetParam();
    const POINT p = q32::CentredOrigin(c.screenW, c.screenH, c.winW, c.winH);
    EXPECT_EQ(p.x, c.left);
    EXPECT_EQ(p.y, c.top);
}

// 1024 - 301 = 723 gives 361. The oversized cases fix the rounding towards zero: 1024 - 1025 = -1
// gives 0, and 1024 - 1027 = -3 gives -1, where rounding down would give -1 and -2.
INSTANTIATE_TEST_SUITE_P(WindowHelpers, CentredOriginTest,
                         ::testing::Values(CentreCase{1024, 768, 300, 200, 362, 284},
                                           CentreCase{1024, 768, 301, 201, 361, 283},
                                           CentreCase{1024, 768, 1100, 200, -38, 284},
                                           CentreCase{1024, 768, 1025, 769, 0, 0},
                                           CentreCase{1024, 768, 1027, 900, -1, -66}));

// A plain popup window of the given outer size, destroyed with the object.
struct Popup {
    HWND hwnd;
    // The default style leaves out WS_VISIBLE, so a test can tell whether the code under test
    // showed the window. The start at 5, 7 makes a move noticeable.
    Popup(int w, int h, DWORD style = WS_POPUP) {
        hwnd =
            CreateWindowExA(0, "STATIC", "", style, 5, 7, w, h, nullptr, nullptr, nullptr, nullptr);
    }
    ~Popup() { DestroyWindow(hwnd); }
};

TEST(WindowHelpers, CentreWindowMovesKeepsSizeAndShows) {
    Popup w(300, 200);
    ASSERT_NE(w.hwnd, nullptr);
    q32::CentreWindow(w.hwnd);
    RECT rc;
    GetWindowRect(w.hwnd, &rc);
    // Worked out from the current screen metrics, so the test holds at whatever resolution it
    // runs.
    const POINT p =
        q32::CentredOrigin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 300, 200);
    EXPECT_EQ(rc.left, p.x);
    EXPECT_EQ(rc.top, p.y);
    EXPECT_EQ(rc.right - rc.left, 300);
    EXPECT_EQ(rc.bottom - rc.top, 200);
    EXPECT_TRUE(IsWindowVisible(w.hwnd));
}

// The first check expects the arrow and so needs a process in which the wait cursor has not been
// turned on yet. The remembered cursor outlives a call, as the next test shows, so tests that turn
// it on have to run after this one.
TEST(WindowHelpers, WaitCursorComesAndGoes) {
    // The system's predefined cursors are shared: loading one again gives the same handle, so
    // handles can be compared and none has to be destroyed.
    HCURSOR arrow = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    HCURSOR wait = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT));
    HCURSOR cross = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_CROSS));
    SetCursor(cross);
    q32::SetWaitCursor(false); // no preceding on: the arrow
    EXPECT_EQ(GetCursor(), arrow);
    // The cross is neither the arrow nor the wait cursor, so getting it back shows a true restore
    // and not the fallback.
    SetCursor(cross);
    q32::SetWaitCursor(true);
    EXPECT_EQ(GetCursor(), wait);
    q32::SetWaitCursor(false);
    EXPECT_EQ(GetCursor(), cross);
}

// Turning the cursor off does not forget the remembered one. The I-beam set in between proves that
// the second off really sets the cross again and does not merely leave the cursor alone.
TEST(WindowHelpers, WaitCursorOffKeepsTheCursorOfTheLastOn) {
    HCURSOR cross = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_CROSS));
    HCURSOR ibeam = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_IBEAM));
    SetCursor(cross);
    q32::SetWaitCursor(true);
    q32::SetWaitCursor(false);
    SetCursor(ibeam);
    q32::SetWaitCursor(false); // a second off: still the cursor the last on replaced
    EXPECT_EQ(GetCursor(), cross);
}

// A parent with a field and its up-down, and a trackbar.
struct SpinPairWindows {
    HWND parent, field, spin, slider;
    SpinPairWindows() {
        parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
        // Created directly before the spin, because UDS_AUTOBUDDY takes the preceding control as
        // the partner. The slider comes last so that it cannot be picked instead.
        field = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 50, 20,
                                parent, HMENU(1), nullptr, nullptr);
        spin = CreateWindowExA(0, UPDOWN_CLASSA, "",
                               WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT |
                                   UDS_AUTOBUDDY | UDS_ARROWKEYS,
                               0, 0, 8, 8, parent, HMENU(2), nullptr, nullptr);
        slider = CreateWindowExA(0, TRACKBAR_CLASSA, "", WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS, 10,
                                 40, 100, 30, parent, HMENU(3), nullptr, nullptr);
    }
    // Destroying the parent destroys its three children too, so they need no calls of their own.
    ~SpinPairWindows() { DestroyWindow(parent); }
    std::string FieldText() const { return Text(parent, 1); }
};

// Page size 10 and tick spacing 26 differ on purpose, so swapped arguments would show up in the
// checks.
TEST(WindowHelpers, SetupSpinPairSetsBothControls) {
    SpinPairWindows w;
    q32::SetupSpinPair(w.slider, w.spin, 1, 256, 10, 26, 40);
    EXPECT_EQ(SendMessageA(w.slider, TBM_GETRANGEMIN, 0, 0), 1);
    EXPECT_EQ(SendMessageA(w.slider, TBM_GETRANGEMAX, 0, 0), 256);
    EXPECT_EQ(SendMessageA(w.slider, TBM_GETPAGESIZE, 0, 0), 10);
    EXPECT_EQ(SendMessageA(w.slider, TBM_GETPOS, 0, 0), 40);
    // Ticks every 26 from 1: 27, 53, … 235 between the ends.
    EXPECT_EQ(SendMessageA(w.slider, TBM_GETNUMTICS, 0, 0), 2 + 9);
    // The message returns the upper limit in the low word and the lower limit in the high word,
    // hence 256 first and 1 second.
    EXPECT_EQ(SendMessageA(w.spin, UDM_GETRANGE, 0, 0), MAKELONG(256, 1));
    // Only the low word holds the position; the high word reports an error.
    EXPECT_EQ(LOWORD(SendMessageA(w.spin, UDM_GETPOS, 0, 0)), 40);
    // The text is not set by the test: it reaches the field through the spin's UDS_SETBUDDYINT
    // style.
    EXPECT_EQ(w.FieldText(), "40");
}

// A start value outside the range ends up at the nearer limit in the field: 150 in 0..100 becomes
// 100, and 1 in 2..64 becomes 2.
TEST(WindowHelpers, SetupSpinPairLimitsThroughTheSpin) {
    SpinPairWindows w;
    q32::SetupSpinPair(w.slider, w.spin, 0, 100, 10, 10, 150);
    EXPECT_EQ(w.FieldText(), "100");
    q32::SetupSpinPair(nullptr, w.spin, 2, 64, 10, 10, 1);
    EXPECT_EQ(w.FieldText(), "2");
}

// Either handle may be null, and that side is then left out. The still empty field shows the spin
// was not set in the first call, and the slider's 50 and 20 survive the second.
TEST(WindowHelpers, SetupSpinPairTouchesOnlyTheGivenControl) {
    SpinPairWindows w;
    q32::SetupSpinPair(w.slider, nullptr, 0, 50, 5, 5, 20);
    EXPECT_EQ(SendMessageA(w.slider, TBM_GETPOS, 0, 0), 20);
    EXPECT_EQ(w.FieldText(), "");
    q32::SetupSpinPair(nullptr, w.spin, 0, 255, 32, 32, 77);
    EXPECT_EQ(w.FieldText(), "77");
    EXPECT_EQ(SendMessageA(w.slider, TBM_GETRANGEMAX, 0, 0), 50);
    EXPECT_EQ(SendMessageA(w.slider, TBM_GETPOS, 0, 0), 20);
}

struct FieldCase {
    const char *text;
    bool ok;
    uint32_t value;
};

class ReadUnsignedFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ReadUnsignedFieldTest, TakesPlainDecimalNumbersOnly) {
    SpinPairWindows w;
    SetWindowTextA(w.field, GetParam().text);
    // A value no case expects, so the last check can prove that a refused text leaves the caller's
    // variable as it was.
    uint32_t v = 12345;
    EXPECT_EQ(q32::ReadUnsignedField(w.parent, 1, &v), GetParam().ok);
    EXPECT_EQ(v, GetParam().ok ? GetParam().value : 12345u);
}

// Blanks around the number and leading zeros are accepted, but a blank inside or a sign is not,
// not even '+'. The largest 32-bit value passes, and one more is refused where wrapping would have
// given 0.
INSTANTIATE_TEST_SUITE_P(WindowHelpers, ReadUnsignedFieldTest,
                         ::testing::Values(FieldCase{"12", true, 12}, FieldCase{"0", true, 0},
                                           FieldCase{" 7 ", true, 7}, FieldCase{"007", true, 7},
                                           FieldCase{"4294967295", true, 4294967295u},
                                           FieldCase{"12a", false, 0}, FieldCase{"", false, 0},
                                           FieldCase{"-3", false, 0}, FieldCase{"+3", false, 0},
                                           FieldCase{"1 2", false, 0},
                                           FieldCase{"4294967296", false, 0}));

// ---- palette strip ------------------------------------------------------

struct StripCase {
    int32_t column, width, entry;
};

class StripEntryTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripEntryTest, ScalesColumnsToTheTable) {
    EXPECT_EQ(q32::StripEntry(GetParam().column, GetParam().width), GetParam().entry);
}

// The cases fit column * 256 / width rounded down. At width 512 two columns share an entry; at
// width 128 every second entry is skipped and the last column gets 254, not 255. For column 116 of
// 117, 29696 / 117 gives 253.
INSTANTIATE_TEST_SUITE_P(PaletteStrip, StripEntryTest,
                         ::testing::Values(StripCase{0, 1, 0}, StripCase{255, 256, 255},
                                           StripCase{1, 512, 0}, StripCase{2, 512, 1},
                                           StripCase{511, 512, 255}, StripCase{1, 128, 2},
                                           StripCase{127, 128, 254}, StripCase{116, 117, 253}));

// Reads a whole image back as packed rows of w * u bytes. The size must be asked for first, since
// it determines how large the buffer has to be.
std::vector<uint8_t> Pixels(BufferHandle image) {
    int32_t w = 0, h = 0, u = 0;
    buf32GetWHU(image, &w, &h, &u);
    std::vector<uint8_t> px(size_t(w) * h * u);
    buf32GetMem(image, 0, 0, w, h, px.data());
    return px;
}

class BuildPaletteStripTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(BuildPaletteStripTest, EveryRowIsTheTableAtTheColumnsEntries) {
    const int32_t width = GetParam(), height = 3;
    Record rec(0, 1);
    // Runs the colour case and hue 360, which gives a grey ramp, through the same comparison with
    // the table.
    for (int32_t hue : {40, 360}) {
        std::vector<uint8_t> table = Table();
        q32Get256ColorTable(rec->colorCount, rec->colors, hue, 0, table.data());
        // Must start at 0, because BuildPaletteStrip releases whatever image it finds in the slot.
        BufferHandle img = 0;
        ASSERT_EQ(q32::BuildPaletteStrip(&img, width, height, rec->colorCount, hue, rec->colors),
                  1);
        int32_t w = 0, h = 0, u = 0;
        buf32GetWHU(img, &w, &h, &u);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_EQ(u, 3);
        const std::vector<uint8_t> px = Pixels(img);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // The entry comes from StripEntry itself, so this test covers the colours and the
                // row layout, while the scaling is pinned down by StripEntryTest.
                const int e = q32::StripEntry(x, width);
                ASSERT_EQ(0, std::memcmp(&px[(size_t(y) * width + x) * 3], &table[3 * e], 3))
                    << "hue " << hue << " column " << x << " row " << y;
            }
        buf32Free(img);
    }
}

// One column, narrower than the table with and without an even division, equal to it, and wider.
INSTANTIATE_TEST_SUITE_P(PaletteStrip, BuildPaletteStripTest,
                         ::testing::Values(1, 117, 128, 256, 512));

TEST(PaletteStrip, GreyRampAtHue360) {
    Record rec(0, 1);
    BufferHandle img = 0;
    ASSERT_EQ(q32::BuildPaletteStrip(&img, 256, 1, rec->colorCount, 360, rec->colors), 1);
    const std::vector<uint8_t> px = Pixels(img);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(px[3 * i], px[3 * i + 1]) << i;
        EXPECT_EQ(px[3 * i], px[3 * i + 2]) << i;
    }
    // Equal channels alone would also pass for a strip of one flat grey; this demands that it runs
    // from darker to lighter.
    EXPECT_LT(px[0], px[3 * 255]);
    buf32Free(img);
}

TEST(PaletteStrip, ReleasesTheImageFoundInTheSlot) {
    Record rec(0, 1);
    BufferHandle img = 0;
    ASSERT_EQ(buf32Alloc(&img, 24, 5, 5, 0, 0), 1);
    const BufferHandle old = img;
    // Counted while the old image still exists: the call frees one and makes one, so the total has
    // to stay the same.
    const int32_t live = buf32LiveCount();
    ASSERT_EQ(q32::BuildPaletteStrip(&img, 10, 2, rec->colorCount, 40, rec->colors), 1);
    EXPECT_NE(img, old);
    EXPECT_EQ(buf32LiveCount(), live);
    EXPECT_EQ(buf32GetWHU(old, nullptr, nullptr, nullptr), 0);
    // A size the host cannot make: no image is left behind.
    EXPECT_EQ(q32::BuildPaletteStrip(&img, 0, 2, rec->colorCount, 40, rec->colors), 0);
    EXPECT_EQ(img, 0u);
    // One fewer than before, because the previous strip is released even when the new one cannot
    // be made. That is why the test has nothing left to free.
    EXPECT_EQ(buf32LiveCount(), live - 1);
}

// A 24-bit DIB section in a memory DC, filled with one colour.
struct Canvas {
    HDC dc;
    HBITMAP bmp;
    // The bitmap the DC came with, put back before ours is deleted.
    HGDIOBJ old;
    uint8_t *bits = nullptr;
    int w, h;
    Canvas(int w_, int h_) : w(w_), h(h_) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        // A negative height makes the rows run from top to bottom, so At can find row y at y * w
        // without flipping it.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        // With 32 bits a pixel a row is exactly w * 4 bytes and never needs padding.
        bi.bmiHeader.biBitCount = 32;
        void *p = nullptr;
        bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        // This memory belongs to the bitmap and goes with it, so it is not freed separately.
        bits = static_cast<uint8_t *>(p);
        old = SelectObject(dc, bmp);
        // A recognisable background: a pixel that no longer reads 0x11 in all channels has been
        // drawn on.
        std::memset(bits, 0x11, size_t(w) * h * 4);
    }
    ~Canvas() {
        // The order matters: a bitmap cannot be deleted properly while it is still selected into a
        // DC.
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    // Red, green, blue of a pixel.
    std::vector<uint8_t> At(int x, int y) {
        // GDI may hold drawing calls back in a batch, and reading the bits directly would then see
        // old pixels.
        GdiFlush();
        const uint8_t *p = bits + (size_t(y) * w + x) * 4;
        // The bitmap stores blue first, so the bytes are turned round to match the red, green,
        // blue order of the images.
        return {p[2], p[1], p[0]};
    }
};

TEST(PaletteStrip, PaintImageInRectShowsThePixelsInTheRectangleOnly) {
    Record rec(0, 1);
    BufferHandle img = 0;
    ASSERT_EQ(q32::BuildPaletteStrip(&img, 40, 6, rec->colorCount, 40, rec->colors), 1);
    const std::vector<uint8_t> px = Pixels(img);
    Canvas c(60, 20);
    // Exactly 40 by 6, the size of the strip, so pixels map one to one and no scaling enters the
    // comparison.
    const RECT rc = {7, 5, 47, 11};
    ASSERT_EQ(q32::PaintImageInRect(c.dc, img, rc), 1);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            // Left and top belong to the rectangle, right and bottom do not. The loop covers the
            // whole canvas in order to catch drawing that spills over an edge.
            const bool inside = x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
            const std::vector<uint8_t> want =
                inside ? std::vector<uint8_t>(&px[(size_t(y - rc.top) * 40 + x - rc.left) * 3],
                                              &px[(size_t(y - rc.top) * 40 + x - rc.left) * 3] + 3)
                       : std::vector<uint8_t>{0x11, 0x11, 0x11};
            ASSERT_EQ(c.At(x, y), want) << x << "," << y;
        }
    buf32Free(img);
    // No image, or an empty rectangle: nothing is drawn.
    EXPECT_EQ(q32::PaintImageInRect(c.dc, 0, rc), 0);
    EXPECT_EQ(q32::PaintImageInRect(c.dc, img, RECT{5, 5, 5, 9}), 0);
    // Canvas pixel 10, 6 is column 3, row 1 of the strip. Bytes 9 to 11 are column 3 of row 0,
    // which serve as well because all rows of a strip are alike.
    EXPECT_EQ(c.At(10, 6), (std::vector<uint8_t>{px[9], px[10], px[11]}));
}

// ---- preview ------------------------------------------------------------

struct FitCase {
    int32_t areaW, areaH, imageW, imageH, w, h;
};

class FitSizeTest : public ::testing::TestWithParam<FitCase> {};

// The tighter side decides the scale: 128 by 64 in a 100 by 80 area is held by the width and gives
// 100 by 50, while 64 by 128 in 80 by 100 is held by the height and gives 50 by 100. A zero or
// negative size on either side gives 0 by 0.
TEST_P(FitSizeTest, KeepsProportionsWithinTheArea) {
    const FitCase &c = GetParam();
    const q32::Size s = q32::FitSize(c.areaW, c.areaH, c.imageW, c.imageH);
    EXPECT_EQ(s.width, c.w);
    EXPECT_EQ(s.height, c.h);
}

INSTANTIATE_TEST_SUITE_P(
    Preview, FitSizeTest,
    ::testing::Values(FitCase{100, 80, 64, 64, 64, 64}, FitCase{50, 40, 64, 64, 40, 40},
                      FitCase{70, 60, 64, 64, 60, 60}, FitCase{100, 80, 128, 64, 100, 50},
                      FitCase{100, 80, 64, 32, 64, 32}, FitCase{4, 100, 3, 2, 4, 2},
                      FitCase{30, 80, 64, 64, 30, 30}, FitCase{80, 100, 64, 128, 50, 100},
                      FitCase{30, 100, 64, 128, 30, 60}, FitCase{0, 80, 64, 64, 0, 0},
                      FitCase{100, 80, 0, 64, 0, 0}, FitCase{100, 80, 64, -1, 0, 0}));

// A Q32IIO_CLASS control in a popup.
struct PreviewControl {
    HWND parent, control;
    PreviewControl(int w = 90, int h = 80) {
        parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr,
                                 nullptr, nullptr);
        // Uses id 200, as the texture dialog does for its preview control.
        control = CreateWindowExA(0, Q32IIO_CLASS_NAME, "1", WS_CHILD | WS_VISIBLE, 10, 10, w, h,
                                  parent, HMENU(200), nullptr, nullptr);
    }
    ~PreviewControl() { DestroyWindow(parent); }
};

// Asks twice: the first call with no buffer only reports the byte count, the second fills a buffer
// of that size. A count of 0 or less gives an empty vector.
std::vector<uint8_t> Shown(HWND control, int32_t *w, int32_t *h) {
    const int32_t bytes = q32IIOGetShownImage(control, w, h, nullptr, 0);
    std::vector<uint8_t> px(size_t(bytes > 0 ? bytes : 0));
    if (bytes > 0)
        q32IIOGetShownImage(control, w, h, px.data(), bytes);
    return px;
}

TEST(Preview, FitPreviewSizeUsesTheControlsArea) {
    PreviewControl pc(90, 50);
    ASSERT_NE(pc.control, nullptr);
    int32_t a = 0, b = 0;
    ASSERT_EQ(q32IIOGetWH(pc.control, 1, 1, 1, &a, &b, 784), 1);
    // Needed for the test to mean anything: the control's area must be lower than the 64-pixel
    // image, so that the height forces the scaling and both sides become b.
    ASSERT_LT(b, 64);
    const q32::Size s = q32::FitPreviewSize(pc.control, 64, 64);
    EXPECT_EQ(s.width, b);
    EXPECT_EQ(s.height, b);
    // Not a preview control: no area.
    const q32::Size none = q32::FitPreviewSize(pc.parent, 64, 64);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
}

TEST(Preview, CreatePreviewBindsABlankItem) {
    PreviewControl pc;
    BufferHandle slot = 0;
    // The slot starts with a live image to show that CreatePreview releases it before putting the
    // new one there.
    ASSERT_EQ(buf32Alloc(&slot, 24, 3, 3, 0, 0), 1);
    const BufferHandle old = slot;
    IIOHandle obj = 0;
    // Counts are compared with this starting value and not with fixed numbers, so objects alive
    // before the test do not disturb it.
    const int32_t objects = q32IIOLiveCount();
    ASSERT_EQ(q32::CreatePreview(pc.control, 20, 10, &slot, &obj), 1);
    EXPECT_NE(obj, 0u);
    EXPECT_NE(slot, old);
    EXPECT_EQ(buf32GetWHU(old, nullptr, nullptr, nullptr), 0) << "old image released";
    int32_t w = 0, h = 0;
    EXPECT_EQ(buf32GetWHU(slot, &w, &h, nullptr), 1);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 10);
    EXPECT_EQ(q32IIOLiveCount(), objects + 1);
    const std::vector<uint8_t> px = Shown(pc.control, &w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 10);
    // Blank means black: 600 zero bytes for 20 by 10 pixels of three bytes.
    EXPECT_EQ(px, std::vector<uint8_t>(20 * 10 * 3, 0));
    IIOSettings settings = {};
    ASSERT_EQ(q32IIOAction(obj, Q32IIO_GET_SETTINGS, 0, &settings), 1);
    // Words the preview sets; the others keep what the object delivered.
    const std::pair<int, int32_t> words[] = {{0, 1},  {1, 1},  {2, 1},   {8, 784}, {9, 0},
                                             {10, 1}, {12, 0}, {15, 20}, {16, 10}};
    for (const auto &w : words)
        EXPECT_EQ(settings.word[w.first], w.second) << "settings word " << w.first;
    IIOItem item;
    // Filled with a pattern so that a field the call does not write stands out and cannot pass as
    // zero.
    std::memset(&item, 0x5A, sizeof item);
    ASSERT_EQ(q32IIAction(obj, Q32II_GET, 0, &item), 0);
    EXPECT_EQ(item.text[0], 0);
    EXPECT_EQ(item.kind, 1);
    // The item holds the very handle in the slot, not a copy, so from here on the image is the
    // object's to release.
    EXPECT_EQ(item.image, slot);
    EXPECT_EQ(item.word67, 0);
    EXPECT_EQ(item.word68, 0);
    // The object took the blank image over: it goes with the object.
    const int32_t images = buf32LiveCount();
    EXPECT_EQ(q32DestroyIIO(obj), 1);
    EXPECT_EQ(q32IIOLiveCount(), objects);
    EXPECT_EQ(buf32GetWHU(slot, nullptr, nullptr, nullptr), 0) << "blank image released";
    EXPECT_EQ(buf32LiveCount(), images - 1);
}

TEST(Preview, CreatePreviewFailureLeavesNothing) {
    PreviewControl pc;
    BufferHandle slot = 0;
    // Starts at a nonzero value, so the check for 0 proves that a failed call clears the handle
    // and does not just leave it untouched.
    IIOHandle obj = 77;
    const int32_t images = buf32LiveCount(), objects = q32IIOLiveCount();
    EXPECT_EQ(q32::CreatePreview(pc.control, -1, 10, &slot, &obj), 0);
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(obj, 0u);
    EXPECT_EQ(buf32LiveCount(), images);
    EXPECT_EQ(q32IIOLiveCount(), objects);
}

TEST(Preview, ShowPreviewImageCopiesTheImage) {
    PreviewControl pc;
    BufferHandle blank = 0;
    IIOHandle obj = 0;
    ASSERT_EQ(q32::CreatePreview(pc.control, 4, 2, &blank, &obj), 1);
    // The 24 bytes all differ, so a swapped channel, column or row would show. The last is 23 * 11
    // + 3 = 256, which wraps to 0.
    std::vector<uint8_t> pattern(4 * 2 * 3);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = uint8_t(i * 11 + 3);
    BufferHandle img = 0;
    ASSERT_EQ(buf32Alloc(&img, 24, 4, 2, 0, 0), 1);
    buf32MergeMem(img, 0, 0, pattern.data(), 4, 2);
    const int32_t shows = q32IIOShowCount(pc.control);
    EXPECT_EQ(q32::ShowPreviewImage(obj, 0, img), 1);
    buf32Free(img); // the control keeps its own copy
    int32_t w = 0, h = 0;
    EXPECT_EQ(Shown(pc.control, &w, &h), pattern);
    EXPECT_EQ(q32IIOShowCount(pc.control), shows + 1);
    // No such item, or no such object: 0, the image stays.
    EXPECT_EQ(q32::ShowPreviewImage(obj, 5, blank), 0);
    EXPECT_EQ(q32::ShowPreviewImage(obj + 1000, 0, blank), 0);
    // Neither failed call may disturb what the control shows, so the earlier pattern must still be
    // there.
    EXPECT_EQ(Shown(pc.control, &w, &h), pattern);
    // The blank image still belongs to the object after another image has been shown, so the test
    // frees only its own image and leaves this one to the object.
    q32DestroyIIO(obj);
    EXPECT_EQ(buf32GetWHU(blank, nullptr, nullptr, nullptr), 0) << "released with the object";
}

} // namespace
