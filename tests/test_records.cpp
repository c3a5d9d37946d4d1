/*
 * Checks the life of a texture record: allocation with default or black keys, replacing its keys,
 * duplicating, freeing, and the fourteen parameter words at its start. The record and its key
 * array are separate global blocks, so the tests compare pointers to see whether an array was
 * reused, and count live blocks to see whether one was left behind. Failing calls must leave the
 * record or the output slot in a defined state, and the allocation hook brings such failures about
 * on demand.
 */
#include "q32params.h"
#include "support.h"

#include <climits>

using q32test::Record;

namespace {

// In the order of the record's words; entry 12, for example, is the hue of 40.
constexpr int32_t kDefaults[14] = {1, 3, 1, 1, 1, 50, 0, 2, 0, 0, 50, 40, 40, 9};

// Views the record as an array of words, which the tests rely on for the first fourteen, all
// int32_t parameters.
const int32_t *Words(const TextureData *td) {
    return reinterpret_cast<const int32_t *>(td);
}

// The flag of 1 overrides the requested count: 5 is asked for, and the default palette of 26 keys
// arrives.
TEST(Records, FreshRecordHoldsTheDefaultsAndTheDefaultPalette) {
    Record rec(5, 1);
    ASSERT_NE(rec.td, nullptr);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(Words(rec.td)[i], kDefaults[i]) << "word " << i;
    ASSERT_EQ(rec->colorCount, 26);
    // At least, not exactly: GlobalSize may report more than was requested.
    EXPECT_GE(GlobalSize(GlobalHandle(rec->colors)), 26 * sizeof(ColorEntry));
    // Steps of ten up to 240, then 255 in place of 250, so that the last key closes the byte
    // range.
    const int32_t levels[26] = {0,   10,  20,  30,  40,  50,  60,  70,  80,  90,  100, 110, 120,
                                130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 230, 240, 255};
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(rec->colors[i].level, levels[i]);
    const ColorEntry &k12 = rec->colors[12], &k17 = rec->colors[17], &k25 = rec->colors[25];
    EXPECT_EQ((std::vector<int>{k12.r, k12.g, k12.b}), (std::vector<int>{0, 128, 128}));
    EXPECT_EQ((std::vector<int>{k17.r, k17.g, k17.b}), (std::vector<int>{0, 255, 255}));
    EXPECT_EQ((std::vector<int>{k25.r, k25.g, k25.b}), (std::vector<int>{0, 255, 255}));
    EXPECT_EQ(rec->colors[0].r, 250);
    EXPECT_EQ(rec->colors[3].g, 70);
}

// The parameter table names each of the fourteen words once, with the
// default of a fresh record.
TEST(Records, ParameterTableDefaultsAreAFreshRecords) {
    Record rec(0, 0);
    ASSERT_NE(rec.td, nullptr);
    std::vector<int> seen(14, 0);
    for (const q32::ParamInfo &p : q32::kParams) {
        // The member pointer is turned into a word number. A field before the record's start would
        // give a negative difference, which becomes a huge size_t and fails the check below as
        // well.
        const size_t word = size_t(&(rec.td->*p.field) - Words(rec.td));
        ASSERT_LT(word, 14u) << p.name;
        ++seen[word];
        EXPECT_EQ(rec.td->*p.field, p.defaultValue) << p.name;
        EXPECT_EQ(p.defaultValue, kDefaults[word]) << p.name;
    }
    EXPECT_EQ(seen, std::vector<int>(14, 1));
}

TEST(Records, AllocWithoutFlagGivesBlackKeysOrNone) {
    Record five(5, 0);
    ASSERT_EQ(five->colorCount, 5);
    for (int i = 0; i < 5; ++i) {
        const ColorEntry &k = five->colors[i];
        // The OR is zero only when all four fields are zero.
        EXPECT_EQ(k.level | k.r | k.g | k.b, 0);
    }
    Record none(0, 0);
    EXPECT_EQ(none->colorCount, 0);
    EXPECT_EQ(none->colors, nullptr);
}

TEST(Records, AllocRefusesANegativeCountAndANullSlot) {
    // A non-null start value shows that a refused call clears the slot; the pointer is never
    // followed.
    TextureData *td = reinterpret_cast<TextureData *>(1);
    EXPECT_EQ(q32TextureDataAlloc(&td, -1, 0), 0);
    EXPECT_EQ(td, nullptr);
    EXPECT_EQ(q32TextureDataAlloc(&td, INT32_MIN, 0), 0);
    EXPECT_EQ(td, nullptr);
    EXPECT_EQ(q32TextureDataAlloc(nullptr, 3, 1), 0);
}

TEST(Records, AllocFailureLeavesNothingBehind) {
    Q32_REQUIRE_ALLOC_HOOK();
    // Fails the first and then the second allocation. In the second case one block already exists
    // and has to be released again, which the live count proves.
    for (long n = 1; n <= 2; ++n) {
        const long before = q32test::LiveBlocks();
        TextureData *td = reinterpret_cast<TextureData *>(1);
        q32test::FailAllocation(n);
        EXPECT_EQ(q32TextureDataAlloc(&td, 4, 0), 0) << "failing allocation " << n;
        EXPECT_EQ(td, nullptr);
        EXPECT_EQ(q32test::LiveBlocks(), before);
        q32test::FailAllocation(0);
    }
}

TEST(Records, SetColorEntryInPlaceOrReplaced) {
    Record rec(3, 0);
    ColorEntry *const original = rec->colors;
    const ColorEntry same[3] = {{0, 1, 2, 3, 9}, {128, 4, 5, 6, 9}, {255, 7, 8, 9, 9}};
    // With an unchanged count the keys are overwritten in place, so pointers to the array stay
    // valid. The comparison covers the fifth field too.
    ASSERT_EQ(q32TextureSetColorEntry(rec.td, 3, same), 1);
    EXPECT_EQ(rec->colors, original);
    EXPECT_EQ(std::memcmp(rec->colors, same, sizeof same), 0);

    const ColorEntry two[2] = {{0, 10, 20, 30, 0}, {255, 40, 50, 60, 0}};
    const long before = q32test::LiveBlocks();
    // A different count brings a new array, and the old one is freed: one block replaces another
    // and the live count stays level.
    ASSERT_EQ(q32TextureSetColorEntry(rec.td, 2, two), 1);
    EXPECT_EQ(rec->colorCount, 2);
    EXPECT_EQ(std::memcmp(rec->colors, two, sizeof two), 0);
    EXPECT_EQ(GlobalHandle(original), nullptr) << "old array not freed";
    EXPECT_EQ(q32test::LiveBlocks(), before);
}

TEST(Records, SetColorEntryWithZeroOrBadCounts) {
    Record rec(3, 1);
    EXPECT_EQ(q32TextureSetColorEntry(rec.td, -2, rec->colors), 0);
    EXPECT_EQ(rec->colorCount, 26);
    EXPECT_EQ(q32TextureSetColorEntry(rec.td, 4, nullptr), 0);
    EXPECT_EQ(rec->colorCount, 26);
    EXPECT_EQ(q32TextureSetColorEntry(nullptr, 1, rec->colors), 0);
    // Null keys are accepted with a count of 0, which removes the keys; with a count of 4 they
    // were refused.
    ASSERT_EQ(q32TextureSetColorEntry(rec.td, 0, nullptr), 1);
    EXPECT_EQ(rec->colorCount, 0);
    EXPECT_EQ(rec->colors, nullptr);
}

TEST(Records, SetColorEntryFailureKeepsTheKeys) {
    Q32_REQUIRE_ALLOC_HOOK();
    Record rec(0, 1);
    ColorEntry *const keys = rec->colors;
    const ColorEntry two[2] = {{0, 1, 1, 1, 0}, {255, 2, 2, 2, 0}};
    q32test::FailAllocation(1);
    EXPECT_EQ(q32TextureSetColorEntry(rec.td, 2, two), 0);
    q32test::FailAllocation(0);
    EXPECT_EQ(rec->colorCount, 26);
    // The same pointer as before: the old array is let go only once the new one exists.
    EXPECT_EQ(rec->colors, keys);
    EXPECT_EQ(rec->colors[25].level, 255);
}

TEST(Records, DuplicateIntoEmptySlotCopiesKeysSeparately) {
    Record src(0, 1);
    src->hue = 123;
    TextureData *copy = nullptr;
    ASSERT_EQ(q32TextureDataDuplicate(src.td, &copy), 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->hue, 123);
    EXPECT_NE(copy->colors, src->colors);
    EXPECT_EQ(std::memcmp(copy->colors, src->colors, 26 * sizeof(ColorEntry)), 0);
    EXPECT_EQ(q32TextureDataFree(src.td), 1);
    // Cleared because the record is gone, so nothing reaches the freed block through src.
    src.td = nullptr;
    EXPECT_EQ(copy->colors[25].level, 255); // the copy survives its source
    EXPECT_EQ(q32TextureDataFree(copy), 1);
}

TEST(Records, DuplicateIntoExistingRecord) {
    Record src(0, 1), same(26, 0), other(3, 0);
    src->maxRandom = 77;
    ColorEntry *const keep = same->colors;
    // Both records have 26 keys, so the target's array is reused. The target with 3 keys gets a
    // new array of its own further down.
    ASSERT_EQ(q32TextureDataDuplicate(src.td, &same.td), 1);
    EXPECT_EQ(same->colors, keep);
    EXPECT_EQ(same->maxRandom, 77);
    EXPECT_EQ(std::memcmp(same->colors, src->colors, 26 * sizeof(ColorEntry)), 0);

    ASSERT_EQ(q32TextureDataDuplicate(src.td, &other.td), 1);
    EXPECT_EQ(other->colorCount, 26);
    EXPECT_NE(other->colors, src->colors);
    // Copying a record onto itself changes nothing.
    ASSERT_EQ(q32TextureDataDuplicate(src.td, &src.td), 1);
    EXPECT_EQ(src->colors[25].level, 255);
    EXPECT_EQ(q32TextureDataDuplicate(nullptr, &other.td), 0);
}

TEST(Records, DuplicateKeepsOwnKeysWhenNewArrayFails) {
    Q32_REQUIRE_ALLOC_HOOK();
    Record src(0, 1), dst(3, 0);
    ColorEntry *const keep = dst->colors;
    q32test::FailAllocation(1);
    // Reports success although the key array could not be allocated: an existing target then keeps
    // its own three keys and their count.
    EXPECT_EQ(q32TextureDataDuplicate(src.td, &dst.td), 1);
    q32test::FailAllocation(0);
    EXPECT_EQ(dst->colorCount, 3);
    EXPECT_EQ(dst->colors, keep);
    EXPECT_EQ(dst->hue, 40);

    TextureData *slot = nullptr;
    q32test::FailAllocation(1);
    // With an empty slot the first allocation failing means there is no record at all, so here the
    // result is 0.
    EXPECT_EQ(q32TextureDataDuplicate(src.td, &slot), 0);
    q32test::FailAllocation(0);
    EXPECT_EQ(slot, nullptr);
}

TEST(Records, FreeRefusesWhatIsNotARecord) {
    // Readable memory, but not a global block, so it must be refused and not freed.
    int32_t onStack[16] = {};
    EXPECT_EQ(q32TextureDataFree(reinterpret_cast<TextureData *>(onStack)), 0);
    EXPECT_EQ(q32TextureDataFree(nullptr), 0);
    // A block too small to be a record.
    void *small = GlobalAlloc(GPTR, 16);
    EXPECT_EQ(q32TextureDataFree(static_cast<TextureData *>(small)), 0);
    // GlobalFree returns null on success, which shows that the refused call had left the block
    // alive.
    EXPECT_EQ(GlobalFree(small), nullptr);
}

TEST(Records, FreeRefusesKeysSmallerThanTheirCount) {
    Record rec(2, 0);
    rec->colorCount = 5; // claims more keys than the block holds
    EXPECT_EQ(q32TextureDataFree(rec.td), 0);
    EXPECT_NE(GlobalHandle(rec.td), nullptr);
    // The true count goes back in, since a free with the count of 5 is refused.
    rec->colorCount = 2;
}

TEST(Records, FreeWithoutKeysOrWithForeignKeys) {
    TextureData *td = nullptr;
    ASSERT_EQ(q32TextureDataAlloc(&td, 0, 0), 1);
    EXPECT_EQ(q32TextureDataFree(td), 1);
    ColorEntry foreign[2] = {};
    ASSERT_EQ(q32TextureDataAlloc(&td, 0, 0), 1);
    td->colorCount = 2;
    // The free still succeeds and releases the record itself.
    td->colors = foreign; // not a block: nothing is freed for it
    EXPECT_EQ(q32TextureDataFree(td), 1);
}

TEST(Records, OptionsWritesTwoThreeTwo) {
    int32_t a = 0, b = 0, c = 0;
    EXPECT_EQ(q32TextureOptions(&a, &b, &c), 1);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(c, 2);
    // Each output is written on its own; null ones are skipped without failing the call.
    b = 9;
    EXPECT_EQ(q32TextureOptions(nullptr, &b, nullptr), 1);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(q32TextureOptions(nullptr, nullptr, nullptr), 1);
}

} // namespace
