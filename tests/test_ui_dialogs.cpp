// The options dialog and the palette editor, driven like a user: typing,
// dragging, spinning, clicking and timer ticks, inside their modal loops.
#include "api/dialog.h"
#include "q32hostext.h"
#include "q32params.h"
#include "render_support.h"
#include "resource.h"
#include "ui/dialogs.h"
#include "ui/row_controls.h"
#include "ui_driver.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace q32test;

namespace {

// Gives the dialog's working record itself, not a copy. With no dialog open it records a failure
// and returns a zeroed record, so callers can read fields without testing for null.
const TextureData &Working() {
    static const TextureData none = {};
    const TextureData *w = q32::OptionsDialogWorkingRecord();
    EXPECT_NE(w, nullptr);
    return w ? *w : none;
}

HWND PreviewOf(HWND dlg) {
    return GetDlgItem(dlg, IDC_TX_PREVIEW);
}
// Tests read this count before and after a step; the difference tells how many times the step
// showed a new image in the preview.
int32_t Shows(HWND dlg) {
    return q32IIOShowCount(PreviewOf(dlg));
}

// Runs the options dialog on the record (or none) with the script.
INT_PTR RunOptions(TextureData *record, std::function<void(HWND)> script) {
    // The script must be in place before the dialog opens: the call below returns only when the
    // dialog has closed, and it is the script that closes it.
    ScriptGuard guard("Texture", std::move(script));
    const INT_PTR r = q32::OpenOptionsDialog(nullptr, record);
    EXPECT_TRUE(guard.ran());
    EXPECT_EQ(q32::OptionsDialogWorkingRecord(), nullptr) << "working record kept after closing";
    return r;
}

// Starts the editor straight from its template, with the record as the dialog parameter. The
// result is 1 after OK and 2 after Cancel, as for the options dialog.
INT_PTR RunPalette(TextureData *record, std::function<void(HWND)> script) {
    ScriptGuard guard("Change Palette", std::move(script));
    const INT_PTR r = DialogBoxParamA(Library(), MAKEINTRESOURCEA(IDD_PALETTE), nullptr,
                                      q32::ChangePaletteDialog, LPARAM(record));
    EXPECT_TRUE(guard.ran());
    return r;
}

// Working record's field of a parameter row.
int32_t WorkingField(size_t row) {
    return Working().*q32::kParams[row].field;
}

// Finds a parameter's index by name; the same index serves kParams and kRowControls. An unknown
// name is recorded as a failure and yields row 0, so the caller still gets an index it can use.
size_t Row(const char *name) {
    for (size_t i = 0; i < q32::kParamCount; ++i)
        if (std::strcmp(q32::kParams[i].name, name) == 0)
            return i;
    ADD_FAILURE() << name;
    return 0;
}

std::vector<uint8_t> ShownPixels(HWND control, int32_t *w, int32_t *h) {
    // Called first without a buffer to learn the size and the number of bytes, then again to fill
    // a buffer of that size. A result of zero or less gives an empty vector.
    const int32_t bytes = q32IIOGetShownImage(control, w, h, nullptr, 0);
    std::vector<uint8_t> px(size_t(bytes > 0 ? bytes : 0));
    if (bytes > 0)
        q32IIOGetShownImage(control, w, h, px.data(), bytes);
    return px;
}

std::vector<uint8_t> Render(const TextureData &td, int32_t w, int32_t h) {
    // The request takes a record that is not const, so a copy is passed. Its colors pointer still
    // refers to the caller's keys.
    TextureData copy = td;
    BufferHandle img = 0;
    EXPECT_EQ(q32GenerateTexture(Request(&copy, &img, w, h)), 1);
    // Three bytes for each pixel. The image is a library object that the caller must free; tests
    // that compare buf32LiveCount would see one left over.
    std::vector<uint8_t> px(size_t(w) * h * 3);
    buf32GetMem(img, 0, 0, w, h, px.data());
    buf32Free(img);
    return px;
}

// ---- options dialog: opening, OK and Cancel -----------------------------

TEST(OptionsDialog, OpensWithTheRecordsValues) {
    // Record(0, 1) holds the default record, on which the numbers in these tests rest: 26 keys,
    // emboss noise, xSize 1, hue 40, maxRandom 40, backImage 9.
    Record rec(0, 1);
    rec->xSize = 12;
    rec->hue = 200;
    rec->noiseType = 1;
    rec->betterQuality = 0;
    const INT_PTR r = RunOptions(rec.td, [](HWND d) {
        EXPECT_EQ(Text(d, IDC_TX_XSIZE_EDIT), "12");
        EXPECT_EQ(SliderPos(d, IDC_TX_XSIZE_SLIDER), 12);
        EXPECT_EQ(Text(d, IDC_TX_HUE_EDIT), "200");
        EXPECT_EQ(Text(d, IDC_TX_MAXRANDOM_EDIT), "40");
        EXPECT_EQ(SendDlgItemMessageA(d, IDC_TX_MAXRANDOM_SLIDER, TBM_GETRANGEMIN, 0, 0), 1);
        EXPECT_EQ(SendDlgItemMessageA(d, IDC_TX_MAXRANDOM_SLIDER, TBM_GETRANGEMAX, 0, 0), 256);
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_TX_DIFF_NOISE), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_TX_NOISE), BST_UNCHECKED);
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_TX_BACKGROUND), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_TX_BETTER_QUALITY), BST_UNCHECKED);
        // KillTimer succeeds only for a timer that exists, so this shows that the dialog started
        // one.
        EXPECT_TRUE(KillTimer(d, q32::kApplyTimer)) << "apply timer running";
        EXPECT_EQ(Working().xSize, 12);
        EXPECT_NE(&Working(), nullptr);
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(r, 2);
}

// How the dialog ends.
enum class End { Ok, Enter, Cancel, CloseBox, Escape };

struct EndCase {
    const char *name;
    std::function<void(HWND)> act; // the user's last actions before ending
    bool tick;                     // a tick after them, before ending
    End end;
    INT_PTR result;
    // A pointer to member, so that one test body can check whichever field the case changes.
    int32_t TextureData::*field;
    int32_t value;                    // the caller's field afterwards
    const char *screenshot = nullptr; // taken before the end
};

void PrintTo(const EndCase &c, std::ostream *os) {
    *os << c.name;
}

class OptionsDialogEnd : public ::testing::TestWithParam<EndCase> {};

// OK and Enter apply the current values and the buttons, as a tick would,
// whether or not a tick has come since; the other ends write nothing back.
TEST_P(OptionsDialogEnd, OnlyOkWritesTheCurrentValues) {
    const EndCase &c = GetParam();
    Record rec(0, 1);
    // Kept to compare afterwards: OK must leave the caller with the key array it already has, not
    // swap in another one.
    ColorEntry *keys = rec->colors;
    const INT_PTR r = RunOptions(rec.td, [&c](HWND d) {
        // Stops the dialog's own timer, so that values are applied only by an explicit Tick.
        // Otherwise a real tick could come in between, and a case meant to end without one would
        // no longer test that.
        KillTimer(d, q32::kApplyTimer);
        c.act(d);
        if (c.tick)
            Tick(d);
        if (c.screenshot) {
            EXPECT_TRUE(SaveScreenshot(d, c.screenshot));
        }
        switch (c.end) {
        case End::Ok: Click(d, IDOK); break;
        case End::Cancel: Click(d, IDCANCEL); break;
        case End::CloseBox: SendMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0); break;
        case End::Enter:
        case End::Escape: // keys reach the dialog through its message loop
            // A posted key goes to the window with the focus. The dialog turns Enter and Escape
            // into OK and Cancel only for messages meant for it or its controls, so the focus is
            // put on a field when it lies elsewhere.
            if (!GetFocus() || GetParent(GetFocus()) != d)
                SetFocus(GetDlgItem(d, IDC_TX_XSIZE_EDIT));
            PostKey(c.end == End::Enter ? VK_RETURN : VK_ESCAPE);
            break;
        }
    });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(rec.td->*c.field, c.value);
    EXPECT_EQ(rec->colorCount, 26);
    EXPECT_EQ(rec->colors, keys) << "keys overwritten in place";
}

void TypeXSize12(HWND d) {
    Type(d, IDC_TX_XSIZE_EDIT, "12");
}
// Enters the digits one at a time, so the field passes through 2 before it reads 20; Type sets the
// whole text at once.
void KeysXSize20(HWND d) {
    TypeKeys(d, IDC_TX_XSIZE_EDIT, "20");
}

// The record starts with xSize 1, which is why refused texts and cancelled edits expect 1. The
// keystrokes 1, 0, 1 pass through 1 and 10 and end at 101, above the limit of 100, so 10 stays.
// Spinning by -3 takes maxRandom from 40 to 37.
INSTANTIATE_TEST_SUITE_P(
    OptionsDialog, OptionsDialogEnd,
    ::testing::Values(
        EndCase{"OkAfterTick", TypeXSize12, true, End::Ok, 1, &TextureData::xSize, 12},
        EndCase{"OkBeforeTick", TypeXSize12, false, End::Ok, 1, &TextureData::xSize, 12},
        EndCase{"Cancel", TypeXSize12, true, End::Cancel, 2, &TextureData::xSize, 1},
        EndCase{"CloseBox", TypeXSize12, true, End::CloseBox, 2, &TextureData::xSize, 1},
        EndCase{"Escape", TypeXSize12, true, End::Escape, 2, &TextureData::xSize, 1},
        EndCase{"KeysThenEnter", KeysXSize20, false, End::Enter, 1, &TextureData::xSize, 20,
                "ok_typed_value.png"},
        EndCase{"KeysThenCancel", KeysXSize20, false, End::Cancel, 2, &TextureData::xSize, 1},
        // Whole texts at once (pasted): OK parses them as the field's change
        // handling does and ignores what it ignores.
        EndCase{"IgnoredTextThenEnter", [](HWND d) { Type(d, IDC_TX_XSIZE_EDIT, "2x"); }, false,
                End::Enter, 1, &TextureData::xSize, 1},
        EndCase{"OutOfRangeThenEnter", [](HWND d) { Type(d, IDC_TX_XSIZE_EDIT, "101"); }, false,
                End::Enter, 1, &TextureData::xSize, 1},
        EndCase{"ValidThenIgnoredText",
                [](HWND d) {
                    Type(d, IDC_TX_HUE_EDIT, "360");
                    Type(d, IDC_TX_HUE_EDIT, "361");
                },
                false, End::Ok, 1, &TextureData::hue, 360},
        // Keystrokes: each number on the way is taken, the last one in range stays.
        EndCase{"KeysBeyondTheRangeThenEnter",
                [](HWND d) { TypeKeys(d, IDC_TX_XSIZE_EDIT, "101"); }, false, End::Enter, 1,
                &TextureData::xSize, 10},
        EndCase{"SpinThenOk", [](HWND d) { Spin(d, IDC_TX_MAXRANDOM_SPIN, -3); }, false, End::Ok, 1,
                &TextureData::maxRandom, 37},
        // A thumb in mid-drag is not current: OK keeps the value before it.
        EndCase{"DragWithoutEndThenOk",
                [](HWND d) { Drag(d, IDC_TX_AMPLITUDE_SLIDER, 70, TB_THUMBTRACK); }, false, End::Ok,
                1, &TextureData::amplitude, 0},
        EndCase{"DragEndedThenOk",
                [](HWND d) {
                    // The same drag as in the case before, but with the end notification, which is
                    // what makes 70 the current value.
                    Drag(d, IDC_TX_AMPLITUDE_SLIDER, 70, TB_THUMBTRACK);
                    Drag(d, IDC_TX_AMPLITUDE_SLIDER, 70, TB_ENDTRACK);
                },
                false, End::Ok, 1, &TextureData::amplitude, 70},
        // The pattern box unticked at a tick and ticked again: backImage stays
        // 0 until a value is entered, whatever its field still shows.
        EndCase{"BackgroundOffTickOnThenOk",
                [](HWND d) {
                    Click(d, IDC_TX_BACKGROUND); // third state
                    Click(d, IDC_TX_BACKGROUND); // unticked
                    // The tick while unticked is what clears the value. Boxes are read only at a
                    // tick or at OK, so without it the unticked state would pass unseen.
                    Tick(d);
                    Click(d, IDC_TX_BACKGROUND); // ticked
                },
                false, End::Ok, 1, &TextureData::backImage, 0},
        EndCase{"BackgroundOffTickOnTypedThenOk",
                [](HWND d) {
                    Click(d, IDC_TX_BACKGROUND);
                    Click(d, IDC_TX_BACKGROUND);
                    Tick(d);
                    Click(d, IDC_TX_BACKGROUND);
                    Type(d, IDC_TX_BACKIMAGE_EDIT, "4");
                },
                false, End::Ok, 1, &TextureData::backImage, 4},
        EndCase{"RadioThenEnter", [](HWND d) { Click(d, IDC_TX_TURBULENCE); }, false, End::Enter, 1,
                &TextureData::noiseType, Q32_NOISE_TURBULENCE},
        EndCase{"BackgroundOffThenOk",
                [](HWND d) {
                    // No tick follows, so OK itself must read the box to store 0.
                    Click(d, IDC_TX_BACKGROUND); // third state
                    Click(d, IDC_TX_BACKGROUND); // unticked
                },
                false, End::Ok, 1, &TextureData::backImage, 0},
        EndCase{"BetterQualityOffThenEnter", [](HWND d) { Click(d, IDC_TX_BETTER_QUALITY); }, false,
                End::Enter, 1, &TextureData::betterQuality, 0}),
    [](const ::testing::TestParamInfo<EndCase> &i) { return std::string(i.param.name); });

TEST(OptionsDialog, WithoutARecordEditsTheDefaults) {
    const int32_t images = buf32LiveCount();
    const INT_PTR r = RunOptions(nullptr, [](HWND d) {
        const TextureData &w = Working();
        EXPECT_EQ(w.colorCount, 26);
        EXPECT_EQ(w.backImage, 9);
        EXPECT_EQ(w.maxRandom, 40);
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_TX_EMBOSS), BST_CHECKED);
        Type(d, IDC_TX_HUE_EDIT, "100");
        Tick(d);
        EXPECT_EQ(Working().hue, 100);
        Click(d, IDOK);
    });
    EXPECT_EQ(r, 1);
    // No image is left behind, the preview's blank one neither.
    EXPECT_EQ(buf32LiveCount(), images);
}

TEST(OptionsDialog, UnmakeableWorkingRecordEndsWithCancel) {
    // Keys the library refuses to copy: a negative count, or fewer keys in
    // the block than the count says.  The box says so, not that memory ran
    // out.
    for (const int32_t bad : {-1, 27, 1000}) {
        SCOPED_TRACE(bad);
        Record rec(0, 1);
        // Kept so that the real count can be put back: rec should match its 26 keys again before
        // it is destroyed.
        const int32_t count = rec->colorCount;
        rec->colorCount = bad;
        ScriptGuard box("Error message", [](HWND b) {
            // 0xFFFF is the control number of the text in a Windows message box.
            EXPECT_EQ(Text(b, 0xFFFF), "The record's colour keys are invalid");
            SendMessageA(b, WM_COMMAND, IDOK, 0);
        });
        // The error box is modal, so this call returns only after the script has dismissed it; the
        // result is 2, as for Cancel.
        EXPECT_EQ(q32::OpenOptionsDialog(nullptr, rec.td), 2);
        EXPECT_TRUE(box.ran());
        EXPECT_EQ(q32::OptionsDialogWorkingRecord(), nullptr);
        rec->colorCount = count;
        EXPECT_EQ(rec->xSize, 1);
    }
}

// ---- options dialog: values outside the dialog's ranges ------------------

struct LimitCase {
    const char *field;
    int32_t value, limited;
};

class OptionsDialogLimits : public ::testing::TestWithParam<LimitCase> {};

// The controls show the limited value from the start, while the working record keeps the odd one
// until the tick reads the controls. That makes a difference, so the first tick renders once
// without any input.
TEST_P(OptionsDialogLimits, OpenLimitedAndTheFirstTickAppliesThem) {
    const LimitCase &c = GetParam();
    const size_t row = Row(c.field);
    const q32::RowControls &ids = q32::kRowControls[row];
    Record rec(0, 1);
    rec.td->*ids.field = c.value;
    RunOptions(rec.td, [&](HWND d) {
        KillTimer(d, q32::kApplyTimer);
        EXPECT_EQ(Text(d, ids.edit), std::to_string(c.limited));
        EXPECT_EQ(SliderPos(d, ids.slider), c.limited);
        EXPECT_EQ(WorkingField(row), c.value) << "not applied before the tick";
        const int32_t shows = Shows(d);
        Tick(d);
        EXPECT_EQ(WorkingField(row), c.limited);
        EXPECT_EQ(Shows(d), shows + 1) << "rendered again";
        Click(d, IDOK);
    });
    EXPECT_EQ(rec.td->*ids.field, c.limited);
}

// Values above the range open at its top and those below at its bottom: xSize 150 gives 100, and
// maxRandom 0 gives 1, since its range begins at 1.
INSTANTIATE_TEST_SUITE_P(
    OptionsDialog, OptionsDialogLimits,
    ::testing::Values(LimitCase{"xSize", 150, 100}, LimitCase{"maxRandom", 0, 1},
                      LimitCase{"maxRandom", 1000, 256}, LimitCase{"hue", 400, 360},
                      LimitCase{"amplitude", -7, 0}, LimitCase{"backImage", 300, 256}));

TEST(OptionsDialog, ButtonValuesOutsideTheirRange) {
    Record rec(0, 1);
    rec->noiseType = 7;
    rec->betterQuality = 5;
    RunOptions(rec.td, [](HWND d) {
        KillTimer(d, q32::kApplyTimer);
        // Relies on the radio buttons having consecutive control numbers from IDC_TX_NOISE to
        // IDC_TX_EMBOSS. noiseType 7 matches none of them, so none is checked.
        for (int id = IDC_TX_NOISE; id <= IDC_TX_EMBOSS; ++id)
            EXPECT_EQ(IsDlgButtonChecked(d, id), BST_UNCHECKED) << id;
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_TX_BETTER_QUALITY), BST_CHECKED);
        Tick(d);
        // With no button checked the tick stores 3, the emboss type; the box shown as checked
        // stores 1 in place of 5.
        EXPECT_EQ(Working().noiseType, 3);
        EXPECT_EQ(Working().betterQuality, 1);
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(rec->noiseType, 7);
}

// ---- options dialog: entering values -------------------------------------

TEST(OptionsDialog, TypingAndSpinningChangeTheValueAtTheNextTick) {
    Record rec(0, 1);
    RunOptions(rec.td, [](HWND d) {
        KillTimer(d, q32::kApplyTimer);
        Type(d, IDC_TX_SHIFT_EDIT, "73");
        EXPECT_EQ(SliderPos(d, IDC_TX_SHIFT_SLIDER), 73) << "the slider follows at once";
        EXPECT_EQ(Working().shift, 50);
        Spin(d, IDC_TX_HIFREQ_SPIN, +1);
        EXPECT_EQ(Text(d, IDC_TX_HIFREQ_EDIT), "3");
        const int32_t shows = Shows(d);
        Tick(d);
        EXPECT_EQ(Working().shift, 73);
        EXPECT_EQ(Working().hiFreq, 3);
        EXPECT_EQ(Shows(d), shows + 1);
        Click(d, IDOK);
    });
    EXPECT_EQ(rec->shift, 73);
    EXPECT_EQ(rec->hiFreq, 3);
}

TEST(OptionsDialog, DragChangesTheValueOnlyWhenItEnds) {
    Record rec(0, 1);
    RunOptions(rec.td, [](HWND d) {
        KillTimer(d, q32::kApplyTimer);
        const int32_t shows = Shows(d);
        Drag(d, IDC_TX_XSIZE_SLIDER, 40, TB_THUMBTRACK);
        Drag(d, IDC_TX_XSIZE_SLIDER, 70, TB_THUMBTRACK);
        EXPECT_EQ(Text(d, IDC_TX_XSIZE_EDIT), "70") << "the field follows the thumb";
        Tick(d);
        EXPECT_EQ(Working().xSize, 1);
        EXPECT_EQ(Shows(d), shows) << "no render during a drag";
        // On release a slider reports TB_THUMBPOSITION and then TB_ENDTRACK. After the second, the
        // next tick takes 70 and renders once; the tick during the drag had left both the value
        // and the preview alone.
        Drag(d, IDC_TX_XSIZE_SLIDER, 70, TB_THUMBPOSITION);
        Drag(d, IDC_TX_XSIZE_SLIDER, 70, TB_ENDTRACK);
        Tick(d);
        EXPECT_EQ(Working().xSize, 70);
        EXPECT_EQ(Shows(d), shows + 1);
        // Typing works again once the drag has ended.
        Type(d, IDC_TX_XSIZE_EDIT, "5");
        Tick(d);
        EXPECT_EQ(Working().xSize, 5);
        Click(d, IDOK);
    });
    EXPECT_EQ(rec->xSize, 5);
}

struct TypedCase {
    const char *name;
    int32_t TextureData::*field;
    int32_t initial;  // the record's value
    const char *text; // typed into the row's field
    int32_t taken;    // the value the field delivers
};

void PrintTo(const TypedCase &c, std::ostream *os) {
    *os << c.name;
}

class OptionsDialogTyping : public ::testing::TestWithParam<TypedCase> {};

// A number in the row's range moves the slider at once and is applied at the
// next tick; any other text is ignored silently and stays as typed.
TEST_P(OptionsDialogTyping, TakesNumbersInTheRowsRangeOnly) {
    const TypedCase &c = GetParam();
    // Finds the row from the member pointer, so a case names a field once and the controls follow
    // from it.
    const q32::RowControls &ids = q32::kRowControls[q32::ParamRow(c.field)];
    Record rec(0, 1);
    rec.td->*c.field = c.initial;
    RunOptions(rec.td, [&](HWND d) {
        KillTimer(d, q32::kApplyTimer);
        const int32_t shows = Shows(d);
        Type(d, ids.edit, c.text);
        EXPECT_EQ(Text(d, ids.edit), c.text);
        // For a refused text taken equals initial: the slider keeps its place while the field goes
        // on showing the text as typed.
        EXPECT_EQ(SliderPos(d, ids.slider), c.taken);
        Tick(d);
        EXPECT_EQ(Working().*c.field, c.taken);
        // A render is due only if the tick changes the working record; a text such as 12a leaves
        // xSize at 30, so the count stays.
        EXPECT_EQ(Shows(d), shows + (c.taken != c.initial ? 1 : 0))
            << "a tick without a difference renders nothing";
        EXPECT_EQ(SliderPos(d, ids.slider), c.taken);
        Click(d, IDOK);
    });
    EXPECT_EQ(rec.td->*c.field, c.taken);
}

INSTANTIATE_TEST_SUITE_P(
    OptionsDialog, OptionsDialogTyping,
    ::testing::Values(TypedCase{"Letters", &TextureData::xSize, 30, "12a", 30},
                      TypedCase{"Empty", &TextureData::xSize, 30, "", 30},
                      TypedCase{"Negative", &TextureData::xSize, 30, "-3", 30},
                      TypedCase{"AboveTheRange", &TextureData::xSize, 30, "101", 30},
                      TypedCase{"Beyond32Bits", &TextureData::xSize, 30, "99999999999", 30},
                      TypedCase{"BelowTheRange", &TextureData::maxRandom, 40, "0", 40},
                      TypedCase{"HueTakes360", &TextureData::hue, 40, "360", 360},
                      TypedCase{"HueRefuses361", &TextureData::hue, 360, "361", 360},
                      TypedCase{"BackImageTakes256", &TextureData::backImage, 9, "256", 256}),
    [](const ::testing::TestParamInfo<TypedCase> &i) { return std::string(i.param.name); });

TEST(OptionsDialog, BackgroundBoxGovernsBackImage) {
    Record rec(0, 1);
    RunOptions(rec.td, [](HWND d) {
        KillTimer(d, q32::kApplyTimer);
        const int32_t shows = Shows(d);
        Click(d, IDC_TX_BACKGROUND); // ticked → third state: still counts as ticked
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_TX_BACKGROUND), BST_INDETERMINATE);
        Tick(d);
        EXPECT_EQ(Working().backImage, 9);
        EXPECT_EQ(Shows(d), shows);
        Click(d, IDC_TX_BACKGROUND); // unticked
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_TX_BACKGROUND), BST_UNCHECKED);
        Tick(d);
        EXPECT_EQ(Working().backImage, 0);
        // Unticking sends the value and the slider to 0 but leaves the text, so slider and field
        // disagree here: 0 and 9.
        EXPECT_EQ(SliderPos(d, IDC_TX_BACKIMAGE_SLIDER), 0);
        EXPECT_EQ(Text(d, IDC_TX_BACKIMAGE_EDIT), "9");
        EXPECT_EQ(Shows(d), shows + 1);
        Type(d, IDC_TX_BACKIMAGE_EDIT, "4"); // unticked: still 0
        Tick(d);
        EXPECT_EQ(Working().backImage, 0);
        Click(d, IDC_TX_BACKGROUND); // ticked again: 0 until a value is entered
        Tick(d);
        EXPECT_EQ(Working().backImage, 0);
        Type(d, IDC_TX_BACKIMAGE_EDIT, "5");
        Tick(d);
        EXPECT_EQ(Working().backImage, 5);
        Click(d, IDOK);
    });
    EXPECT_EQ(rec->backImage, 5);
}

TEST(OptionsDialog, BoxesAndRadiosAreReadAtTheTick) {
    Record rec(0, 1);
    RunOptions(rec.td, [](HWND d) {
        KillTimer(d, q32::kApplyTimer);
        Click(d, IDC_TX_TURBULENCE);
        Click(d, IDC_TX_BETTER_QUALITY);
        // The buttons have changed on screen, but the working record still holds the default
        // values until a tick.
        EXPECT_EQ(Working().noiseType, 3);
        EXPECT_EQ(Working().betterQuality, 1);
        const int32_t shows = Shows(d);
        Tick(d);
        EXPECT_EQ(Working().noiseType, 2);
        EXPECT_EQ(Working().betterQuality, 0);
        EXPECT_EQ(Shows(d), shows + 1);
        Click(d, IDC_TX_NOISE);
        Tick(d);
        EXPECT_EQ(Working().noiseType, 0);
        Click(d, IDC_TX_HELP); // does nothing
        EXPECT_TRUE(IsWindowVisible(d));
        Tick(d);
        // Counts the two ticks that found a change, after the turbulence and the noise button. The
        // tick after the help button found none.
        EXPECT_EQ(Shows(d), shows + 2);
        Click(d, IDOK);
    });
    EXPECT_EQ(rec->noiseType, 0);
    EXPECT_EQ(rec->betterQuality, 0);
}

TEST(OptionsDialog, RealTimerTicksApply) {
    Record rec(0, 1);
    RunOptions(rec.td, [](HWND d) {
        // The timer is not killed in this test: the change has to arrive through a real tick.
        Type(d, IDC_TX_YSIZE_EDIT, "8");
        // Let the dialog's own timer come round (period 1 s).
        for (int i = 0; i < 300 && Working().ySize != 8; ++i) {
            // Timer messages are delivered only while messages are processed, so the wait has to
            // pump the dialog. 300 rounds of 10 ms allow about 3 s, enough for a period of 1 s,
            // and the loop ends as soon as the value arrives.
            Pump(d);
            Sleep(10);
        }
        EXPECT_EQ(Working().ySize, 8);
        Click(d, IDOK);
    });
    EXPECT_EQ(rec->ySize, 8);
}

// ---- options dialog: number fields show their first digits ----------------

// The field shows its text from the first character on, and at least its
// first two characters fit (the whole text when shorter).
void ExpectFirstDigitsShown(HWND field, const std::string &what) {
    SCOPED_TRACE(what);
    char text[16] = {};
    GetWindowTextA(field, text, sizeof text);
    // The result packs the left and right margin into two 16-bit halves, so 0 means both are 0.
    EXPECT_EQ(SendMessageA(field, EM_GETMARGINS, 0, 0), 0) << "margins at their minimum";
    RECT rc;
    SendMessageA(field, EM_GETRECT, 0, LPARAM(&rc));
    // The horizontal position is the low 16 bits and is signed: when the text is scrolled to the
    // left its first character has a negative position, which an unsigned reading would turn into
    // a large number.
    const int x0 = short(LOWORD(SendMessageA(field, EM_POSFROMCHAR, 0, 0)));
    EXPECT_EQ(x0, rc.left) << "scrolled: \"" << text << "\"";
    HDC dc = GetDC(field);
    // Text is measured in the font of the DC, so the field's own font is selected first; otherwise
    // the widths would be those of another font. The old font goes back in before the DC is
    // released.
    HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageA(field, WM_GETFONT, 0, 0)));
    SIZE two = {};
    GetTextExtentPoint32A(dc, text, int(std::min<size_t>(2, std::strlen(text))), &two);
    SelectObject(dc, old);
    ReleaseDC(field, dc);
    EXPECT_LE(x0 + two.cx, rc.right) << "first two characters of \"" << text << "\" fit";
}

struct DigitsCase {
    const char *name;
    std::function<void(TextureData *)> record;
    std::function<void(HWND)> act;
    int edit;         // the field the user acted on
    const char *text; // its text afterwards
    const char *screenshot = nullptr;
};

void PrintTo(const DigitsCase &c, std::ostream *os) {
    *os << c.name;
}

class OptionsDialogDigits : public ::testing::TestWithParam<DigitsCase> {};

// After the dialog has set a field's text and after a field has lost the
// focus, every field without the focus shows its first digits.
TEST_P(OptionsDialogDigits, FieldsWithoutFocusShowTheirFirstDigits) {
    const DigitsCase &c = GetParam();
    Record rec(0, 1);
    c.record(rec.td);
    RunOptions(rec.td, [&c](HWND d) {
        KillTimer(d, q32::kApplyTimer);
        c.act(d);
        EXPECT_EQ(Text(d, c.edit), c.text);
        for (size_t row = 0; row < q32::kSliderRows; ++row) {
            HWND field = GetDlgItem(d, q32::kRowControls[row].edit);
            // A field with the focus may be scrolled to its caret, so it is left out.
            if (GetFocus() != field)
                ExpectFirstDigitsShown(field, q32::kParams[row].name);
        }
        if (c.screenshot) {
            EXPECT_TRUE(SaveScreenshot(d, c.screenshot));
        }
        Click(d, IDCANCEL);
    });
}

// All values lie within the ranges of their rows, so the fields show them unchanged. With 150 or
// 300 in a field, a scrolled text would hide its first digit.
void TwoAndThreeDigits(TextureData *td) {
    td->xSize = 50;
    td->ySize = 40;
    td->coorType = 20;
    td->hue = 300;
    td->amplitude = 150;
    td->maxRandom = 256;
}

INSTANTIATE_TEST_SUITE_P(
    OptionsDialog, OptionsDialogDigits,
    ::testing::Values(
        DigitsCase{"AtTheOpening", TwoAndThreeDigits, [](HWND) {}, IDC_TX_HUE_EDIT, "300"},
        DigitsCase{"AfterADrag", TwoAndThreeDigits,
                   [](HWND d) {
                       Drag(d, IDC_TX_BACKIMAGE_SLIDER, 120, TB_THUMBTRACK);
                       Drag(d, IDC_TX_BACKIMAGE_SLIDER, 120, TB_ENDTRACK);
                   },
                   IDC_TX_BACKIMAGE_EDIT, "120"},
        DigitsCase{"AfterSpinClicksAndTab", [](TextureData *td) { td->amplitude = 99; },
                   [](HWND d) {
                       // Two clicks take 99 over 100 to 101, so the text grows from two digits to
                       // three on the way.
                       ClickSpin(d, IDC_TX_AMPLITUDE_SPIN, true);
                       ClickSpin(d, IDC_TX_AMPLITUDE_SPIN, true);
                       // The field gets the focus and loses it again through Tab, so the check
                       // covers the state after leaving it.
                       SetFocus(GetDlgItem(d, IDC_TX_AMPLITUDE_EDIT));
                       PressKey(d, VK_TAB);
                   },
                   IDC_TX_AMPLITUDE_EDIT, "101"},
        DigitsCase{"AfterTypingAndTab", TwoAndThreeDigits,
                   [](HWND d) {
                       TypeKeys(d, IDC_TX_MAXRANDOM_EDIT, "200");
                       PressKey(d, VK_TAB);
                   },
                   IDC_TX_MAXRANDOM_EDIT, "200", "number_fields.png"},
        DigitsCase{"AfterTabbingThrough", TwoAndThreeDigits,
                   [](HWND d) {
                       SetFocus(GetDlgItem(d, IDC_TX_HUE_SLIDER));
                       PressKey(d, VK_TAB); // into the field: all selected
                       PressKey(d, VK_TAB); // and on
                   },
                   IDC_TX_HUE_EDIT, "300"}),
    [](const ::testing::TestParamInfo<DigitsCase> &i) { return std::string(i.param.name); });

// ---- options dialog: tooltips ----------------------------------------------

struct FindTooltip {
    // dlg goes into the search and tip comes out; tip stays null if nothing matches.
    HWND dlg, tip;
};

// Accepts a window of the tooltip class whose owner is the dialog; the owner test rules out
// tooltips that belong to other windows of the thread. Returning FALSE ends the enumeration at the
// first match.
BOOL CALLBACK FindTooltipOf(HWND w, LPARAM lp) {
    FindTooltip *f = reinterpret_cast<FindTooltip *>(lp);
    char cls[32];
    if (GetClassNameA(w, cls, sizeof cls) && lstrcmpiA(cls, TOOLTIPS_CLASSA) == 0 &&
        GetWindow(w, GW_OWNER) == f->dlg) {
        f->tip = w;
        return FALSE;
    }
    return TRUE;
}

// The tooltip control the dialog owns, or null.
HWND TooltipOf(HWND dlg) {
    FindTooltip find = {dlg, nullptr};
    // A tooltip is a top-level window owned by the dialog, not a child of it, so a search among
    // the dialog's children would miss it. Only windows of the calling thread are listed, so this
    // has to run on the dialog's thread.
    EnumThreadWindows(GetCurrentThreadId(), FindTooltipOf, LPARAM(&find));
    return find.tip;
}

std::string TipText(HWND tip, HWND dlg, int id) {
    char text[128] = {};
    TTTOOLINFOA tool = {};
    // The size without the last member, which only version 6 of the common controls knows; the
    // smaller size is accepted by older versions too.
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.hwnd = dlg;
    // The tools are identified by window handle, so this is the control's handle and not its
    // number.
    tool.uId = UINT_PTR(GetDlgItem(dlg, id));
    tool.lpszText = text;
    SendMessageA(tip, TTM_GETTEXTA, sizeof text, LPARAM(&tool));
    return text;
}

struct TipCase {
    int slider, edit, spin;
    const char *text;
};

// The expected range is written in the text only; the test reads it from there and holds slider,
// spin and field to it. Twelve rows of slider and field make the 24 tools expected of the tooltip
// control.
const TipCase kTips[] = {
    {IDC_TX_COORTYPE_SLIDER, IDC_TX_COORTYPE_EDIT, IDC_TX_COORTYPE_SPIN,
     "Coor type (coorType): 0..100"},
    {IDC_TX_XSIZE_SLIDER, IDC_TX_XSIZE_EDIT, IDC_TX_XSIZE_SPIN, "X-size (xSize): 0..100"},
    {IDC_TX_YSIZE_SLIDER, IDC_TX_YSIZE_EDIT, IDC_TX_YSIZE_SPIN, "Y-size (ySize): 0..100"},
    {IDC_TX_XYZCOOR_SLIDER, IDC_TX_XYZCOOR_EDIT, IDC_TX_XYZCOOR_SPIN, "XYZ coor (xyzCoor): 0..100"},
    {IDC_TX_MAXRANDOM_SLIDER, IDC_TX_MAXRANDOM_EDIT, IDC_TX_MAXRANDOM_SPIN,
     "MAX random (maxRandom): 1..256"},
    {IDC_TX_SHIFT_SLIDER, IDC_TX_SHIFT_EDIT, IDC_TX_SHIFT_SPIN, "Shift (shift): 0..100"},
    {IDC_TX_AMPLITUDE_SLIDER, IDC_TX_AMPLITUDE_EDIT, IDC_TX_AMPLITUDE_SPIN,
     "Amplitude (amplitude): 0..200"},
    {IDC_TX_HIFREQ_SLIDER, IDC_TX_HIFREQ_EDIT, IDC_TX_HIFREQ_SPIN, "Hi freq (hiFreq): 0..100"},
    {IDC_TX_DNOISEFACT_SLIDER, IDC_TX_DNOISEFACT_EDIT, IDC_TX_DNOISEFACT_SPIN,
     "Dnoise fact (dnoiseFact): 0..100"},
    {IDC_TX_DNOISEBIAS_SLIDER, IDC_TX_DNOISEBIAS_EDIT, IDC_TX_DNOISEBIAS_SPIN,
     "Dnoise bias (dnoiseBias): 0..100"},
    {IDC_TX_HUE_SLIDER, IDC_TX_HUE_EDIT, IDC_TX_HUE_SPIN, "Hue (hue): 0..360"},
    {IDC_TX_BACKIMAGE_SLIDER, IDC_TX_BACKIMAGE_EDIT, IDC_TX_BACKIMAGE_SPIN,
     "Back image (backImage): 0..256"},
};

// Each slider and field carries its row's tooltip, and the range it names is
// the one the slider, the spin and the field really take.
TEST(OptionsDialog, TooltipsNameTheRangeTheControlsAccept) {
    Record rec(0, 1);
    RunOptions(rec.td, [](HWND d) {
        KillTimer(d, q32::kApplyTimer);
        HWND tip = TooltipOf(d);
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), LRESULT(2 * std::size(kTips)));
        for (const TipCase &t : kTips) {
            SCOPED_TRACE(t.text);
            EXPECT_EQ(TipText(tip, d, t.slider), t.text);
            EXPECT_EQ(TipText(tip, d, t.edit), t.text);
            int lo = 0, hi = 0;
            // Starts at the last colon, so ": 1..256" yields 1 and 256. Both numbers have to be
            // read for the test to go on.
            ASSERT_EQ(std::sscanf(std::strrchr(t.text, ':'), ": %d..%d", &lo, &hi), 2);
            EXPECT_EQ(SendDlgItemMessageA(d, t.slider, TBM_GETRANGEMIN, 0, 0), lo);
            EXPECT_EQ(SendDlgItemMessageA(d, t.slider, TBM_GETRANGEMAX, 0, 0), hi);
            // -1 is not an end of a listed range, so a message that fills in nothing is noticed.
            INT spinLo = -1, spinHi = -1;
            SendDlgItemMessageA(d, t.spin, UDM_GETRANGE32, WPARAM(&spinLo), LPARAM(&spinHi));
            EXPECT_EQ(spinLo, lo);
            EXPECT_EQ(spinHi, hi);
            // The field takes both ends and nothing beyond them.
            const LRESULT before = SliderPos(d, t.slider);
            Type(d, t.edit, std::to_string(hi + 1).c_str());
            EXPECT_EQ(SliderPos(d, t.slider), before);
            // Tried only where the lower end is above 0. That is maxRandom, which begins at 1 and
            // must refuse 0.
            if (lo > 0) {
                Type(d, t.edit, std::to_string(lo - 1).c_str());
                EXPECT_EQ(SliderPos(d, t.slider), before);
            }
            // Between the two checks the slider has to move from the upper end to the lower, so a
            // field that ignores its text cannot pass by standing still.
            Type(d, t.edit, std::to_string(hi).c_str());
            EXPECT_EQ(SliderPos(d, t.slider), hi);
            Type(d, t.edit, std::to_string(lo).c_str());
            EXPECT_EQ(SliderPos(d, t.slider), lo);
        }
        Click(d, IDCANCEL);
    });
}

// The pointer resting on a slider shows its tooltip.
TEST(OptionsDialog, TooltipShowsUnderThePointer) {
    Record rec(0, 1);
    RunOptions(rec.td, [](HWND d) {
        KillTimer(d, q32::kApplyTimer);
        HWND tip = TooltipOf(d);
        ASSERT_NE(tip, nullptr);
        RECT slider;
        GetWindowRect(GetDlgItem(d, IDC_TX_DNOISEFACT_SLIDER), &slider);
        // Moves the real pointer to the middle of the slider; the tooltip then appears after its
        // delay, through messages that the loop below pumps for up to about 3 s.
        SetCursorPos((slider.left + slider.right) / 2, (slider.top + slider.bottom) / 2);
        for (int i = 0; i < 300 && !IsWindowVisible(tip); ++i) {
            Pump(d);
            Sleep(10);
        }
        ASSERT_TRUE(IsWindowVisible(tip));
        char text[128] = {};
        GetWindowTextA(tip, text, sizeof text);
        EXPECT_STREQ(text, "Dnoise fact (dnoiseFact): 0..100");
        RECT shot, tipRect;
        GetWindowRect(d, &shot);
        GetWindowRect(tip, &tipRect);
        // The tooltip can reach beyond the dialog, so the picture takes in both rectangles.
        UnionRect(&shot, &shot, &tipRect);
        Pump(d);
        Sleep(100);
        EXPECT_TRUE(SaveScreenRect(shot, "tooltip.png"));
        // Takes the pointer away from the slider, where it would otherwise stay for later dialogs.
        SetCursorPos(0, 0);
        Click(d, IDCANCEL);
    });
}

// ---- options dialog: preview and strip ------------------------------------

TEST(OptionsDialog, PreviewShowsTheRenderedTexture) {
    Record rec(0, 1);
    rec->noiseType = 2;
    rec->amplitude = 120;
    RunOptions(rec.td, [](HWND d) {
        KillTimer(d, q32::kApplyTimer);
        int32_t w = 0, h = 0;
        // No Tick has been sent yet: the preview is filled when the dialog opens. It is compared
        // byte for byte with a direct render of the working record at the preview's own size.
        std::vector<uint8_t> shown = ShownPixels(PreviewOf(d), &w, &h);
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 64);
        EXPECT_EQ(shown, Render(Working(), w, h));
        Type(d, IDC_TX_HUE_EDIT, "300");
        Type(d, IDC_TX_XSIZE_EDIT, "3");
        Tick(d);
        const std::vector<uint8_t> changed = ShownPixels(PreviewOf(d), &w, &h);
        EXPECT_NE(changed, shown);
        EXPECT_EQ(changed, Render(Working(), w, h));
        EXPECT_TRUE(SaveScreenshot(d, "texture_dialog.png"));
        Click(d, IDOK);
    });
}

TEST(OptionsDialog, StripShowsTheWorkingColourTable) {
    Record rec(0, 1);
    RunOptions(rec.td, [](HWND d) {
        KillTimer(d, q32::kApplyTimer);
        Type(d, IDC_TX_HUE_EDIT, "360");
        Tick(d);
        // Paints at once what the tick invalidated, because the check reads pixels from the
        // screen.
        UpdateWindow(d);
        RECT strip;
        GetWindowRect(GetDlgItem(d, IDC_TX_STRIP), &strip);
        // Inside the frame, a row of the strip from the screen.
        RECT row = {strip.left + 2, (strip.top + strip.bottom) / 2, strip.right - 2,
                    (strip.top + strip.bottom) / 2 + 1};
        const std::vector<uint8_t> px = CaptureScreen(row);
        ASSERT_FALSE(px.empty());
        // Three bytes for each pixel, and the three are equal in a grey. The check after the loop
        // compares the first byte of the first pixel with the first byte of the last one.
        for (size_t i = 0; i + 2 < px.size(); i += 3) {
            EXPECT_EQ(px[i], px[i + 1]) << "grey ramp at hue 360, pixel " << i / 3;
            EXPECT_EQ(px[i], px[i + 2]) << "grey ramp at hue 360, pixel " << i / 3;
        }
        EXPECT_LT(px[0], px[px.size() - 3]) << "dark to light";
        Click(d, IDOK);
    });
}

// ---- options dialog with the palette editor ---------------------------------

struct EditorCase {
    const char *name;
    int end;       // IDOK or IDCANCEL in the editor
    int32_t count; // keys of the working record afterwards
    uint8_t red1;  // red of its key 1
    int32_t shows; // previews rendered at once
    const char *screenshot;
};

class OptionsDialogPaletteEditor : public ::testing::TestWithParam<EditorCase> {};

// OK in the editor replaces the working keys and renders the preview
// without waiting for a tick; Cancel changes nothing.
TEST_P(OptionsDialogPaletteEditor, OnlyOkReplacesTheWorkingKeys) {
    const EditorCase &c = GetParam();
    Record rec(0, 1);
    RunOptions(rec.td, [&c](HWND d) {
        KillTimer(d, q32::kApplyTimer);
        const int32_t shows = Shows(d);
        // Set before the click, which opens the editor in a modal loop inside the dialog's own and
        // returns only after the script has closed it.
        ScriptGuard editor("Change Palette", [&c](HWND p) {
            Type(p, IDC_PL_COUNT_EDIT, "4");
            // The index comes after the count, because taking a new count selects key 0 again; the
            // other way round the red value would go to key 0.
            Type(p, IDC_PL_INDEX_EDIT, "1");
            Type(p, IDC_PL_RED_EDIT, "9");
            EXPECT_TRUE(SaveScreenshot(p, c.screenshot));
            Click(p, c.end);
        });
        Click(d, IDC_TX_CHANGE_PALETTE);
        EXPECT_TRUE(editor.ran());
        EXPECT_EQ(Working().colorCount, c.count);
        EXPECT_EQ(Working().colors[1].r, c.red1);
        // No tick is sent here: after OK the one new image comes from the editor's closing, after
        // Cancel there is none.
        EXPECT_EQ(Shows(d), shows + c.shows);
        Click(d, IDOK);
    });
    EXPECT_EQ(rec->colorCount, c.count);
    EXPECT_EQ(rec->colors[1].r, c.red1);
}

INSTANTIATE_TEST_SUITE_P(
    OptionsDialog, OptionsDialogPaletteEditor,
    ::testing::Values(EditorCase{"Ok", IDOK, 4, 9, 1, "palette_dialog_ok.png"},
                      EditorCase{"Cancel", IDCANCEL, 26, 140, 0, "palette_dialog.png"}),
    [](const ::testing::TestParamInfo<EditorCase> &i) { return std::string(i.param.name); });

TEST(OptionsDialog, PaletteEditorThatCannotOpenShowsAnErrorBox) {
    Record rec(0, 1);
    RunOptions(rec.td, [](HWND d) {
        KillTimer(d, q32::kApplyTimer);
        const int32_t shows = Shows(d);
        bool boxed = false;
        ScriptGuard box("Error", [&boxed](HWND b) {
            boxed = true;
            EXPECT_EQ(Text(b, 0xFFFF), "Unable to open diaolg box");
            // The message box's icon control holds the system's error icon.
            HWND icon = FindWindowExA(b, nullptr, "Static", nullptr);
            // LoadIcon returns the shared handle of the system icon, so comparing handles is
            // enough. The box has a Static control for the text as well as for the icon, hence the
            // walk through all of them.
            HICON hand = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_HAND));
            bool found = false;
            for (; icon; icon = FindWindowExA(b, icon, "Static", nullptr))
                found = found || HICON(SendMessageA(icon, STM_GETICON, 0, 0)) == hand;
            EXPECT_TRUE(found) << "error icon";
            SendMessageA(b, WM_COMMAND, IDOK, 0);
        });
        // A module without dialog 201: the editor cannot be made.
        void *library = q32::ModuleHandle();
        // The executable stands in for the library only during the click. The real handle goes
        // back before the checks, since dialogs opened later need its resources.
        q32::SetModuleHandle(GetModuleHandleA(nullptr));
        Click(d, IDC_TX_CHANGE_PALETTE);
        q32::SetModuleHandle(library);
        EXPECT_TRUE(boxed);
        EXPECT_TRUE(IsWindowVisible(d)) << "the options dialog stays open";
        EXPECT_EQ(Working().colorCount, 26);
        EXPECT_EQ(Shows(d), shows);
        Click(d, IDOK);
    });
}

TEST(OptionsDialog, OnlyAHueChangeInvalidatesTheStrip) {
    Record rec(0, 1);
    RunOptions(rec.td, [](HWND d) {
        KillTimer(d, q32::kApplyTimer);
        RECT frame;
        GetWindowRect(GetDlgItem(d, IDC_TX_STRIP), &frame);
        // GetWindowRect gives screen coordinates and the update rectangle is in the dialog's own,
        // so the frame is converted as two points.
        MapWindowPoints(nullptr, d, reinterpret_cast<POINT *>(&frame), 2);
        RECT dirty;
        // Clears what is still to be painted, so that a later update rectangle can only come from
        // what follows.
        UpdateWindow(d);
        Type(d, IDC_TX_XSIZE_EDIT, "7");
        Tick(d);
        EXPECT_EQ(Working().xSize, 7);
        // The xSize change renders the preview, but the preview is a window of its own, and its
        // repainting does not enter the dialog's update region.
        EXPECT_FALSE(GetUpdateRect(d, &dirty, FALSE)) << "the strip is left alone";
        Type(d, IDC_TX_HUE_EDIT, "100");
        Tick(d);
        ASSERT_TRUE(GetUpdateRect(d, &dirty, FALSE));
        EXPECT_TRUE(EqualRect(&dirty, &frame))
            << dirty.left << "," << dirty.top << "," << dirty.right << "," << dirty.bottom;
        Click(d, IDOK);
    });
}

// ---- palette editor ------------------------------------------------------

// Keys the editor holds now.
std::vector<ColorEntry> EditorKeys() {
    // The keys are copied out, so the result stays usable after later input has changed those in
    // the editor; it is empty when the editor gives no keys.
    const ColorEntry *keys = nullptr;
    const int32_t n = q32::PaletteDialogKeys(&keys);
    return keys ? std::vector<ColorEntry>(keys, keys + n) : std::vector<ColorEntry>();
}

// Compares level and colour; the fifth member of a key is left out.
bool SameKeys(const ColorEntry *a, const ColorEntry *b, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (a[i].level != b[i].level || a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b)
            return false;
    return true;
}

TEST(PaletteEditor, OpensOnKeyZero) {
    Record rec(0, 1);
    const INT_PTR r = RunPalette(rec.td, [&rec](HWND p) {
        EXPECT_EQ(Text(p, IDC_PL_COUNT_EDIT), "26");
        EXPECT_EQ(Text(p, IDC_PL_INDEX_EDIT), "0");
        EXPECT_EQ(Text(p, IDC_PL_GRAY_EDIT), "0");
        EXPECT_EQ(Text(p, IDC_PL_RED_EDIT), "250");
        EXPECT_EQ(Text(p, IDC_PL_GREEN_EDIT), "220");
        EXPECT_EQ(Text(p, IDC_PL_BLUE_EDIT), "50");
        const std::vector<ColorEntry> keys = EditorKeys();
        ASSERT_EQ(keys.size(), 26u);
        EXPECT_TRUE(SameKeys(keys.data(), rec->colors, 26));
        EXPECT_NE(keys.data(), rec->colors) << "a working copy";
        Type(p, IDC_PL_INDEX_EDIT, "3");
        EXPECT_EQ(Text(p, IDC_PL_GRAY_EDIT), "30");
        EXPECT_EQ(Text(p, IDC_PL_RED_EDIT), "220");
        EXPECT_EQ(Text(p, IDC_PL_GREEN_EDIT), "70");
        Click(p, IDCANCEL);
    });
    EXPECT_EQ(r, 2);
}

struct CountCase {
    const char *name;
    int32_t keys;                    // keys of the record
    std::vector<const char *> typed; // texts typed into the count field in turn
    int32_t count;                   // keys the editor then holds
    bool rebuilt;                    // a typed count was taken: key 0 selected again
};

class PaletteEditorCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(PaletteEditorCount, KeepsTheFirstKeysAndAddsBlackOnes) {
    const CountCase &c = GetParam();
    Record rec(c.keys, 0);
    // Each key gets its own level and a red of at least 1, so no key looks like the black ones
    // that fill up a raised count. Even key 69 fits into the bytes: level 207, red 70, green 138,
    // blue 31.
    for (int32_t i = 0; i < c.keys; ++i)
        rec->colors[i] = ColorEntry{i * 3, uint8_t(i + 1), uint8_t(2 * i), uint8_t(100 - i), 0};
    std::vector<ColorEntry> original(rec->colors, rec->colors + c.keys);
    const INT_PTR r = RunPalette(rec.td, [&](HWND p) {
        // Selects key 1, so that a return to key 0 shows whether a typed count was taken.
        Type(p, IDC_PL_INDEX_EDIT, "1");
        for (const char *t : c.typed)
            Type(p, IDC_PL_COUNT_EDIT, t);
        const std::vector<ColorEntry> keys = EditorKeys();
        ASSERT_EQ(int32_t(keys.size()), c.count);
        // Only the keys in both lists can be compared: 26 raised to 30 keeps 26 and adds 4 black
        // ones, 26 lowered to 5 keeps 5.
        const int32_t kept = std::min(c.keys, c.count);
        EXPECT_TRUE(SameKeys(keys.data(), original.data(), kept));
        const ColorEntry black = {0, 0, 0, 0, 0};
        for (int32_t i = kept; i < c.count; ++i)
            EXPECT_TRUE(SameKeys(&keys[i], &black, 1)) << i;
        const int shown = c.rebuilt ? 0 : 1;
        EXPECT_EQ(Text(p, IDC_PL_INDEX_EDIT), std::to_string(shown));
        EXPECT_EQ(Text(p, IDC_PL_RED_EDIT), std::to_string(keys[shown].r));
        Click(p, IDOK);
    });
    EXPECT_EQ(r, 1);
    ASSERT_EQ(rec->colorCount, c.count);
    EXPECT_TRUE(SameKeys(rec->colors, original.data(), std::min(c.keys, c.count)));
}

// The editor holds 2 to 64 keys. Typing 1 on the way to 12 must not cut the list: the first 12
// keys are still the original ones. Records outside the range open with 64 or 2 keys, and OK
// writes that number back.
INSTANTIATE_TEST_SUITE_P(
    PaletteEditor, PaletteEditorCount,
    ::testing::Values(CountCase{"Raise", 26, {"30"}, 30, true},
                      CountCase{"Lower", 26, {"5"}, 5, true},
                      CountCase{"TypedDigitByDigit", 26, {"1", "12"}, 12, true},
                      CountCase{"RejectedTexts", 26, {"65", "0", "", "x", "-4"}, 26, false},
                      CountCase{"OverSixtyFourOpensAs64", 70, {}, 64, false},
                      CountCase{"OneKeyOpensAsTwo", 1, {}, 2, false},
                      CountCase{"NoKeysOpensAsTwo", 0, {}, 2, false}),
    [](const ::testing::TestParamInfo<CountCase> &i) { return std::string(i.param.name); });

TEST(PaletteEditor, CancelLeavesTheRecord) {
    Record rec(70, 0);
    ColorEntry *keys = rec->colors;
    // A mark on a key beyond the 64 the editor holds; after Cancel it must still be there.
    rec->colors[69].r = 5;
    const INT_PTR r = RunPalette(rec.td, [](HWND p) {
        EXPECT_EQ(Text(p, IDC_PL_COUNT_EDIT), "64");
        Type(p, IDC_PL_RED_EDIT, "200");
        Click(p, IDCANCEL);
    });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(rec->colorCount, 70);
    EXPECT_EQ(rec->colors, keys);
    EXPECT_EQ(rec->colors[0].r, 0);
    EXPECT_EQ(rec->colors[69].r, 5);
}

TEST(PaletteEditor, FieldsEditTheSelectedKeyInRange) {
    Record rec(0, 1);
    const INT_PTR r = RunPalette(rec.td, [](HWND p) {
        // Key 25 is the last of 26. Refused texts leave both the key and the selection alone:
        // after index 26 the blue value 3 still goes to key 25, and green keeps its 255 after 256.
        Type(p, IDC_PL_INDEX_EDIT, "25");
        Type(p, IDC_PL_GRAY_EDIT, "17");
        Type(p, IDC_PL_RED_EDIT, "1");
        Type(p, IDC_PL_GREEN_EDIT, "256"); // refused
        Type(p, IDC_PL_BLUE_EDIT, "");     // refused
        Type(p, IDC_PL_INDEX_EDIT, "26");  // beyond the last key: refused
        Type(p, IDC_PL_BLUE_EDIT, "3");
        Spin(p, IDC_PL_RED_SPIN, +1); // the spin steps the red field's own number
        EXPECT_EQ(Text(p, IDC_PL_RED_EDIT), "2");
        Click(p, IDOK);
    });
    EXPECT_EQ(r, 1);
    const ColorEntry &k = rec->colors[25];
    EXPECT_EQ(k.level, 17);
    EXPECT_EQ(k.r, 2);
    EXPECT_EQ(k.g, 255);
    EXPECT_EQ(k.b, 3);
    EXPECT_EQ(rec->colors[24].level, 240) << "only the selected key";
}

TEST(PaletteEditor, WithoutARecordEndsWithCancel) {
    // This script fails the test if the dialog appears at all. With no record there are no keys to
    // edit, so the editor has to end by itself with 2.
    ScriptGuard never("Change Palette", [](HWND) { ADD_FAILURE() << "dialog shown"; });
    EXPECT_EQ(DialogBoxParamA(Library(), MAKEINTRESOURCEA(IDD_PALETTE), nullptr,
                              q32::ChangePaletteDialog, 0),
              2);
    // With no editor open there are no keys to report, and a null pointer is accepted for the
    // address.
    EXPECT_EQ(q32::PaletteDialogKeys(nullptr), 0);
}

// ---- through the library's export, and a host process ----------------------

using GenerateFn = int32_t(Q32CALL *)(GenerateRequest);

GenerateFn LibraryGenerate() {
    // Looks the function up by its exported name, as a host program can. The result is null if the
    // name is not exported, which the callers check before use.
    return reinterpret_cast<GenerateFn>(
        reinterpret_cast<void *>(GetProcAddress(Library(), "q32GenerateTexture")));
}

struct ModeOneCase {
    const char *name;
    bool record; // the request names a record (else the dialog edits a default one)
    int end;     // IDOK or IDCANCEL
    int32_t result;
    int32_t hue; // the caller's hue afterwards
};

class LibraryExportModeOne : public ::testing::TestWithParam<ModeOneCase> {};

// Mode 1 opens the dialog on the caller's record (or a default one) and
// tells whether the user confirmed.
TEST_P(LibraryExportModeOne, OpensTheDialogOnTheRequestsRecord) {
    const ModeOneCase &c = GetParam();
    const GenerateFn generate = LibraryGenerate();
    ASSERT_NE(generate, nullptr);
    Record rec(0, 1);
    GenerateRequest req = {};
    req.mode = Q32_MODE_DIALOG;
    req.data = c.record ? rec.td : nullptr;
    const int32_t images = buf32LiveCount();
    ScriptGuard guard("Texture", [&c](HWND d) {
        EXPECT_EQ(Text(d, IDC_TX_HUE_EDIT), "40");
        Type(d, IDC_TX_HUE_EDIT, "123");
        Tick(d);
        Click(d, c.end);
    });
    // The export returns 1 for OK and 0 for Cancel, unlike the dialog's own 1 and 2.
    EXPECT_EQ(generate(req), c.result);
    EXPECT_TRUE(guard.ran());
    // In the rows without a record rec is not part of the request, so its hue stays 40 even after
    // OK on 123.
    EXPECT_EQ(rec->hue, c.hue);
    EXPECT_EQ(buf32LiveCount(), images) << "an image left behind";
}

INSTANTIATE_TEST_SUITE_P(
    LibraryExport, LibraryExportModeOne,
    ::testing::Values(ModeOneCase{"Cancel", true, IDCANCEL, 0, 40},
                      ModeOneCase{"Ok", true, IDOK, 1, 123},
                      ModeOneCase{"OkWithoutARecord", false, IDOK, 1, 40},
                      ModeOneCase{"CancelWithoutARecord", false, IDCANCEL, 0, 40}),
    [](const ::testing::TestParamInfo<ModeOneCase> &i) { return std::string(i.param.name); });

// Mode 4 on the record: the library allocates a width × height image.
GenerateRequest ModeFour(TextureData *td, BufferHandle *image, int32_t width, int32_t height) {
    GenerateRequest req = Request(td, image, width, height);
    req.mode = Q32_MODE_DIALOG_RENDER;
    return req;
}

TEST(LibraryExport, ModeFourCancelledReleasesTheImage) {
    const GenerateFn generate = LibraryGenerate();
    ASSERT_NE(generate, nullptr);
    Record rec(0, 1);
    BufferHandle image = 0;
    const GenerateRequest req = ModeFour(rec.td, &image, 32, 16);
    const int32_t images = buf32LiveCount();
    ScriptGuard guard("Texture", [](HWND d) { Click(d, IDCANCEL); });
    EXPECT_EQ(generate(req), 0);
    EXPECT_TRUE(guard.ran());
    // The caller's handle is 0 after Cancel, so there is nothing for it to free.
    EXPECT_EQ(image, 0u);
    // No image stays, the preview's blank one neither.
    EXPECT_EQ(buf32LiveCount(), images);
}

// The host's view of a value typed just before Enter: the record and the
// texture rendered after the dialog both have it.
TEST(LibraryExport, ModeFourRendersTheValueTypedJustBeforeEnter) {
    const GenerateFn generate = LibraryGenerate();
    ASSERT_NE(generate, nullptr);
    Record rec(0, 1);
    BufferHandle image = 0;
    const GenerateRequest req = ModeFour(rec.td, &image, 48, 40);
    ScriptGuard guard("Texture", [](HWND d) {
        KillTimer(d, q32::kApplyTimer);
        TypeKeys(d, IDC_TX_XSIZE_EDIT, "20");
        // Enter is posted right after the digits and no tick is sent, so the value can only arrive
        // through the closing of the dialog.
        PostKey(VK_RETURN);
    });
    ASSERT_EQ(generate(req), 1);
    EXPECT_TRUE(guard.ran());
    EXPECT_EQ(rec->xSize, 20);
    std::vector<uint8_t> px(48 * 40 * 3);
    buf32GetMem(image, 0, 0, 48, 40, px.data());
    buf32Free(image);
    Record want(0, 1);
    want->xSize = 20;
    EXPECT_TRUE(px == Render(*want.td, 48, 40)) << "not the texture of xSize 20";
}

// The demo host in its own process: the user confirms, the texture lands
// in the BMP file, as a render of the same record gives it.
TEST(DemoHost, OkWritesTheTextureAsBmp) {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string dir = exe;
    // Cuts the path after its last slash or backslash, so texhost.exe has to lie in the same
    // directory as the test program.
    dir.resize(dir.find_last_of("\\/") + 1);
    const std::string bmp = std::string(Q32_ARTIFACT_DIR) + "/texhost.bmp";
    CreateDirectoryA(Q32_ARTIFACT_DIR, nullptr);
    // Removes the file of an earlier run, which could otherwise pass for this one's output.
    DeleteFileA(bmp.c_str());
    std::string cmd =
        "\"" + dir + "texhost.exe\" out=" + bmp + " width=40 height=24 hue=200 noiseType=1";
    STARTUPINFOA si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(
        CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    HWND dlg = nullptr;
    for (int i = 0; i < 1000 && !dlg; ++i) {
        // #32770 is the window class of Windows dialogs in general, so another program's dialog
        // with the same title would match. The process number decides; until it fits the loop
        // waits, for up to 1000 x 10 ms = 10 s.
        HWND w = FindWindowA("#32770", "Texture");
        DWORD pid = 0;
        if (w && GetWindowThreadProcessId(w, &pid) && pid == pi.dwProcessId)
            dlg = w;
        else
            Sleep(10);
    }
    EXPECT_NE(dlg, nullptr);
    if (dlg)
        PostMessageA(dlg, WM_COMMAND, IDOK, 0);
    // The message was only posted, so the wait covers closing the dialog, rendering and writing
    // the file, up to 60 s.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    // Starts at 99 so that a failed query does not look like success.
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    EXPECT_EQ(code, 0u);

    FILE *f = std::fopen(bmp.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> file;
    for (int c; (c = std::fgetc(f)) != EOF;)
        file.push_back(uint8_t(c));
    std::fclose(f);
    BITMAPFILEHEADER fh;
    BITMAPINFOHEADER ih;
    ASSERT_GE(file.size(), sizeof fh + sizeof ih);
    std::memcpy(&fh, file.data(), sizeof fh);
    std::memcpy(&ih, file.data() + sizeof fh, sizeof ih);
    ASSERT_EQ(ih.biWidth, 40);
    ASSERT_EQ(ih.biHeight, 24);
    ASSERT_EQ(ih.biBitCount, 24);
    // BMP rows are padded to a multiple of 4 bytes; 40 x 3 = 120 is one already, so the stride is
    // 120.
    const size_t stride = (40 * 3 + 3) & ~size_t(3);
    ASSERT_GE(file.size(), fh.bfOffBits + stride * 24);

    Record rec(0, 1);
    rec->hue = 200;
    rec->noiseType = 1;
    const std::vector<uint8_t> want = Render(*rec.td, 40, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) {
            // A positive height in a BMP means that the bottom row comes first, so image row 0 is
            // file row 23. Each pixel is stored as blue, green, red, while the render gives red,
            // green, blue, hence the crossed comparison.
            const uint8_t *p = &file[fh.bfOffBits + size_t(23 - y) * stride + size_t(x) * 3];
            const uint8_t *q = &want[(size_t(y) * 40 + x) * 3];
            ASSERT_TRUE(p[0] == q[2] && p[1] == q[1] && p[2] == q[0]) << x << "," << y;
        }
}

} // namespace
