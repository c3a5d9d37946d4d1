/*
 * Checks the building of a 256-entry RGB table from colour keys, along with the HSV conversions
 * behind its hue shift. A typical test fills a table with a known byte, calls q32Get256ColorTable
 * with a few keys, a hue and a rotation, and compares entries read back as integer triples.
 * Prefilling matters because the function leaves entries outside its key ranges untouched.
 * Expected values are exact, so a change in rounding or truncation shows up as a failure.
 */
#include "color/colortable.h"
#include "support.h"

#include <array>

namespace {

using q32::HsvColor;
using q32::Rgb;

// Widens the bytes to int so that sums and failure messages work on numbers, not characters. There
// is no bounds check: i must stay in 0 to 255.
std::array<int, 3> Entry(const std::vector<uint8_t> &t, int i) {
    return {t[3 * i], t[3 * i + 1], t[3 * i + 2]};
}

// The second key is needed because a lone key writes nothing. Hue 360 can't be probed this way, as
// it turns the whole table into a grey ramp.
std::array<int, 3> ShiftKey(uint8_t r, uint8_t g, uint8_t b, int32_t hue) {
    // A single key at level 0 paired with a grey key: entry 0 is the key.
    const ColorEntry keys[2] = {{0, r, g, b, 0}, {255, 0, 0, 0, 0}};
    auto table = q32test::Table();
    q32Get256ColorTable(2, keys, hue, 0, table.data());
    return Entry(table, 0);
}

// Hues are whole degrees below 360, and greys carry kGreyHue with saturation 0. For 255,0,1 the
// hue lies 60/255 of a degree under 360 and must come out as 359, not wrap to 0.
TEST(Hsv, ConversionsOfKnownColours) {
    struct Case {
        uint8_t r, g, b;
        uint16_t h, s, v;
    } cases[] = {
        {255, 0, 0, 0, 255, 255},   {255, 128, 0, 30, 255, 255},    {255, 0, 255, 300, 255, 255},
        {255, 0, 1, 359, 255, 255}, {7, 7, 7, q32::kGreyHue, 0, 7}, {0, 0, 0, q32::kGreyHue, 0, 0},
    };
    for (const Case &c : cases) {
        const HsvColor hsv = q32::RgbToHsv(c.r, c.g, c.b);
        EXPECT_EQ(hsv.h, c.h) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(hsv.s, c.s);
        EXPECT_EQ(hsv.v, c.v);
    }
    const Rgb back = q32::HsvToRgb({30, 255, 255});
    EXPECT_EQ((std::array<int, 3>{back.r, back.g, back.b}), (std::array<int, 3>{255, 128, 0}));
}

// Even a shift of 0 passes through integer HSV, so colours may move slightly. For 10,200,30 the
// hue 126.3 becomes 126 and the saturation 242.25 becomes 242, which brings blue back as 29. Greys
// have no hue to turn and stay as they are.
TEST(Hsv, HueShiftOfKeys) {
    struct Case {
        uint8_t r, g, b;
        int32_t hue;
        std::array<int, 3> want;
    } cases[] = {
        {10, 200, 30, 0, {10, 200, 29}},
        {5, 130, 222, 0, {5, 132, 222}},
        {250, 220, 50, 0, {250, 220, 50}},
        {140, 0, 0, 0, {140, 0, 0}},
        {220, 70, 50, 0, {220, 70, 50}},
        {0, 128, 128, 0, {0, 128, 128}},
        {250, 220, 50, 40, {147, 250, 50}},
        {255, 0, 0, 120, {0, 255, 0}},
        {255, 0, 0, 240, {0, 0, 255}},
        // -40 acts as 65496: hue 0 → 336, hue 120 → 80.
        {255, 0, 0, -40, ShiftKey(255, 0, 0, 336)},
        {0, 255, 0, -40, ShiftKey(0, 255, 0, 320)},
        {77, 77, 77, 200, {77, 77, 77}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShiftKey(c.r, c.g, c.b, c.hue), c.want)
            << int(c.r) << "," << int(c.g) << "," << int(c.b) << " hue " << c.hue;
    // Green's hue of 120 explains its -40 row: 120 + 65496 = 65616 wraps in 16 bits to 80, the
    // same as 120 + 320 - 360. Red stays at 65496, which is 336 modulo 360.
    EXPECT_EQ(q32::RgbToHsv(0, 255, 0).h, 120);
    EXPECT_EQ(ShiftKey(255, 0, 0, -40), ShiftKey(255, 0, 0, 65496));
}

// Each channel is weighted by the distance to both keys: entry 1 has red 255 * 254 / 255 = 254 and
// blue 1. Both end levels are written with their exact key colours.
TEST(ColorTable, InterpolatesRedToBlue) {
    const ColorEntry keys[2] = {{0, 255, 0, 0, 0}, {255, 0, 0, 255, 0}};
    auto t = q32test::Table();
    q32Get256ColorTable(2, keys, 0, 0, t.data());
    EXPECT_EQ(Entry(t, 0), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(Entry(t, 1), (std::array<int, 3>{254, 0, 1}));
    EXPECT_EQ(Entry(t, 128), (std::array<int, 3>{127, 0, 128}));
    EXPECT_EQ(Entry(t, 254), (std::array<int, 3>{1, 0, 254}));
    EXPECT_EQ(Entry(t, 255), (std::array<int, 3>{0, 0, 255}));
}

TEST(ColorTable, GreyRampForHue360AndForGreyKeys) {
    const ColorEntry grey[2] = {{0, 0, 0, 0, 0}, {255, 255, 255, 255, 0}};
    const ColorEntry red[2] = {{0, 255, 0, 0, 0}, {255, 255, 0, 0, 0}};
    for (int32_t hue : {0, 40, 200, 359}) {
        auto t = q32test::Table(7);
        q32Get256ColorTable(2, grey, hue, 0, t.data());
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(Entry(t, i), (std::array<int, 3>{i, i, i}))
                << "hue " << hue << " entry " << i;
    }
    // Hue 360 ignores keys, count and rotation alike, so a null key pointer is accepted here and
    // the red keys leave no trace.
    for (int32_t count : {2, 0, -3}) {
        auto t = q32test::Table(7);
        q32Get256ColorTable(count, count > 0 ? red : nullptr, 360, 5, t.data());
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(Entry(t, i), (std::array<int, 3>{i, i, i}));
    }
}

// Rotation r hands the colour of key i to key (i + r) modulo the count, while the levels stay in
// place.
TEST(ColorTable, RotationMovesColoursNotLevels) {
    const ColorEntry keys[3] = {{0, 255, 0, 0, 0}, {128, 0, 255, 0, 0}, {255, 0, 0, 255, 0}};
    auto at = [&](int32_t rotation) {
        auto t = q32test::Table();
        q32Get256ColorTable(3, keys, 0, rotation, t.data());
        return std::array<std::array<int, 3>, 3>{Entry(t, 0), Entry(t, 128), Entry(t, 255)};
    };
    const auto a = std::array<int, 3>{255, 0, 0}, b = std::array<int, 3>{0, 255, 0},
               c = std::array<int, 3>{0, 0, 255};
    using Three = std::array<std::array<int, 3>, 3>;
    EXPECT_EQ(at(0), (Three{a, b, c}));
    EXPECT_EQ(at(1), (Three{c, a, b}));
    EXPECT_EQ(at(-1), (Three{b, c, a}));
    EXPECT_EQ(at(2), (Three{b, c, a}));
    EXPECT_EQ(at(3), (Three{a, b, c}));
    // INT32_MIN % 3 is -2, so this equals a rotation of 1. The extreme value has no positive int32
    // counterpart, so it can't simply be negated.
    EXPECT_EQ(at(INT32_MIN), at(int32_t(int64_t(INT32_MIN) % 3 + 3)));
    EXPECT_EQ(keys[0].r, 255) << "caller's keys changed";
}

// Only a pair of neighbouring keys with rising levels writes entries, from the first level to the
// second inclusive.
TEST(ColorTable, UnwrittenEntriesKeepTheCallersBytes) {
    const ColorEntry single[1] = {{40, 255, 0, 0, 0}};
    const ColorEntry falling[2] = {{200, 255, 0, 0, 0}, {100, 0, 0, 255, 0}};
    const ColorEntry shortRange[2] = {{0, 0, 0, 0, 0}, {100, 100, 100, 100, 0}};
    for (auto [count, keys] : {std::pair<int, const ColorEntry *>{1, single}, {2, falling}}) {
        auto t = q32test::Table(0xAB);
        q32Get256ColorTable(count, keys, 0, 0, t.data());
        EXPECT_EQ(t, q32test::Table(0xAB));
    }
    auto t = q32test::Table(0xAB);
    q32Get256ColorTable(2, shortRange, 0, 0, t.data());
    EXPECT_EQ(Entry(t, 100), (std::array<int, 3>{100, 100, 100}));
    for (int i = 101; i < 256; ++i)
        ASSERT_EQ(Entry(t, i), (std::array<int, 3>{0xAB, 0xAB, 0xAB}));
    // Nonzero rotation without keys writes nothing either.
    auto u = q32test::Table(0xAB);
    // With a count of 0, reducing the rotation modulo the count would divide by zero.
    q32Get256ColorTable(0, shortRange, 0, 1, u.data());
    EXPECT_EQ(u, q32test::Table(0xAB));
}

// Pairs are handled in key order: 0 to 128 is written, 128 to 100 falls and is skipped, then 100
// to 255 replaces entries 100 to 128. Entry 128 becomes 32540 / 155, truncated to 209.
TEST(ColorTable, LaterRisingPairOverwritesEarlier) {
    const ColorEntry keys[4] = {
        {0, 0, 0, 0, 0}, {128, 128, 128, 128, 0}, {100, 200, 200, 200, 0}, {255, 255, 255, 255, 0}};
    auto t = q32test::Table();
    q32Get256ColorTable(4, keys, 0, 0, t.data());
    EXPECT_EQ(Entry(t, 99), (std::array<int, 3>{99, 99, 99}));
    EXPECT_EQ(Entry(t, 100), (std::array<int, 3>{200, 200, 200}));
    const int at128 = (200 * (255 - 128) + 255 * (128 - 100)) / 155;
    EXPECT_EQ(Entry(t, 128), (std::array<int, 3>{at128, at128, at128}));
}

TEST(ColorTable, LevelsOutsideTheTableWriteOnlyInside) {
    // Guard bytes around the table catch any stray write.
    std::vector<uint8_t> buf(768 + 64, 0xEE);
    // Level 0 lies 100 steps into the 400 between -100 and 300, giving 200 * 100 / 400 = 50. The
    // pair from 300 upwards lies wholly past the table.
    const ColorEntry keys[3] = {
        {-100, 0, 0, 0, 0}, {300, 200, 200, 200, 0}, {INT32_MAX, 9, 9, 9, 0}};
    q32Get256ColorTable(3, keys, 0, 0, buf.data() + 32);
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(buf[i], 0xEE);
        ASSERT_EQ(buf[32 + 768 + i], 0xEE);
    }
    const int at0 = 200 * 100 / 400;
    EXPECT_EQ(buf[32], at0);
    // These levels are 2^32 - 1 apart, too far for int32 arithmetic. Entry 255 sits just past the
    // middle, so 127.5 truncates to 127.
    const ColorEntry wide[2] = {{INT32_MIN, 0, 0, 0, 0}, {INT32_MAX, 255, 255, 255, 0}};
    q32Get256ColorTable(2, wide, 0, 0, buf.data() + 32);
    EXPECT_EQ(buf[32 + 767], 127);
}

TEST(ColorTable, AllocationFailureWritesNothing) {
    Q32_REQUIRE_ALLOC_HOOK();
    const ColorEntry keys[2] = {{0, 255, 0, 0, 0}, {255, 0, 0, 255, 0}};
    auto t = q32test::Table(3);
    const long before = q32test::LiveBlocks();
    q32test::FailAllocation(1);
    q32Get256ColorTable(2, keys, 0, 0, t.data());
    // Disarmed before the checks, since building the comparison table allocates too.
    q32test::FailAllocation(0);
    EXPECT_EQ(t, q32test::Table(3));
    EXPECT_EQ(q32test::LiveBlocks(), before);
}

} // namespace
