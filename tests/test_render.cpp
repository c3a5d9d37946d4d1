// The generator: colour lookup, tiles, masks, progress, the emboss grid,
// inputs outside the ranges and every allocation failure.
#include "render_support.h"
#include "synth/noise.h"
#include "synth/pattern.h"
#include "synth/progress.h"
#include "synth/render.h"

#include <climits>
#include <cmath>
#include <functional>
#include <string>

using q32test::Image;
using q32test::LastError;
using q32test::Record;
using q32test::Recorder;
using q32test::Request;

namespace {

// Word order of the fourteen parameters.
enum Field {
    // Each value is the index of a 32-bit word in TextureData, as Word uses it, so the order must
    // follow the record's layout. The parameters run from 0 (kBetter) to 13 (kBack), and
    // kColorCount is word 14, just after them. Inserting a name in the middle would shift every
    // later one.
    kBetter,
    kNoise,
    kXSize,
    kYSize,
    kCoor,
    kShift,
    kAmp,
    kHiFreq,
    kDFact,
    kDBias,
    kXyz,
    kMaxRandom,
    kHue,
    kBack,
    kColorCount
};

// Treats the record as an array of 32-bit words, so that a loop can pick a parameter by number.
// There is no bounds check: the caller must pass an index that lies inside the record.
int32_t &Word(TextureData *td, int field) {
    return reinterpret_cast<int32_t *>(td)[field];
}

// A render into fresh images of w × h: RGB and index bytes.
struct Render {
    // Callers check this before they look at the bytes: the vectors are filled in after a failed
    // render too.
    int32_t result = 0;
    // rgb holds three bytes per pixel and index one, in rows without gaps, so pixel (x, y) starts
    // at 3 · (y · w + x) and y · w + x.
    std::vector<uint8_t> rgb, index, table;
};

// Every call renders into images of its own, so two results can be compared without anything
// carried over from an earlier render. The images end with the call and only the copied bytes are
// returned. A null hook leaves the built-in one in place, and mask 0 means no mask.
Render RenderInto(TextureData *td, int32_t w, int32_t h, const ProgressHook *hook = nullptr,
                  BufferHandle mask = 0) {
    Image dest(24, w, h), index(8, w, h);
    Render out;
    // Filled beforehand, so that a test can tell a table the render wrote from one it left alone.
    out.table = q32test::Table(7);
    GenerateRequest req = Request(td, &dest.h);
    // The request takes the address of a handle, not the handle. idx must therefore live until
    // q32GenerateTexture returns.
    BufferHandle idx = index.h;
    req.index = &idx;
    req.mask = mask;
    req.colorTableOut = out.table.data();
    req.hook = hook;
    out.result = q32GenerateTexture(req);
    out.rgb = dest.Pixels();
    out.index = index.Pixels();
    return out;
}

// ---- colour lookup and clamp ----------------------------------------------

TEST(ColorLookup, BlendsNeighboursOnlyWithBetterQuality) {
    // 256 entries of three bytes each. Only the four entries set below are looked up, two
    // neighbouring pairs: one in the middle and one at the upper end.
    std::vector<uint8_t> table(768, 0);
    auto set = [&](int i, uint8_t r, uint8_t g, uint8_t b) {
        table[3 * i] = r;
        table[3 * i + 1] = g;
        table[3 * i + 2] = b;
    };
    set(10, 100, 0, 255);
    set(11, 201, 255, 0);
    set(254, 1, 2, 3);
    set(255, 9, 8, 7);
    // With better quality the fraction of g weighs the entry above: 10.25 gives 100 · 0.75 + 201 ·
    // 0.25 = 125.25, stored as 125. Without it the fraction is dropped, so 254.99 is entry 254. At
    // 255.0 there is no entry above, and the result must be entry 255 itself rather than a read
    // past the table.
    struct Case {
        double g;
        bool better;
        int expect[3];
    } cases[] = {
        {10.5, true, {150, 127, 127}}, {10.5, false, {100, 0, 255}}, {10.0, true, {100, 0, 255}},
        {10.25, true, {125, 63, 191}}, {255.0, true, {9, 8, 7}},     {254.5, true, {5, 5, 5}},
        {254.99, false, {1, 2, 3}},
    };
    for (const Case &c : cases) {
        uint8_t rgb[3];
        q32::ColorLookup(table.data(), c.g, c.better, rgb);
        EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}),
                  (std::vector<int>(c.expect, c.expect + 3)))
            << "g " << c.g << " better " << c.better;
    }
}

// NaN compares false with every bound, so a clamp written as two plain comparisons can let it
// through, and converting it to an integer afterwards is undefined. A value within the range keeps
// its fraction (12.75), which the colour blend needs.
TEST(ColorLookup, ClampTakesNanAndNegativesToZero) {
    EXPECT_EQ(q32::ClampGrey(300.0), 255.0);
    EXPECT_EQ(q32::ClampGrey(255.0), 255.0);
    EXPECT_EQ(q32::ClampGrey(-0.5), 0.0);
    EXPECT_EQ(q32::ClampGrey(std::nan("")), 0.0);
    EXPECT_EQ(q32::ClampGrey(-INFINITY), 0.0);
    EXPECT_EQ(q32::ClampGrey(INFINITY), 255.0);
    EXPECT_EQ(q32::ClampGrey(12.75), 12.75);
}

// ---- noise path -------------------------------------------------------------

// Turbulence over a tile of 16 × 24.
void SetNoisePathRecord(TextureData *td) {
    td->noiseType = Q32_NOISE_TURBULENCE;
    // The tile is the period times the cell size: 8 · 2 = 16 wide and 8 · 3 = 24 high. Tests that
    // use the numbers 16 and 24 depend on these three fields together.
    td->maxRandom = 8;
    td->xSize = 2;
    td->ySize = 3;
    td->amplitude = 100;
    td->hiFreq = 3;
    td->backImage = 0;
}

// GoogleTest builds a new fixture for each test, so a test may change the record without restoring
// it.
class NoisePath : public ::testing::Test {
  protected:
    Record rec;
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use the
        // record without checking it again.
        ASSERT_NE(rec.td, nullptr);
        SetNoisePathRecord(rec.td);
    }
};

// 40 is 2 · 16 + 8 and 60 is 2 · 24 + 12, so whole and partial copies occur both across and down.
TEST_F(NoisePath, ImageBeyondTheTileRepeatsIt) {
    for (int back : {0, 9}) {
        // Run with and without a background pattern, because the pattern has to repeat with the
        // tile as well.
        rec->backImage = back;
        // tile 16 × 24; the image holds two tiles and a part in each direction
        Render r = RenderInto(rec.td, 40, 60);
        ASSERT_EQ(r.result, 1);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 40; ++x) {
                // The row step is the image width 40 for both offsets, not the tile width. Pixel
                // (35, 50) has its source at (3, 2): at is 2035 and src is 83.
                const size_t at = size_t(y) * 40 + x, src = size_t(y % 24) * 40 + x % 16;
                ASSERT_EQ(r.index[at], r.index[src]) << back << ": " << x << "," << y;
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(r.rgb[3 * at + k], r.rgb[3 * src + k]);
            }
        // the tile itself is not flat
        EXPECT_NE(r.index[0 * 40 + 5], r.index[7 * 40 + 11]);
    }
}

// Turbulence without octaves is −0.3 everywhere: one grey level, 51 for
// amplitude 100 and shift 50, and the end entries once it is clamped.
TEST_F(NoisePath, TurbulenceWithoutOctavesIsOneLevel) {
    // The levels fit (−0.3 · amplitude + shift) · 2.55, clamped to 0 … 255. Amplitude 100 and
    // shift 50 give 20 · 2.55 = 51, while amplitude −1000 gives 300 · 2.55, which ends at 255.
    rec->hiFreq = 0;
    struct Case {
        int32_t amplitude, shift, level;
    } cases[] = {{100, 50, 51}, {-1000, 0, 255}, {1000, 0, 0}, {0, 200, 255}, {0, -5, 0}};
    for (const Case &c : cases) {
        rec->amplitude = c.amplitude;
        rec->shift = c.shift;
        Render r = RenderInto(rec.td, 20, 10);
        ASSERT_EQ(r.result, 1);
        for (size_t i = 0; i < r.index.size(); ++i) {
            ASSERT_EQ(r.index[i], c.level) << c.amplitude << " " << c.shift;
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(r.rgb[3 * i + k], r.table[3 * c.level + k]);
        }
    }
}

// Amplitude 0 removes the noise, so the shift alone sets the grey level. A whole level gives the
// entry above no weight, and the blend then returns the same colour as the plain lookup.
TEST_F(NoisePath, WholeLevelsLookTheSameWithAndWithoutBetterQuality) {
    rec->amplitude = 0;
    for (int32_t shift : {0, 100}) { // grey levels 0 and 255
        rec->shift = shift;
        rec->betterQuality = 0;
        Render plain = RenderInto(rec.td, 6, 6);
        rec->betterQuality = 1;
        Render better = RenderInto(rec.td, 6, 6);
        EXPECT_EQ(plain.rgb, better.rgb);
        EXPECT_EQ(plain.index[0], shift ? 255 : 0);
    }
    rec->amplitude = 100;
    rec->shift = 50; // fractional levels: the blend shows
    Render blended = RenderInto(rec.td, 16, 24);
    rec->betterQuality = 0;
    Render stepped = RenderInto(rec.td, 16, 24);
    // The index image stores the whole level in both qualities, so the setting may change the
    // colours only.
    EXPECT_EQ(blended.index, stepped.index);
    EXPECT_NE(blended.rgb, stepped.rgb);
}

// Type 4 lies just past the emboss type 3, and the extremes would show a type used as an array
// index. The reference is rendered first, while the record still holds the turbulence type from
// the fixture.
TEST_F(NoisePath, OtherNoiseTypesRenderTurbulence) {
    const Render turbulence = RenderInto(rec.td, 16, 16);
    for (int32_t type : {4, -1, INT32_MAX, INT32_MIN}) {
        rec->noiseType = type;
        const Render r = RenderInto(rec.td, 16, 16);
        EXPECT_EQ(r.rgb, turbulence.rgb) << type;
        EXPECT_EQ(r.index, turbulence.index) << type;
    }
}

// Emboss is left out because it does not take the noise path. The size 16 × 24 is exactly one
// tile, so every compared pixel is computed and none is a copy.
TEST_F(NoisePath, CoorTypesOutsideOneToFourAllHoldZAtZero) {
    for (int32_t noise : {Q32_NOISE_GRADIENT, Q32_NOISE_DIFFERENCE, Q32_NOISE_TURBULENCE}) {
        rec->noiseType = noise;
        rec->coorType = 0;
        const Render zero = RenderInto(rec.td, 16, 24);
        for (int32_t coor : {5, 100, -1, INT32_MIN, INT32_MAX}) {
            rec->coorType = coor;
            EXPECT_EQ(RenderInto(rec.td, 16, 24).index, zero.index) << noise << " " << coor;
        }
        // and each of 1 … 4 forms a texture of its own
        std::vector<std::vector<uint8_t>> seen{zero.index};
        // seen starts with the image of type 0 and grows by one per round, so each type is
        // compared with type 0 and with all types before it.
        for (int32_t coor = 1; coor <= 4; ++coor) {
            rec->coorType = coor;
            const Render r = RenderInto(rec.td, 16, 24);
            for (const auto &s : seen)
                EXPECT_NE(r.index, s) << noise << " " << coor;
            seen.push_back(r.index);
        }
    }
}

// Masked renders of 40 × 30 (tile 16 × 24): every pixel of the tile is
// computed whatever the mask; a copied pixel is its tile counterpart where
// the mask is open, else 0.
TEST_F(NoisePath, MaskIsConsultedOnlyForCopies) {
    // The lambdas in the table capture this one by reference, so it has to be declared before
    // cases and live as long.
    auto inTile = [](int x, int y) { return x < 16 && y < 24; };
    struct Case {
        const char *what;
        // Given per case because the mask need not have the size of the image.
        int32_t w, h;                        // the mask image
        std::function<uint8_t(int, int)> at; // its bytes
        std::function<bool(int, int)> open;  // pixels that match the unmasked render
    } cases[] = {
        {"closed everywhere", 40, 30, [](int, int) { return uint8_t(0); }, inTile},
        // a mask that opens one copied pixel copies it from the tile
        {"one open pixel", 40, 30, [](int x, int y) { return uint8_t(x == 33 && y == 25); },
         [&](int x, int y) { return inTile(x, y) || (x == 33 && y == 25); }},
        // Row 5 of the tile is closed beyond the tile's width; row 29 copies
        // row 5 and is open everywhere, so its pixels beyond the tile's width
        // come from the tile itself, not from the black copies of row 5.
        {"row 5 closed beyond the tile", 40, 30,
         [](int x, int y) { return uint8_t(!(y == 5 && x >= 16)); },
         [](int x, int y) { return !(y == 5 && x >= 16); }},
        // a mask of another size counts as 0 outside itself
        {"mask of 20 x 26", 20, 26, [](int, int) { return uint8_t(1); },
         [&](int x, int y) { return inTile(x, y) || (x < 20 && y < 26); }},
    };
    // The reference for every case: a masked pixel either equals this render or is 0 in the index
    // and in all three colour bytes.
    const Render unmasked = RenderInto(rec.td, 40, 30);
    for (const Case &c : cases) {
        Image mask(8, c.w, c.h);
        // The bytes are laid out with the mask's own width as row step, which differs from the
        // image's 40 in the last case.
        std::vector<uint8_t> m(size_t(c.w) * c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                m[size_t(y) * c.w + x] = c.at(x, y);
        mask.Fill(m);
        const Render r = RenderInto(rec.td, 40, 30, nullptr, mask.h);
        ASSERT_EQ(r.result, 1) << c.what;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                // Pixel (33, 25) belongs to tile pixel (1, 1): at is 25 · 40 + 33 = 1033 and src
                // is 41.
                const size_t at = size_t(y) * 40 + x, src = size_t(y % 24) * 40 + x % 16;
                const bool open = c.open(x, y);
                ASSERT_EQ(r.index[at], open ? unmasked.index[at] : 0)
                    << c.what << ": " << x << "," << y;
                // Compares with the tile pixel as well. In row 29 a copy taken from the already
                // masked row 5 would be black from column 16 on and fail here.
                if (open) {
                    ASSERT_EQ(r.index[at], unmasked.index[src]) << c.what << ": " << x << "," << y;
                }
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(r.rgb[3 * at + k], open ? unmasked.rgb[3 * at + k] : 0)
                        << c.what << ": " << x << "," << y;
            }
    }
}

// The image is larger than the 16 × 24 tile, so that there are copied pixels on which a mask could
// act at all.
TEST_F(NoisePath, MaskOrIndexThatIsNotEightBitsIsIgnored) {
    const Render plain = RenderInto(rec.td, 40, 30);
    Image wide(24, 40, 30);
    // Zeros would close the mask for every copied pixel. If the 24-bit image were consulted, the
    // render would turn black beyond the tile and differ from plain.
    wide.Fill(0);
    const Render r = RenderInto(rec.td, 40, 30, nullptr, wide.h);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.rgb, plain.rgb);
    // a 24-bit index image is not written
    Image dest(24, 40, 30), index(24, 40, 30);
    // A mark to compare with afterwards: all 3600 bytes must still be 9.
    index.Fill(9);
    GenerateRequest req = Request(rec.td, &dest.h);
    BufferHandle idx = index.h;
    req.index = &idx;
    EXPECT_EQ(q32GenerateTexture(req), 1);
    EXPECT_EQ(dest.Pixels(), plain.rgb);
    EXPECT_EQ(index.Pixels(), std::vector<uint8_t>(40 * 30 * 3, 9));
}

// The index image is wider and lower than the render, so one size exceeds it in each direction.
// Columns 20 … 29 keep their 9 and render rows 5 … 9 have no place to go. Each buffer is read with
// its own row step, 30 and 20.
TEST_F(NoisePath, IndexImageOfAnotherSizeGetsTheOverlap) {
    const Render plain = RenderInto(rec.td, 20, 10);
    Image dest(24, 20, 10), index(8, 30, 5);
    index.Fill(9);
    GenerateRequest req = Request(rec.td, &dest.h);
    BufferHandle idx = index.h;
    req.index = &idx;
    ASSERT_EQ(q32GenerateTexture(req), 1);
    const auto got = index.Pixels();
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(got[size_t(y) * 30 + x], x < 20 ? plain.index[size_t(y) * 20 + x] : 9);
}

TEST_F(NoisePath, ColorTableOutputIsTheTableUsed) {
    Render r = RenderInto(rec.td, 4, 4);
    // Starts from the same fill as the table in RenderInto, so bytes that the table function might
    // leave alone would still compare equal.
    auto expect = q32test::Table(7);
    q32Get256ColorTable(rec->colorCount, rec->colors, rec->hue, 0, expect.data());
    EXPECT_EQ(r.table, expect);
    // With this hue two samples are checked as a grey ramp: the first byte of entry 255 is 255 and
    // the second byte of entry 100 is 100.
    rec->hue = 360;
    r = RenderInto(rec.td, 4, 4);
    EXPECT_EQ(r.table[3 * 255], 255);
    EXPECT_EQ(r.table[3 * 100 + 1], 100);
}

// ---- progress -----------------------------------------------------------------

TEST_F(NoisePath, ReportsOnlyWhenTheWholePercentGrows) {
    // 50 rows over a range of 100 add 2 per row, so no row goes unreported.
    std::vector<int32_t> everyOther; // 50 rows: every row a grown percent
    for (int v = 2; v <= 100; v += 2)
        everyOther.push_back(v);
    // A step is start + range · rows done / rows, truncated, and is reported only if it exceeds
    // the last one. Three rows give 33, 66, 100. With 200 rows and a range of 1 the value stays 0
    // until the last row. A range of 10 over four rows adds 2, 5, 7, 10, hence INT32_MAX − 8, − 5,
    // − 3 and − 0.
    struct Case {
        int32_t width, rows, start, end;
        std::vector<int32_t> steps;
    } cases[] = {
        {7, 50, 0, 100, everyOther},
        {3, 3, 0, 100, {33, 66, 100}},
        {3, 200, 0, 1, {1}},
        {3, 4, 100, 0, {}}, // falling: never grows beyond the start
        {3, 4, 10, 10, {}}, // no range
        {3, 2, -50, 50, {0, 50}},
        {3, 4, INT32_MAX - 10, INT32_MAX, {INT32_MAX - 8, INT32_MAX - 5, INT32_MAX - 3, INT32_MAX}},
        {3, 2, INT32_MIN, INT32_MAX, {}}, // the 32-bit difference wraps to −1
    };
    for (const Case &c : cases) {
        Recorder r;
        const ProgressHook hook = r.Hook(c.start, c.end);
        ASSERT_EQ(RenderInto(rec.td, c.width, c.rows, &hook).result, 1);
        SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.start) + " … " +
                     std::to_string(c.end));
        EXPECT_EQ(r.Codes(2), c.steps);
        EXPECT_EQ(r.Codes(1), std::vector<int32_t>{c.start});
        EXPECT_EQ(r.Codes(4), std::vector<int32_t>{c.end});
        // One start and one end call besides the steps. The total also rules out calls with any
        // other code.
        ASSERT_EQ(r.calls.size(), c.steps.size() + 2);
        EXPECT_EQ(r.calls.front(), std::make_pair(1, c.start));
        EXPECT_EQ(r.calls.back(), std::make_pair(4, c.end));
    }
}

// A callback that answers 0 stops the render after that row, in any pass of
// either path: code 4 still arrives, the error is 5200, and nothing reaches
// the destination, the index image or the table output.
TEST(RenderCancel, StopsAfterThatRowAndWritesNothing) {
    // percentPerReport is the growth between two code 2 calls. On the emboss path 4 · 50 rows make
    // 0.5 % each, so every second row reports. Reports 1, 30, 60 and 90 then fall on rows 2, 60,
    // 120 and 180 of 200, one in each of the four passes.
    struct Case {
        int32_t noiseType, width, cancelAt, percentPerReport;
    } cases[] = {
        {Q32_NOISE_TURBULENCE, 20, 1, 2},                              // 50 rows: 2 % a row
        {Q32_NOISE_TURBULENCE, 4, 5, 2},  {Q32_NOISE_EMBOSS, 8, 1, 1}, // four passes: 0.5 % a row
        {Q32_NOISE_EMBOSS, 8, 30, 1},     {Q32_NOISE_EMBOSS, 8, 60, 1},
        {Q32_NOISE_EMBOSS, 8, 90, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("noise type " + std::to_string(c.noiseType) + ", cancel at report " +
                     std::to_string(c.cancelAt));
        // A new record per case. The emboss cases use it as it comes, the others are switched to
        // the noise path.
        Record rec;
        if (c.noiseType != Q32_NOISE_EMBOSS)
            SetNoisePathRecord(rec.td);
        Recorder r;
        r.cancelAt = c.cancelAt;
        const ProgressHook hook = r.Hook(0, 100);
        Image dest(24, c.width, 50), index(8, c.width, 50);
        // 77, 66 and 55 mark the three outputs, so that a single byte written before the cancel
        // would show.
        dest.Fill(77);
        index.Fill(66);
        auto table = q32test::Table(55);
        GenerateRequest req = Request(rec.td, &dest.h);
        BufferHandle idx = index.h;
        req.index = &idx;
        req.colorTableOut = table.data();
        req.hook = &hook;
        // Clears what earlier calls left behind, so that the error read below belongs to this
        // render.
        c32ClearDLLErrInfo();
        EXPECT_EQ(q32GenerateTexture(req), 0);
        EXPECT_EQ(LastError(), (std::vector<int32_t>{5200, 9, 1}));
        // The whole expected sequence: the start call, the reports up to and including the one
        // answered with 0, then the end call. Cancelling at report 5 with 2 % each gives 2, 4, 6,
        // 8, 10. The end call carries the end value 100, not the percentage reached.
        std::vector<std::pair<int32_t, int32_t>> calls{{1, 0}};
        for (int32_t k = 1; k <= c.cancelAt; ++k)
            calls.emplace_back(2, k * c.percentPerReport);
        calls.emplace_back(4, 100);
        EXPECT_EQ(r.calls, calls);
        EXPECT_EQ(dest.Pixels(), std::vector<uint8_t>(size_t(c.width) * 50 * 3, 77));
        EXPECT_EQ(index.Pixels(), std::vector<uint8_t>(size_t(c.width) * 50, 66));
        EXPECT_EQ(table, q32test::Table(55));
    }
}

// The callback pointer is null here, so the render has to check it before each call.
TEST_F(NoisePath, HookWithoutCallbackRendersLikeTheBuiltInHook) {
    const ProgressHook silent{0, nullptr, 0, 0, 100};
    const Render a = RenderInto(rec.td, 16, 24, &silent);
    const Render b = RenderInto(rec.td, 16, 24, nullptr);
    ASSERT_EQ(a.result, 1);
    EXPECT_EQ(a.rgb, b.rgb);
    // The built-in hook: a callback that answers 1, start and end 0.
    const ProgressHook &builtin = q32::BuiltinHook();
    EXPECT_EQ(builtin.start, 0);
    EXPECT_EQ(builtin.end, 0);
    ASSERT_NE(builtin.callback, nullptr);
    // Any answer but 0 lets a render go on, so the built-in callback must not return 0.
    EXPECT_EQ(builtin.callback(2, 0, 0, 0), 1);
}

// The arguments are bytes done, range, total bytes and start, and the result is start + done ·
// range / total: 21 · 100 / 50 = 42.
TEST(Progress, PercentArithmetic) {
    EXPECT_EQ(q32::ProgressPercent(21, 100.0f, 50, 0), 42);
    EXPECT_EQ(q32::ProgressPercent(1, 100.0f, 3, 0), 33);
    EXPECT_EQ(q32::ProgressPercent(1, -100.0f, 3, 0), -33); // toward zero
    EXPECT_EQ(q32::ProgressPercent(5, 100.0f, 0, 7), 7);    // no bytes: stays at start
    // 3 · 2^31 bytes do not fit in 32 bits, so the counts have to be 64 bits wide.
    EXPECT_EQ(q32::ProgressPercent(int64_t(3) << 31, 100.0f, int64_t(3) << 31, 0), 100);
    // The result stops at the 32-bit limits. Converting an out-of-range floating-point value to an
    // integer is undefined in C++, so the limit has to be applied before the conversion.
    EXPECT_EQ(q32::ProgressPercent(10, 4294967296.0, 1, 0), INT32_MAX);
    EXPECT_EQ(q32::ProgressPercent(10, -4294967296.0, 1, 0), INT32_MIN);
    // the range is a float: 16777217 is held as 16777216
    EXPECT_EQ(q32::ProgressPercent(1, double(float(16777217)), 1, 0), 16777216);
}

// ---- emboss path ----------------------------------------------------------------

class EmbossPath : public ::testing::Test {
  protected:
    Record rec; // noiseType 3 by default
};

// Grid value of a draw u without a pattern.
int GridValue(uint16_t u, int amplitude) {
    // The draw is scaled by the amplitude around the middle grey 128, clamped and cut to a whole
    // number. At amplitude 100 the first two draws give 170 and 99, which are 42 above and 29
    // below 128. At amplitude 0 the result is 128 for any draw.
    return int(q32::ClampGrey(q32::SignedUnit(u) * amplitude + 128.0));
}

TEST_F(EmbossPath, FirstDrawsAre170And99) {
    rec->amplitude = 100;
    rec->backImage = 0;
    // Distance 0 switches the embossing off, so the index image shows the grid values themselves.
    rec->hiFreq = 0;
    const Render r = RenderInto(rec.td, 3, 1);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.index[0], 170);
    EXPECT_EQ(r.index[1], 99);
    // Same seed as the render's. The two discarded draws belong to the first two pixels, so the
    // third value also proves that exactly one draw is spent per pixel.
    q32::Random16 random{32768};
    random.Next();
    random.Next();
    EXPECT_EQ(r.index[2], GridValue(random.Next(), 100));
    EXPECT_EQ(r.rgb[0], r.table[3 * 170]);
}

TEST_F(EmbossPath, FlatGridWithoutPatternIsEntry128) {
    rec->backImage = 0; // amplitude 0: every draw is 128
    // The record keeps its emboss distance: on a flat grid both neighbours are equal and (128 −
    // 128) · 0.5 + 128 is 128 again.
    const Render r = RenderInto(rec.td, 9, 7);
    ASSERT_EQ(r.result, 1);
    for (size_t i = 0; i < r.index.size(); ++i) {
        ASSERT_EQ(r.index[i], 128);
        ASSERT_EQ(r.rgb[3 * i + 1], r.table[3 * 128 + 1]);
    }
}

// The pattern-9 value that a flat draw becomes at pattern position (x, y).
int Pattern9(int x, int y, int period) {
    // Passes the flat draw 128 as a fraction of 255, with a cell size of 1 × 1, then clamps and
    // truncates as GridValue does.
    return int(
        q32::ClampGrey(q32::BackgroundPattern(9, x, y, 1, 1, period, 128.0 * 0.00392156862745098)));
}

TEST_F(EmbossPath, DefaultRecordIsPattern9Embossed) {
    // The image is 5 columns and 3 rows larger than the period, so an index past the edge and its
    // value taken into the period differ.
    const int w = 45, h = 43, period = 40, d = 2;
    const Render r = RenderInto(rec.td, w, h);
    ASSERT_EQ(r.result, 1);
    // Outside the grid a neighbour is drawn afresh at its index taken into
    // the period; with amplitude 0 every draw is the pattern alone.
    auto wrap = [&](int i, int last) {
        if (i >= 0 && i <= last)
            return i;
        // Beyond the right edge 46 becomes 46 % 40 = 6, and left of the image −2 becomes 40 − 2 =
        // 38. Indexes from 40 to the last one are inside the grid and are not reduced.
        return i > last ? i % period : period - (-i) % period;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int prev = Pattern9(wrap(x - d, w - 1), wrap(y - d, h - 1), period);
            const int next = Pattern9(wrap(x + d, w - 1), wrap(y + d, h - 1), period);
            // Half the difference around 128. With both values in 0 … 255 the sum lies between 0.5
            // and 255.5, so the truncated result always fits a byte.
            const int e = int((prev - next) * 0.5 + 128.0);
            ASSERT_EQ(r.index[size_t(y) * w + x], e) << x << "," << y;
        }
}

TEST_F(EmbossPath, NeighboursWrapInsideTheGridWithThePatternOff) {
    rec->backImage = 0;
    rec->amplitude = 100;
    // 5 × 5: grid row 0 takes its previous neighbour from row 3 and its next
    // from row 2.  One-pixel rows and columns wrap every index to 0.
    for (auto size : {std::make_pair(5, 5), std::make_pair(1, 1), std::make_pair(1, 6),
                      std::make_pair(6, 1), std::make_pair(7, 3)})
        for (int d : {2, -3, 1}) {
            const int w = size.first, h = size.second;
            // On this path hiFreq is the distance to the two diagonal neighbours. A negative one
            // swaps them, which turns light into dark.
            rec->hiFreq = d;
            const Render r = RenderInto(rec.td, w, h);
            ASSERT_EQ(r.result, 1);
            std::vector<int> grid(size_t(w) * h);
            q32::Random16 random{32768};
            // The draws are taken row by row, left to right. Any other order would give each point
            // another value.
            for (int &v : grid)
                v = GridValue(random.Next(), 100);
            // The remainder of a negative number is negative in C++, so indexes below 0 are
            // counted back from the end: for n = 5, −2 gives 4 − 1 % 5 = 3.
            auto wrap = [](int i, int n) { return i >= 0 ? i % n : n - 1 - (-1 - i) % n; };
            auto at = [&](int y, int x) { return grid[size_t(wrap(y, h)) * w + wrap(x, w)]; };
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int e = int((at(y - d, x - d) - at(y + d, x + d)) * 0.5 + 128.0);
                    ASSERT_EQ(r.index[size_t(y) * w + x], e)
                        << w << "x" << h << " d " << d << " at " << x << "," << y;
                }
        }
}

TEST_F(EmbossPath, CellsCutShortBlendTowardsTheLastColumn) {
    rec->backImage = 0;
    rec->amplitude = 100;
    rec->hiFreq = 0;
    rec->xSize = 4;
    rec->ySize = 4;
    // One row high, so blending happens along x only and each grid column takes a single draw.
    const Render r = RenderInto(rec.td, 10, 1); // grid columns 0, 4, 8, 9
    ASSERT_EQ(r.result, 1);
    q32::Random16 random{32768};
    int g[4];
    for (int &v : g)
        v = GridValue(random.Next(), 100);
    // The last cell spans columns 8 to 9 but is weighed with the full step of 4. Column 9 is
    // therefore a quarter of the way to g[3] and does not reach it, although g[3] is the value
    // drawn for that column. Each sum is truncated after the blend.
    const int expect[10] = {g[0],
                            int(g[0] * 0.75 + g[1] * 0.25),
                            int(g[0] * 0.5 + g[1] * 0.5),
                            int(g[0] * 0.25 + g[1] * 0.75),
                            g[1],
                            int(g[1] * 0.75 + g[2] * 0.25),
                            int(g[1] * 0.5 + g[2] * 0.5),
                            int(g[1] * 0.25 + g[2] * 0.75),
                            g[2],
                            int(g[2] * 0.75 + g[3] * 0.25)};
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(r.index[x], expect[x]) << x;
}

TEST_F(EmbossPath, MaskedPixelsKeepThePassValues) {
    rec->backImage = 0;
    rec->amplitude = 100;
    rec->hiFreq = 0;
    rec->xSize = 2;
    rec->ySize = 2;
    Image mask(8, 5, 5);
    // Closed everywhere, so no cell is blended and the bytes checked below are what the other
    // passes stored.
    mask.Fill(0);
    const Render r = RenderInto(rec.td, 5, 5, nullptr, mask.h);
    ASSERT_EQ(r.result, 1);
    // Grid point (0, 0): byte 0 its grid value 170 (its cell was skipped),
    // bytes 1 and 2 the grid value; the index keeps the grid value.
    EXPECT_EQ((std::vector<int>{r.rgb[0], r.rgb[1], r.rgb[2]}), (std::vector<int>{170, 170, 170}));
    EXPECT_EQ(r.index[0], 170);
    // a pixel between grid points stays 0
    EXPECT_EQ((std::vector<int>{r.rgb[3], r.rgb[4], r.rgb[5], r.index[1]}),
              (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(EmbossPath, ProgressStopsAt75WithoutEmbossing) {
    // Distance 0 leaves out the last of the four passes: 150 of 200 row steps are done, which is
    // 75 %.
    for (int32_t hiFreq : {0, 2}) {
        rec->hiFreq = hiFreq;
        Recorder r;
        const ProgressHook hook = r.Hook(0, 100);
        ASSERT_EQ(RenderInto(rec.td, 8, 50, &hook).result, 1);
        const auto steps = r.Codes(2);
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back(), hiFreq ? 100 : 75);
        // The first row reaches 0.5, which truncates to 0 and is no growth, so the first report
        // comes after the second row.
        EXPECT_EQ(steps.front(), 1) << "half a percent per row";
        // The end call carries the end value even where the steps stopped at 75.
        EXPECT_EQ(r.Codes(4), std::vector<int32_t>{100});
    }
}

// ---- inputs outside the ranges -------------------------------------------------

// Values that render nothing: result 0, no error code, no callback.
TEST(RenderInputs, RecordsThatRenderNothing) {
    // 65535 is the first period above the accepted range, whose upper end 65534 is used by the
    // tile test below.
    struct Case {
        int field;
        int32_t value;
    } cases[] = {
        {kMaxRandom, 0},     {kMaxRandom, -1},        {kMaxRandom, INT32_MIN},
        {kMaxRandom, 65535}, {kMaxRandom, INT32_MAX}, {kXSize, -1},
        {kYSize, INT32_MIN}, {kColorCount, 0},        {kColorCount, -1}, // no colour keys
    };
    for (int32_t noise : {Q32_NOISE_TURBULENCE, Q32_NOISE_EMBOSS})
        for (const Case &c : cases) {
            // the emboss path takes any period
            if (noise == Q32_NOISE_EMBOSS && c.field == kMaxRandom)
                continue;
            Record rec;
            rec->noiseType = noise;
            Word(rec.td, c.field) = c.value;
            Recorder r;
            const ProgressHook hook = r.Hook();
            c32ClearDLLErrInfo();
            const Render out = RenderInto(rec.td, 8, 8, &hook);
            EXPECT_EQ(out.result, 0) << c.field << " = " << c.value;
            // Not even the start and end calls arrive, unlike in a cancelled render: the record is
            // refused before progress begins.
            EXPECT_TRUE(r.calls.empty());
            EXPECT_EQ(LastError(), (std::vector<int32_t>{0, 0, 0}));
            EXPECT_EQ(out.table, q32test::Table(7));
            // Gives the record a positive key count again before it is destroyed at the end of
            // this pass.
            rec->colorCount = 26;
        }
}

TEST(RenderInputs, TileBeyondThirtyTwoBitsRendersNothingOnTheNoisePath) {
    Record rec;
    rec->maxRandom = 65534;
    // 65534 · 40000 = 2621360000 exceeds INT32_MAX (2147483647), so the tile width cannot be held
    // in a signed 32-bit number.
    rec->xSize = 40000;
    rec->noiseType = Q32_NOISE_TURBULENCE;
    EXPECT_EQ(RenderInto(rec.td, 4, 4).result, 0);
    rec->noiseType = Q32_NOISE_EMBOSS; // no tile to copy
    EXPECT_EQ(RenderInto(rec.td, 4, 4).result, 1);
    rec->noiseType = Q32_NOISE_TURBULENCE;
    rec->xSize = 32768; // 2147418112 fits
    EXPECT_EQ(RenderInto(rec.td, 4, 4).result, 1);
}

// Fault: the emboss path was refused for periods and tiles that only the
// noise basis cannot take.
TEST(RenderInputs, EmbossTakesAnyPeriod) {
    Record rec;
    rec->amplitude = 100;
    // Without a pattern the period is never read.
    rec->backImage = 0;
    // Rendered with the record's own period, as the reference for a render without a pattern.
    const Render plain = RenderInto(rec.td, 9, 7);
    ASSERT_EQ(plain.result, 1);
    // With a pattern a period below 1 makes a tile below 2 pixels, like 1,
    // and wraps outside neighbours by 1.
    rec->backImage = 9;
    rec->maxRandom = 1;
    const Render patterned = RenderInto(rec.td, 9, 7);
    ASSERT_EQ(patterned.result, 1);
    struct Case {
        int32_t backImage, maxRandom;
        const Render &expect;
    } cases[] = {
        {0, 0, plain},     {0, 70000, plain},  {0, INT32_MIN, plain},     {0, INT32_MAX, plain},
        {9, 0, patterned}, {9, -1, patterned}, {9, INT32_MIN, patterned},
    };
    for (const Case &c : cases) {
        rec->backImage = c.backImage;
        rec->maxRandom = c.maxRandom;
        // Distances 9 and −30 put both neighbours of every pixel outside the 9 × 7 grid, while 2
        // does so only near the edges.
        for (int32_t hiFreq : {2, 9, -30}) { // neighbours inside and outside the grid
            rec->hiFreq = hiFreq;
            Record same;
            ASSERT_EQ(q32TextureDataDuplicate(rec.td, &same.td), 1);
            // The copy differs from the record in its period only: 1 where a pattern is drawn,
            // else 40, a value within the range of the noise path as well.
            same->maxRandom = c.backImage ? 1 : 40;
            const Render expect = RenderInto(same.td, 9, 7);
            const Render r = RenderInto(rec.td, 9, 7);
            ASSERT_EQ(r.result, 1) << c.backImage << " " << c.maxRandom << " " << hiFreq;
            EXPECT_EQ(r.rgb, expect.rgb) << c.backImage << " " << c.maxRandom << " " << hiFreq;
            EXPECT_EQ(r.index, expect.index);
        }
    }
    // The record still holds the last case, pattern 9 with period INT32_MIN. Back at distance 2 it
    // must match the render made before the loop.
    rec->hiFreq = 2;
    EXPECT_EQ(RenderInto(rec.td, 9, 7).rgb, patterned.rgb);
}

TEST(RenderInputs, EmbossTakesATileBeyondThirtyTwoBits) {
    Record rec;
    rec->backImage = 0;
    rec->amplitude = 100;
    rec->hiFreq = 0;
    rec->maxRandom = 70000;
    // The step is larger than the image, which leaves the first column and the last one as grid
    // columns.
    rec->xSize = 30000000; // grid columns 0 and 7 only
    const Render r = RenderInto(rec.td, 8, 3);
    ASSERT_EQ(r.result, 1);
    // Every row is a grid row of two draws; column 0 keeps its grid value.
    q32::Random16 random{32768};
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(r.index[size_t(y) * 8], GridValue(random.Next(), 100)) << y;
        // Skips the draw of column 7, so that the next round starts at column 0 of the next row.
        random.Next();
    }
    rec->backImage = 9;
    EXPECT_EQ(RenderInto(rec.td, 8, 3).result, 1);
}

// Every field at its extremes: a deterministic render or a clean 0.
TEST(RenderInputs, ExtremeValuesInEveryField) {
    for (int32_t noise :
         {Q32_NOISE_GRADIENT, Q32_NOISE_DIFFERENCE, Q32_NOISE_TURBULENCE, Q32_NOISE_EMBOSS})
        for (int field = 0; field < 14; ++field)
            for (int32_t value : {INT32_MIN, -1, 0, INT32_MAX}) {
                // The noise type is set by the outer loop and decides what is expected below, so
                // it is not varied here.
                if (field == kNoise)
                    continue;
                Record rec;
                rec->noiseType = noise;
                // A small valid period, set before the field under test so that the latter wins
                // when it is the period itself.
                rec->maxRandom = 5;
                Word(rec.td, field) = value;
                // Two renders into separate images: a result that depended on uninitialised memory
                // would be likely to differ between them.
                const Render a = RenderInto(rec.td, 12, 7);
                const Render b = RenderInto(rec.td, 12, 7);
                EXPECT_EQ(a.result, b.result);
                EXPECT_EQ(a.rgb, b.rgb) << noise << " field " << field << " = " << value;
                // negative sizes; on the noise paths periods outside 1 … 65534
                // and tiles beyond 32 bits
                const bool size = field == kXSize || field == kYSize;
                // Size 0 is accepted on all paths. INT32_MAX as a size is refused on the noise
                // paths because five times that leaves 32 bits, but the emboss path has no tile to
                // hold.
                const bool refused = (size && value < 0) ||
                                     (noise != Q32_NOISE_EMBOSS &&
                                      ((field == kMaxRandom && (value < 1 || value > 65534)) ||
                                       (size && value == INT32_MAX)));
                EXPECT_EQ(a.result, refused ? 0 : 1)
                    << noise << " field " << field << " = " << value;
            }
}

TEST(RenderInputs, HugeOctaveCountsEndLikeOctave1024) {
    for (int32_t noise : {Q32_NOISE_DIFFERENCE, Q32_NOISE_TURBULENCE}) {
        Record rec;
        rec->noiseType = noise;
        rec->maxRandom = 4;
        rec->amplitude = 100;
        rec->dnoiseBias = 1;
        rec->hiFreq = 1024;
        const Render capped = RenderInto(rec.td, 6, 5);
        // 1025 is the first count beyond the limit. INT32_MAX also guards the running time:
        // without a limit the loop would go through two billion octaves for each of the 30 pixels.
        for (int32_t hiFreq : {1025, INT32_MAX}) {
            rec->hiFreq = hiFreq;
            const Render huge = RenderInto(rec.td, 6, 5);
            ASSERT_EQ(huge.result, 1);
            EXPECT_EQ(huge.rgb, capped.rgb) << noise << " " << hiFreq;
            EXPECT_EQ(huge.index, capped.index) << noise << " " << hiFreq;
        }
    }
}

TEST(RenderInputs, SizeZeroComputesEveryPixel) {
    for (int32_t noise :
         {Q32_NOISE_GRADIENT, Q32_NOISE_DIFFERENCE, Q32_NOISE_TURBULENCE, Q32_NOISE_EMBOSS})
        for (int32_t back : {0, 9}) {
            Record rec;
            rec->noiseType = noise;
            rec->amplitude = 100;
            rec->backImage = back;
            // The tile becomes 0 pixels wide on the noise paths, so there is nothing to copy from
            // and a remainder by the tile width must not be taken.
            rec->xSize = 0;
            const Render r = RenderInto(rec.td, 30, 20);
            EXPECT_EQ(r.result, 1) << noise << " " << back;
            if (noise == Q32_NOISE_EMBOSS) {
                // the emboss grid takes a step of 0 as 1
                rec->xSize = 1;
                // A step of 0 would not advance from one grid column to the next.
                EXPECT_EQ(RenderInto(rec.td, 30, 20).rgb, r.rgb) << back;
            }
        }
}

TEST(RenderInputs, NoKeyArrayRendersNothing) {
    Record rec;
    // Kept so that the record has its own key array again when it is destroyed.
    ColorEntry *keys = rec->colors;
    rec->colors = nullptr;
    EXPECT_EQ(RenderInto(rec.td, 4, 4).result, 0);
    rec->colors = keys;
}

TEST(RenderInputs, DestinationThatIsNotAColourImage) {
    Record rec;
    // One handle that means no image and one that names none.
    for (BufferHandle bad : {BufferHandle(0), BufferHandle(0x7fffffff)}) {
        EXPECT_EQ(q32::RenderTexture(0, bad, 0, nullptr, *rec.td, q32::BuiltinHook()), 0);
    }
    Image grey(8, 6, 6);
    grey.Fill(3);
    // Passed by address, so the generator could replace it. The last check shows that a refused
    // destination keeps its handle.
    BufferHandle h = grey.h;
    c32ClearDLLErrInfo();
    EXPECT_EQ(q32GenerateTexture(Request(rec.td, &h)), 0);
    EXPECT_EQ(LastError(), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(grey.Pixels(), std::vector<uint8_t>(36, 3));
    EXPECT_EQ(h, grey.h);
}

// ---- allocation failures (compat layer only) -------------------------------------

TEST(RenderAllocation, EveryFailurePointFailsCleanly) {
    Q32_REQUIRE_ALLOC_HOOK();
    for (int32_t noise : {Q32_NOISE_TURBULENCE, Q32_NOISE_EMBOSS}) {
        Record rec;
        rec->noiseType = noise;
        rec->maxRandom = 6;
        // An open mask of the image's size, so that the mask's own allocation is among the failure
        // points and the picture is not darkened.
        Image mask(8, 14, 9);
        mask.Fill(1);
        const Render reference = RenderInto(rec.td, 14, 9, nullptr, mask.h);
        ASSERT_EQ(reference.result, 1);
        int failures = 0;
        // Lets the first allocation fail, then the second, and so on. Once n exceeds the number a
        // render makes, nothing fails, the result is 1 and the loop ends.
        for (long n = 1;; ++n) {
            ASSERT_LT(n, 50) << "the render never succeeded";
            Image dest(24, 14, 9), index(8, 14, 9);
            dest.Fill(77);
            index.Fill(66);
            auto table = q32test::Table(55);
            Recorder r;
            const ProgressHook hook = r.Hook();
            GenerateRequest req = Request(rec.td, &dest.h);
            BufferHandle idx = index.h;
            req.index = &idx;
            req.mask = mask.h;
            req.colorTableOut = table.data();
            req.hook = &hook;
            // Counted after the test has made its own images and table, so a difference afterwards
            // can only come from the render.
            const long blocks = q32test::LiveBlocks();
            const int32_t images = buf32LiveCount();
            c32ClearDLLErrInfo();
            q32test::FailAllocation(n);
            const int32_t result = q32GenerateTexture(req);
            // Disarmed at once, so that a failure still pending cannot hit an allocation outside
            // the render.
            q32test::FailAllocation(0);
            EXPECT_EQ(q32test::LiveBlocks(), blocks) << n;
            EXPECT_EQ(buf32LiveCount(), images) << n;
            if (result == 1) {
                EXPECT_EQ(dest.Pixels(), reference.rgb);
                EXPECT_EQ(index.Pixels(), reference.index);
                break;
            }
            ++failures;
            EXPECT_EQ(LastError(), (std::vector<int32_t>{1001, 9, 1})) << n;
            // The allocations come before the start call, so a failed one leaves only the end
            // call.
            EXPECT_EQ(r.Codes(1), std::vector<int32_t>{}) << n;
            EXPECT_EQ(r.Codes(4), std::vector<int32_t>{100}) << n;
            EXPECT_EQ(dest.Pixels(), std::vector<uint8_t>(14 * 9 * 3, 77)) << n;
            EXPECT_EQ(index.Pixels(), std::vector<uint8_t>(14 * 9, 66)) << n;
            EXPECT_EQ(table, q32test::Table(55)) << n;
        }
        // gradients, permutation, table, mask, image, index, key copy
        EXPECT_EQ(failures, 7) << noise;
    }
}

} // namespace
