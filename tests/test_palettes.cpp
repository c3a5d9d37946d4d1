/*
 * Checks the built-in colour palettes at three levels that must agree: the raw word array behind
 * PaletteCatalogue, the keys and count that q32GetPredefined256ColorTable hands out, and the
 * 256-entry RGB tables built from those keys. KeysOf and TableOf each run the export for one of
 * its outputs, and the tests compare the results with literal keys, with the raw words or with
 * q32Get256ColorTable run on the same keys. Key arrays arrive as Global memory that the caller
 * must free, so several tests also compare the count of live blocks before and after.
 */
#include "color/palettes.h"
#include "support.h"

#include <array>
#include <climits>
#include <set>
#include <string>

namespace {

// Key count of palette n at index n − 1, so the 78 at index 45 belongs to palette 46. The counts
// add up to the 645 keys that the layout test expects; a change to one palette's count has to
// change both.
constexpr int32_t kCounts[q32::kPaletteCount] = {
    2,  4,  6,  9,  8, 8,  6,  10, 8,  6,  7,  26, 6,  19, 10, 10, 2, 5,
    7,  7,  6,  23, 2, 20, 8,  23, 6,  32, 7,  10, 10, 13, 35, 3,  4, 11,
    23, 10, 24, 23, 3, 11, 17, 10, 19, 78, 17, 2,  4,  5,  6,  6,  8};

// kCounts takes its size from the constant, so a larger catalogue would compile with zeros in the
// new places; this stops the build instead.
static_assert(q32::kPaletteCount == 53, "the catalogue holds 53 palettes");

using Rgb = std::array<int, 3>;

// Widened to int so that a failed comparison prints numbers and not characters. Entry i is bytes
// 3i to 3i + 2, so i must stay below 256 for a 768-byte table.
Rgb Entry(const std::vector<uint8_t> &t, int i) {
    return {t[3 * i], t[3 * i + 1], t[3 * i + 2]};
}

// A key without its spare byte, which KeysOf checks for zero before dropping it.
struct Key {
    int32_t level, r, g, b;
};

// Keys of palette n through the export, with its count; empty on failure.
std::vector<Key> KeysOf(int32_t n) {
    int32_t count = -1;
    ColorEntry *keys = nullptr;
    std::vector<Key> out;
    if (!q32GetPredefined256ColorTable(n, 0, &count, &keys, nullptr))
        return out;
    // At least, not exactly: GlobalSize may report more than was asked for.
    EXPECT_GE(GlobalSize(GlobalHandle(keys)), size_t(count) * sizeof(ColorEntry));
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(keys[i].spare, 0) << "palette " << n << " key " << i;
        out.push_back({keys[i].level, keys[i].r, keys[i].g, keys[i].b});
    }
    // The array belongs to the caller, and out already holds copies of its values.
    GlobalFree(GlobalHandle(keys));
    return out;
}

// Asks for the table alone. The fill is what stays in any byte the call leaves unwritten.
std::vector<uint8_t> TableOf(int32_t n, int32_t hue, uint8_t fill = 0) {
    auto t = q32test::Table(fill);
    EXPECT_EQ(q32GetPredefined256ColorTable(n, hue, nullptr, nullptr, t.data()), 1);
    return t;
}

// Equality and printing sit in Key's own namespace, where argument-dependent lookup finds them
// from inside gtest's templates and std::vector's comparison.
bool operator==(const Key &a, const Key &b) {
    return a.level == b.level && a.r == b.r && a.g == b.g && a.b == b.b;
}
std::ostream &operator<<(std::ostream &os, const Key &k) {
    return os << k.level << ":" << k.r << "," << k.g << "," << k.b;
}

// Walks the raw words: each palette is −n, its key count k, then k groups of level, r, g, b.
// Palette 1 has 2 keys and fills words 0 to 9, so −2 must stand at word 10. The sizes are asserted
// before the words behind them are read, because a wrong count would send the walk out of the
// array.
TEST(Catalogue, LayoutCountsAndLevels) {
    size_t words = 0;
    const int32_t *w = q32::PaletteCatalogue(&words);
    size_t at = 0, total = 0;
    for (int32_t n = 1; n <= q32::kPaletteCount; ++n) {
        ASSERT_LT(at + 1, words);
        ASSERT_EQ(w[at], -n);
        const int32_t k = w[at + 1];
        ASSERT_EQ(k, kCounts[n - 1]) << "palette " << n;
        ASSERT_LE(at + 2 + 4 * size_t(k), words);
        const int32_t *key = w + at + 2;
        EXPECT_EQ(key[0], 0) << "first level of palette " << n;
        EXPECT_EQ(key[4 * (k - 1)], 255) << "last level of palette " << n;
        for (int32_t i = 0; i < 4 * k; ++i)
            ASSERT_TRUE(key[i] >= 0 && key[i] <= 255) << "palette " << n << " word " << i;
        // Equal neighbouring levels are allowed, as in palette 39. Palette 46 is exempt because
        // its levels do fall, from 26 back to 23.
        for (int32_t i = 1; i < k; ++i)
            if (n != 46) {
                EXPECT_GE(key[4 * i], key[4 * (i - 1)]) << "palette " << n << " key " << i;
            }
        total += size_t(k);
        at += 2 + 4 * size_t(k);
    }
    // The walk must end exactly at the reported size, with no words left over.
    EXPECT_EQ(at, words);
    EXPECT_EQ(total, 645u);
}

TEST(Catalogue, ExportHandsOutTheCatalogueKeys) {
    size_t words = 0;
    const int32_t *w = q32::PaletteCatalogue(&words);
    for (int32_t n = 1; n <= q32::kPaletteCount; ++n) {
        const int32_t k = w[1];
        const std::vector<Key> keys = KeysOf(n);
        ASSERT_EQ(keys.size(), size_t(k)) << "palette " << n;
        for (int32_t i = 0; i < k; ++i)
            EXPECT_EQ(keys[i], (Key{w[2 + 4 * i], w[3 + 4 * i], w[4 + 4 * i], w[5 + 4 * i]}))
                << "palette " << n << " key " << i;
        w += 2 + 4 * k;
    }
}

TEST(Catalogue, PalettesGivenInFull) {
    const std::vector<Key> sky = {{0, 5, 130, 222}, {255, 255, 255, 255}};
    const std::vector<Key> def = {
        {0, 250, 220, 50},    {10, 140, 0, 0},     {20, 140, 0, 0},      {30, 220, 70, 50},
        {40, 255, 255, 255},  {50, 250, 220, 50},  {60, 140, 0, 0},      {70, 140, 0, 0},
        {80, 220, 70, 50},    {90, 255, 255, 255}, {100, 250, 220, 50},  {110, 140, 0, 0},
        {120, 0, 128, 128},   {130, 220, 70, 50},  {140, 255, 255, 255}, {150, 250, 220, 50},
        {160, 140, 0, 0},     {170, 0, 255, 255},  {180, 140, 0, 0},     {190, 220, 70, 50},
        {200, 255, 255, 255}, {210, 250, 220, 50}, {220, 140, 0, 0},     {230, 220, 70, 50},
        {240, 255, 255, 255}, {255, 0, 255, 255}};
    const struct {
        int32_t n;
        std::vector<Key> keys;
    } cases[] = {
        {1, sky},
        {2, {{0, 255, 255, 150}, {100, 110, 90, 30}, {140, 255, 255, 150}, {255, 30, 24, 16}}},
        {12, def},
        {17, sky},
        {21,
         {{0, 160, 60, 30},
          {60, 255, 255, 150},
          {120, 160, 60, 30},
          {140, 110, 32, 0},
          {200, 160, 60, 30},
          {255, 255, 255, 150}}},
        {48, {{0, 0, 0, 0}, {255, 255, 255, 255}}},
        {53,
         {{0, 255, 255, 255},
          {16, 255, 220, 210},
          {92, 90, 40, 55},
          {128, 0, 0, 0},
          {142, 0, 30, 45},
          {155, 127, 180, 160},
          {200, 10, 60, 90},
          {255, 0, 0, 0}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KeysOf(c.n), c.keys) << "palette " << c.n;

    // Palette 12 is what a new record gets.
    q32test::Record rec;
    // Asserted, because the loop below indexes def by the same 26.
    ASSERT_EQ(rec->colorCount, 26);
    for (int i = 0; i < 26; ++i) {
        const ColorEntry &k = rec->colors[i];
        EXPECT_EQ((Key{k.level, k.r, k.g, k.b}), def[i]) << "record key " << i;
    }
}

TEST(Catalogue, Palette39OpensWithTwoKeysAtLevelZero) {
    const std::vector<Key> keys = KeysOf(39);
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[0], (Key{0, 120, 100, 130}));
    EXPECT_EQ(keys[1], (Key{0, 120, 60, 50}));
    // Green is 61 where the key says 60: even at hue 0 the shift does not return each colour
    // exactly, so table entries cannot be compared directly with keys.
    EXPECT_GT(keys[2].level, 0);
    // The equal pair writes nothing: entry 0 is the second key after the hue shift.
    EXPECT_EQ(Entry(TableOf(39, 0), 0), (Rgb{120, 61, 50}));
}

TEST(Catalogue, Palette46FallingPairWritesNothing) {
    const std::vector<Key> keys = KeysOf(46);
    ASSERT_EQ(keys.size(), 78u);
    size_t at = 0;
    // If the run is not found, at stops at 75, and the assertion below fails before pair can index
    // past the keys.
    while (at + 3 < keys.size() && !(keys[at].level == 16 && keys[at + 1].level == 26 &&
                                     keys[at + 2].level == 23 && keys[at + 3].level == 26))
        ++at;
    ASSERT_LT(at + 3, size_t(20)) << "16, 26, 23, 26 not among the early keys";
    size_t gaps34 = 0;
    for (size_t i = 1; i < keys.size(); ++i) {
        const int32_t d = keys[i].level - keys[i - 1].level;
        gaps34 += d == 3 || d == 4;
    }
    // 78 keys make 77 gaps, so at least 40 must be 3 or 4 wide.
    EXPECT_GT(gaps34, keys.size() / 2) << "mostly three or four levels apart";

    // Entries 16 … 22 come from the pair (16, 26), 23 … 26 from (23, 26).
    auto pair = [&](size_t i) {
        // A table from two neighbouring keys alone shows what that pair contributes, with the same
        // hue shift as the full table.
        const ColorEntry two[2] = {
            {keys[i].level, uint8_t(keys[i].r), uint8_t(keys[i].g), uint8_t(keys[i].b), 0},
            {keys[i + 1].level, uint8_t(keys[i + 1].r), uint8_t(keys[i + 1].g),
             uint8_t(keys[i + 1].b), 0}};
        auto t = q32test::Table();
        q32Get256ColorTable(2, two, 0, 0, t.data());
        return t;
    };
    const auto rising = pair(at), later = pair(at + 2), table = TableOf(46, 0);
    for (int i = 16; i <= 22; ++i)
        EXPECT_EQ(Entry(table, i), Entry(rising, i)) << "entry " << i;
    for (int i = 23; i <= 26; ++i)
        EXPECT_EQ(Entry(table, i), Entry(later, i)) << "entry " << i;
    // Without a difference here, entry 26 could not show which of the two pairs wrote it last.
    EXPECT_NE(Entry(rising, 26), Entry(later, 26)) << "the two keys at 26 should differ";
}

// Palette 48 runs from black to white, and a grey has no hue to shift, so its table is the same
// ramp at each hue tried.
TEST(Catalogue, TablesFollowTheHue) {
    for (int32_t hue : {0, 40, 200, 359, 360})
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(Entry(TableOf(48, hue), i), (Rgb{i, i, i})) << "hue " << hue;

    // Every palette's table is its keys through the builder with that hue.
    for (int32_t n = 1; n <= q32::kPaletteCount; ++n) {
        ColorEntry *keys = nullptr;
        int32_t count = 0;
        auto got = q32test::Table(0x5C);
        ASSERT_EQ(q32GetPredefined256ColorTable(n, 120, &count, &keys, got.data()), 1);
        // Both tables start from the same fill, so a byte that neither call writes still compares
        // equal.
        auto want = q32test::Table(0x5C);
        q32Get256ColorTable(count, keys, 120, 0, want.data());
        EXPECT_EQ(got, want) << "palette " << n;
        GlobalFree(GlobalHandle(keys));
    }

    // Hue 360: the grey ramp, while count and keys stay palette 1's.
    int32_t count = 0;
    ColorEntry *keys = nullptr;
    auto t = q32test::Table();
    ASSERT_EQ(q32GetPredefined256ColorTable(1, 360, &count, &keys, t.data()), 1);
    EXPECT_EQ(count, 2);
    // The keys come out unshifted; the hue acts on the table only.
    EXPECT_EQ((Key{keys[0].level, keys[0].r, keys[0].g, keys[0].b}), (Key{0, 5, 130, 222}));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(Entry(t, i), (Rgb{i, i, i}));
    GlobalFree(GlobalHandle(keys));
}

TEST(Catalogue, NumbersOutsideTheCatalogueWriteNothing) {
    // A real block, so that a call which wrongly freed the slot's old array would show. It is
    // allocated before live is read and so is part of that count.
    ColorEntry *held = static_cast<ColorEntry *>(GlobalAlloc(GPTR, 8));
    ASSERT_NE(held, nullptr);
    const long live = q32test::LiveBlocks();
    // 0 and 54 lie just outside the valid 1 to 53; the extremes catch index arithmetic that
    // overflows.
    for (int32_t n : {0, -1, 54, 65535, INT32_MIN, INT32_MAX}) {
        int32_t count = 77;
        ColorEntry *slot = held;
        auto t = q32test::Table(9);
        EXPECT_EQ(q32GetPredefined256ColorTable(n, 0, &count, &slot, t.data()), 0) << n;
        EXPECT_EQ(count, 77);
        EXPECT_EQ(slot, held);
        EXPECT_EQ(t, q32test::Table(9));
    }
    EXPECT_EQ(q32test::LiveBlocks(), live);
    EXPECT_NE(GlobalHandle(held), nullptr) << "the caller's array was freed";
    GlobalFree(GlobalHandle(held));
}

TEST(Catalogue, NoOutputsIsHarmless) {
    const long live = q32test::LiveBlocks();
    for (int32_t n : {1, 46, 53})
        EXPECT_EQ(q32GetPredefined256ColorTable(n, 0, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(q32test::LiveBlocks(), live);
}

// A non-null slot is taken as an earlier array, which the call frees and replaces; a null one is
// simply filled.
TEST(Catalogue, SlotArrayIsReplaced) {
    const long live = q32test::LiveBlocks();
    ColorEntry *slot = nullptr;
    ASSERT_EQ(q32GetPredefined256ColorTable(3, 0, nullptr, &slot, nullptr), 1);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(GlobalSize(GlobalHandle(slot)), 6 * sizeof(ColorEntry));
    ColorEntry *first = slot;
    ASSERT_EQ(q32GetPredefined256ColorTable(46, 0, nullptr, &slot, nullptr), 1);
    EXPECT_EQ(GlobalSize(GlobalHandle(slot)), 78 * sizeof(ColorEntry));
    if (q32test::kHasAllocHook) {
        EXPECT_EQ(q32test::LiveBlocks(), live + 1) << "the first array was not freed";
        // The allocator may hand the same address out again, and then first names the new, live
        // block.
        if (slot != first) {
            EXPECT_EQ(GlobalHandle(first), nullptr);
        }
    }
    GlobalFree(GlobalHandle(slot));
    EXPECT_EQ(q32test::LiveBlocks(), live);
}

TEST(Catalogue, AllocationFailure) {
    Q32_REQUIRE_ALLOC_HOOK();
    // Read before slot is allocated, so an equal count afterwards proves that the old array was
    // freed as well as that nothing leaked.
    const long live = q32test::LiveBlocks();
    // 1: the palette's key array; 2: the builder's copy of the keys.
    for (long failing : {1, 2}) {
        ColorEntry *slot = static_cast<ColorEntry *>(GlobalAlloc(GPTR, 16));
        int32_t count = 0;
        auto t = q32test::Table(4);
        // Set after slot's own allocation, so that 1 and 2 count allocations made inside the call.
        q32test::FailAllocation(failing);
        EXPECT_EQ(q32GetPredefined256ColorTable(5, 0, &count, &slot, t.data()), 0) << failing;
        q32test::FailAllocation(0);
        // The count, 8 for palette 5, is delivered even though the call fails; the slot ends null
        // and the table untouched.
        EXPECT_EQ(count, 8);
        EXPECT_EQ(slot, nullptr);
        EXPECT_EQ(t, q32test::Table(4));
        EXPECT_EQ(q32test::LiveBlocks(), live) << "allocation " << failing;
    }
}

TEST(Catalogue, NamesAndDistinctPalettes) {
    std::set<std::string> names;
    for (int32_t n = 1; n <= q32::kPaletteCount; ++n) {
        const char *name = q32::PaletteName(n);
        ASSERT_NE(name, nullptr);
        EXPECT_GT(std::string(name).size(), 0u);
        EXPECT_TRUE(names.insert(name).second) << "name of " << n << " repeated: " << name;
    }
    EXPECT_EQ(q32::PaletteName(0), nullptr);
    EXPECT_EQ(q32::PaletteName(54), nullptr);

    // No palette is a near-copy of another (1 and 17 are the same by design):
    // their tables differ by more than 12 per byte on average.
    std::vector<std::vector<uint8_t>> tables(54);
    // Index 0 stays empty so that palette numbers index directly.
    for (int32_t n = 1; n <= q32::kPaletteCount; ++n)
        tables[n] = TableOf(n, 0);
    for (int a = 1; a <= q32::kPaletteCount; ++a)
        for (int b = a + 1; b <= q32::kPaletteCount; ++b) {
            if (a == 1 && b == 17)
                continue;
            long sum = 0;
            for (int i = 0; i < 768; ++i)
                sum += std::abs(int(tables[a][i]) - int(tables[b][i]));
            // The summed difference over all 768 bytes must pass 9216.
            EXPECT_GT(sum, 12 * 768) << "palettes " << a << " and " << b;
        }
}

} // namespace
