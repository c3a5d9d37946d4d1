// Every allocation of every export made to fail in turn: the documented
// result, the caller's data unchanged, nothing left allocated.
#include "sweep_support.h"

#include <dlfcn.h>

#include <cstdio>
#include <map>

using q32test::ErrInfo;
using q32test::Pool;
using q32test::Probe;
using q32test::Record;
using q32test::Recorder;
using q32test::Sweep;

namespace {

// Allocations per call, by case, printed at the end of the run.
std::map<std::string, long> &Counts() {
    // Built on first use, so it does not depend on the order of static initialisation. The map
    // also sorts the report by case name.
    static std::map<std::string, long> counts;
    return counts;
}

// Stores one case's count; a second call with the same name replaces the first, so names must
// differ for each case to show in the report.
void Note(const std::string &name, long allocations) {
    Counts()[name] = allocations;
}

// Prints the collected counts after the tests have run. Sweep returns one less than the number of
// its first run without a failure, so a count of allocations is also the count of failing runs,
// and the total adds them up.
class SweepReport : public ::testing::Environment {
  public:
    void TearDown() override {
        long total = 0;
        for (const auto &c : Counts()) {
            std::printf("sweep %-52s %4ld allocation(s)\n", c.first.c_str(), c.second);
            total += c.second;
        }
        // The two figures differ because several runs can fail at the same calling address, and
        // because Sweep records addresses for the global pool but not for host images.
        std::printf("sweep: %ld failing runs, %zu distinct allocation points\n", total,
                    q32test::FailedSites().size());
        // Module and offset of each point, for addr2line.
        for (void *site : q32test::FailedSites()) {
            // Subtracting the module's load base makes the offset independent of where the module
            // was loaded. Addresses that dladdr cannot place in a named module are skipped.
            Dl_info info{};
            if (dladdr(site, &info) && info.dli_fname)
                std::printf(
                    "sweep site %s+0x%zx\n", info.dli_fname,
                    size_t(static_cast<char *>(site) - static_cast<char *>(info.dli_fbase)));
        }
    }
};
// The initialiser registers the report before main runs the tests; GoogleTest then owns the
// object, so nothing here deletes it.
const auto *const kReport = ::testing::AddGlobalTestEnvironment(new SweepReport);

// The spare byte is 7 rather than 0, so that comparisons with memcmp also notice a spare byte that
// was cleared or lost.
const ColorEntry kKeys[3] = {{0, 255, 0, 0, 7}, {128, 0, 255, 0, 7}, {255, 0, 0, 255, 7}};

// A bytewise comparison that takes in the colors pointer but not the keys behind it. A record
// moved to another key array counts as changed, while keys edited in place have to be compared
// separately.
bool SameRecord(const TextureData &a, const TextureData &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// ---- records ---------------------------------------------------------------

struct AllocCase {
    // With a flag other than 0 the record gets 26 keys and count is ignored, as the case {7, 1}
    // shows.
    int32_t count, flag;
};

class SweepAlloc : public ::testing::TestWithParam<AllocCase> {};

// Runs the allocation with each of its steps failing in turn; Sweep itself compares the live
// blocks before and after each run.
TEST_P(SweepAlloc, FailureLeavesAnEmptySlot) {
    const AllocCase c = GetParam();
    const long n = Sweep(Pool::Global, [&](Probe &p) {
        // The slot starts with a non-null address that is no record, so a null after a failure
        // proves that the export cleared it.
        TextureData *td = reinterpret_cast<TextureData *>(&p); // stale slot content
        p.Arm();
        const int32_t r = q32TextureDataAlloc(&td, c.count, c.flag);
        // Disarm comes before the checks and the free, so that nothing they allocate is counted or
        // made to fail.
        if (p.Disarm()) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(td, nullptr);
        } else {
            // ASSERT because td is dereferenced next. It leaves just this lambda; Sweep sees the
            // recorded failure and stops.
            ASSERT_EQ(r, 1);
            EXPECT_EQ(td->colorCount, c.flag ? 26 : c.count);
            EXPECT_EQ(q32TextureDataFree(td), 1);
        }
    });
    // One block for the record and one for the keys. With flag 0 and count 0 there is no key
    // block, hence 1.
    EXPECT_EQ(n, (c.flag || c.count) ? 2 : 1);
    Note("q32TextureDataAlloc count " + std::to_string(c.count) + " flag " + std::to_string(c.flag),
         n);
}

INSTANTIATE_TEST_SUITE_P(Records, SweepAlloc,
                         ::testing::Values(AllocCase{0, 0}, AllocCase{5, 0}, AllocCase{0, 1},
                                           AllocCase{7, 1}));

// Replaces the 26 default keys by fewer, as many and more. A failure has to leave both the record
// and its old key array as they were.
TEST(SweepRecords, SetColorEntryFailureKeepsTheRecord) {
    for (const int32_t count : {1, 3, 26, 40}) {
        const long n = Sweep(Pool::Global, [&](Probe &p) {
            Record rec(0, 1);
            std::vector<ColorEntry> keys(size_t(count), kKeys[1]);
            // Copies the struct but shares its key array, so the keys are saved on their own in
            // the next line.
            const TextureData before = *rec.td;
            const std::vector<ColorEntry> oldKeys(rec->colors, rec->colors + 26);
            p.Arm();
            const int32_t r = q32TextureSetColorEntry(rec.td, count, keys.data());
            if (p.Disarm()) {
                EXPECT_EQ(r, 0);
                EXPECT_TRUE(SameRecord(*rec.td, before));
                EXPECT_EQ(std::memcmp(rec->colors, oldKeys.data(), 26 * sizeof(ColorEntry)), 0);
            } else {
                EXPECT_EQ(r, 1);
                EXPECT_EQ(rec->colorCount, count);
            }
        });
        // A count equal to the present 26 needs no new array: the first run already meets no
        // failure and Sweep returns 0. Other counts take one block.
        EXPECT_EQ(n, count == 26 ? 0 : 1);
        Note("q32TextureSetColorEntry 26 -> " + std::to_string(count), n);
    }
}

// With a null slot the export has to create the copy, so a failure at either block must leave the
// slot null and the source unchanged.
TEST(SweepRecords, DuplicateIntoAnEmptySlot) {
    const long n = Sweep(Pool::Global, [&](Probe &p) {
        Record src(0, 1);
        src->hue = 200;
        const TextureData before = *src.td;
        TextureData *copy = nullptr;
        p.Arm();
        const int32_t r = q32TextureDataDuplicate(src.td, &copy);
        if (p.Disarm()) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(copy, nullptr);
        } else {
            ASSERT_EQ(r, 1);
            EXPECT_EQ(copy->hue, 200);
            EXPECT_EQ(copy->colorCount, 26);
            EXPECT_EQ(std::memcmp(copy->colors, src->colors, 26 * sizeof(ColorEntry)), 0);
            EXPECT_EQ(q32TextureDataFree(copy), 1);
        }
        EXPECT_TRUE(SameRecord(*src.td, before));
    });
    // The new record and its key array.
    EXPECT_EQ(n, 2);
    Note("q32TextureDataDuplicate into empty slot", n);
}

// The destination already has a record with three keys, so just the key array has to be replaced.
// If that fails, the call still returns 1, with the new parameters beside the old keys.
TEST(SweepRecords, DuplicateIntoARecordWithOtherKeysKeepsThemOnFailure) {
    const long n = Sweep(Pool::Global, [&](Probe &p) {
        Record src(0, 1), dest(3, 0);
        src->maxRandom = 99;
        std::memcpy(dest->colors, kKeys, sizeof kKeys);
        // Kept to show that after a failure the record holds the very same array, not a copy with
        // equal keys.
        ColorEntry *const destKeys = dest->colors;
        p.Arm();
        const int32_t r = q32TextureDataDuplicate(src.td, &dest.td);
        const bool failed = p.Disarm();
        EXPECT_EQ(r, 1); // the parameters are copied either way
        EXPECT_EQ(dest->maxRandom, 99);
        if (failed) {
            EXPECT_EQ(dest->colorCount, 3);
            EXPECT_EQ(dest->colors, destKeys);
            EXPECT_EQ(std::memcmp(dest->colors, kKeys, sizeof kKeys), 0);
        } else {
            EXPECT_EQ(dest->colorCount, 26);
            EXPECT_EQ(std::memcmp(dest->colors, src->colors, 26 * sizeof(ColorEntry)), 0);
        }
    });
    // The destination record is reused, so the array of 26 keys is the one allocation.
    EXPECT_EQ(n, 1);
    Note("q32TextureDataDuplicate into record, other count", n);
}

// Since neither export allocates, the armed failure is not reached and each sweep ends after one
// run with a count of 0.
TEST(SweepRecords, FreeAndOptionsAllocateNothing) {
    Note("q32TextureDataFree", Sweep(Pool::Global, [&](Probe &p) {
             // Made before Arm, so the record's own two allocations are outside the count.
             TextureData *td = nullptr;
             ASSERT_EQ(q32TextureDataAlloc(&td, 0, 1), 1);
             p.Arm();
             EXPECT_EQ(q32TextureDataFree(td), 1);
             EXPECT_FALSE(p.Disarm());
         }));
    Note("q32TextureOptions", Sweep(Pool::Global, [&](Probe &p) {
             int32_t a = 0, b = 0, c = 0;
             p.Arm();
             EXPECT_EQ(q32TextureOptions(&a, &b, &c), 1);
             EXPECT_FALSE(p.Disarm());
         }));
}

// ---- colour tables ---------------------------------------------------------

TEST(SweepColorTable, FailureWritesNothing) {
    struct Case {
        int32_t hue, rotation;
    };
    // Hue 0 and hue 360 are not alike here: 360 is expected to allocate nothing, while 0 takes one
    // block like the shifted hues.
    for (const Case c : {Case{0, 0}, Case{40, 1}, Case{-40, -1}, Case{360, 0}}) {
        const long n = Sweep(Pool::Global, [&](Probe &p) {
            std::vector<uint8_t> table = q32test::Table(0xA5);
            const std::vector<ColorEntry> keys(kKeys, kKeys + 3);
            p.Arm();
            // The result is 0 in success and failure alike, so the table's bytes are what tells
            // them apart.
            EXPECT_EQ(q32Get256ColorTable(3, keys.data(), c.hue, c.rotation, table.data()), 0);
            if (p.Disarm())
                EXPECT_EQ(table, q32test::Table(0xA5));
            else
                EXPECT_NE(table, q32test::Table(0xA5));
            EXPECT_EQ(std::memcmp(keys.data(), kKeys, sizeof kKeys), 0);
        });
        // At hue 360 no run fails, so that case checks just the successful path.
        EXPECT_EQ(n, c.hue == 360 ? 0 : 1);
        Note("q32Get256ColorTable hue " + std::to_string(c.hue) + " rotation " +
                 std::to_string(c.rotation),
             n);
    }
}

} // namespace

namespace {

// ---- predefined palettes ---------------------------------------------------

TEST(SweepPredefined, FailureFreesTheOldArrayAndWritesNoTable) {
    // The four flags say which outputs the call is given and whether the slot holds an old array.
    // One allocation is expected even with no output at all, and two when a table is wanted at a
    // hue other than 360.
    struct Case {
        int32_t palette, hue;
        bool count, slot, oldArray, table;
        long allocations;
    };
    const Case cases[] = {
        {12, 40, true, true, true, true, 2},     {39, 0, true, true, false, true, 2},
        {48, 360, false, false, false, true, 1}, {1, 0, false, false, false, false, 1},
        {46, 200, true, true, true, false, 1},
    };
    for (const Case &c : cases) {
        const long n = Sweep(Pool::Global, [&](Probe &p) {
            // A value that no palette has, so that the check for more than one key shows that the
            // export wrote it.
            int32_t count = -1;
            // Comes from GlobalAlloc because the export releases it, and is taken before Arm so
            // that it is not the allocation that fails.
            ColorEntry *slot =
                c.oldArray ? static_cast<ColorEntry *>(GlobalAlloc(GPTR, 5 * sizeof(ColorEntry)))
                           : nullptr;
            std::vector<uint8_t> table = q32test::Table(0x3C);
            p.Arm();
            const int32_t r = q32GetPredefined256ColorTable(
                c.palette, c.hue, c.count ? &count : nullptr, c.slot ? &slot : nullptr,
                c.table ? table.data() : nullptr);
            const bool failed = p.Disarm();
            EXPECT_EQ(r, failed ? 0 : 1);
            if (c.count) {
                EXPECT_GT(count, 1) << "the count is written before any allocation";
            }
            if (failed) {
                // A null slot alone would not prove that the old array was freed; the block count
                // that Sweep compares after the body does.
                if (c.slot) {
                    EXPECT_EQ(slot, nullptr);
                }
                EXPECT_EQ(table, q32test::Table(0x3C));
            } else if (c.slot) {
                EXPECT_NE(slot, nullptr);
            }
            // On success the new array belongs to the caller and must be freed here, or Sweep
            // would report it as left behind.
            if (slot)
                GlobalFree(slot);
        });
        EXPECT_EQ(n, c.allocations);
        Note("q32GetPredefined256ColorTable palette " + std::to_string(c.palette) + " hue " +
                 std::to_string(c.hue) + (c.slot ? " slot" : "") + (c.table ? " table" : ""),
             n);
    }
}

// ---- recolouring -----------------------------------------------------------

// An 8-bit index image and a 24-bit destination of w × h, destination
// filled with 0x77.
struct RecolourImages {
    // Both images live as long as the object. Declared inside the sweep body, it frees them before
    // Sweep counts the live images.
    BufferHandle source = 0, dest = 0;
    RecolourImages(int32_t w, int32_t h) {
        buf32Alloc(&source, 8, w, h, 0, 0);
        buf32Alloc(&dest, 24, w, h, 0, 0);
        std::vector<uint8_t> idx(size_t(w) * h), rgb(size_t(w) * h * 3, 0x77);
        // Spreads the indices over the table, wrapping at 256: pixel 6 gets 222 and pixel 7 gets
        // 259 - 256 = 3. As 37 is odd, the 63 pixels of a 9 × 7 image all differ.
        for (size_t i = 0; i < idx.size(); ++i)
            idx[i] = uint8_t(i * 37);
        buf32MergeMem(source, 0, 0, idx.data(), w, h);
        buf32MergeMem(dest, 0, 0, rgb.data(), w, h);
    }
    ~RecolourImages() {
        buf32Free(source);
        buf32Free(dest);
    }
    std::vector<uint8_t> Dest(int32_t w, int32_t h) const {
        std::vector<uint8_t> px(size_t(w) * h * 3);
        buf32GetMem(dest, 0, 0, w, h, px.data());
        return px;
    }
};

// Recolours through a palette word or the caller's table and checks that a failure at any step
// leaves each destination byte at 0x77.
TEST(SweepRecolour, FailureWritesNothing) {
    struct Case {
        int32_t mode;
        uint32_t palette, hue;
        long allocations;
    };
    // Each last number is the expected allocation count. Palette 12 at hue 40 takes three and
    // palette 48 at hue 360 two; with the caller's table in mode 1 nothing is allocated, so no run
    // fails.
    for (const Case c :
         {Case{2, 12, 40, 3}, Case{2, 48, 360, 2}, Case{2, 54, 0, 1}, Case{1, 0, 0, 0}}) {
        const long n = Sweep(Pool::Global, [&](Probe &p) {
            const RecolourImages img(9, 7);
            std::vector<uint8_t> table = q32test::Table(0x11);
            // Mode 2 packs palette and hue into one word, 12 << 16 | 40 = 786472; mode 1 passes
            // the table's address in the same field.
            RecolourRequest req{img.dest, img.source, c.mode,
                                c.mode == 2 ? uintptr_t(c.palette << 16 | c.hue)
                                            : reinterpret_cast<uintptr_t>(table.data())};
            p.Arm();
            const int32_t r = q32ReGenerateTexture(req);
            const bool failed = p.Disarm();
            EXPECT_EQ(r, failed ? 0 : 1);
            const std::vector<uint8_t> px = img.Dest(9, 7);
            if (failed) {
                EXPECT_EQ(px, std::vector<uint8_t>(px.size(), 0x77));
            } else {
                // In mode 1 the table is 0x11 throughout, so a recoloured image cannot equal the
                // 0x77 fill.
                EXPECT_NE(px, std::vector<uint8_t>(px.size(), 0x77));
            }
        });
        EXPECT_EQ(n, c.allocations);
        Note("q32ReGenerateTexture mode " + std::to_string(c.mode) + " palette " +
                 std::to_string(c.palette) + " hue " + std::to_string(c.hue),
             n);
    }
}

} // namespace

namespace {

// ---- generation --------------------------------------------------------------

std::vector<uint8_t> ImagePixels(BufferHandle h) {
    // A handle that buf32GetWHU refuses gives an empty vector, so callers can compare before and
    // after without asking whether the image exists.
    int32_t w = 0, ht = 0, bpp = 0;
    if (!buf32GetWHU(h, &w, &ht, &bpp))
        return {};
    std::vector<uint8_t> px(size_t(w) * ht * bpp);
    buf32GetMem(h, 0, 0, w, ht, px.data());
    return px;
}

// Returns an image that the caller must free. Each byte is fill, except that every fifth one is 0.
BufferHandle FilledImage(int32_t bits, int32_t w, int32_t h, uint8_t fill) {
    BufferHandle img = 0;
    EXPECT_EQ(buf32Alloc(&img, bits, w, h, 0, 0), 1);
    std::vector<uint8_t> px(size_t(w) * h * (bits / 8), fill);
    // Steps over bytes, not pixels. In a 24-bit image, bytes 0, 5 and 10 fall in pixels 0, 1 and
    // 3, each in a different channel.
    for (size_t i = 0; i < px.size(); i += 5)
        px[i] = 0; // a mask with some closed pixels
    buf32MergeMem(img, 0, 0, px.data(), w, h);
    return img;
}

// The flags choose which optional parts of the request are given; the counts expected below are
// derived from callerDest, mask and index.
struct GenerateCase {
    const char *name;
    int32_t noiseType, backImage;
    bool callerDest, mask, index, table, hook;
};

class SweepGenerate : public ::testing::TestWithParam<GenerateCase> {
  protected:
    // One call of q32GenerateTexture with the n-th allocation of the pool
    // failing, and every check of its outcome.
    void Run(Pool pool, Probe &p) {
        // Everything from here to Arm is setup, made while no failure is armed: the record, the
        // images and the copies of their pixels.
        const GenerateCase &c = GetParam();
        Record rec(0, 1);
        rec->noiseType = c.noiseType;
        rec->backImage = c.backImage;
        rec->xSize = rec->ySize = 3;
        rec->maxRandom = 8;
        const TextureData before = *rec.td;
        BufferHandle dest = c.callerDest ? FilledImage(24, 21, 13, 0x66) : 0;
        // Keeps the handle's value, because the request carries the address of dest and the call
        // may write there.
        const BufferHandle callerDest = dest;
        BufferHandle mask = c.mask ? FilledImage(8, 21, 13, 1) : 0;
        BufferHandle index = c.index ? FilledImage(8, 21, 13, 0x99) : 0;
        const std::vector<uint8_t> destBefore = ImagePixels(dest), indexBefore = ImagePixels(index);
        std::vector<uint8_t> table = q32test::Table(0xC3);
        Recorder log;
        const ProgressHook hook = log.Hook();
        GenerateRequest req{2,
                            nullptr,
                            rec.td,
                            17,
                            11,
                            mask,
                            &dest,
                            c.index ? &index : nullptr,
                            c.table ? table.data() : nullptr,
                            c.hook ? &hook : nullptr};
        p.Arm();
        const int32_t r = q32GenerateTexture(req);
        const bool failed = p.Disarm();
        // Sweep clears the error before each run, so what is found here was not left by an earlier
        // one.
        const ErrInfo err = ErrInfo::Last();
        EXPECT_TRUE(SameRecord(*rec.td, before));
        if (failed) {
            EXPECT_EQ(r, 0);
            // Both pools report the same code; words 4 and 5 tell them apart, 100 and 115 for the
            // host image, 9 and 1 for a global block.
            EXPECT_EQ(err.code(), Q32_ERR_NO_MEMORY);
            EXPECT_EQ(err.w[4], pool == Pool::Image ? 100 : 9);
            EXPECT_EQ(err.w[5], pool == Pool::Image ? 115 : 1);
            if (c.callerDest) {
                // Both the handle and the pixels are compared, so neither a replaced image nor a
                // partly drawn one passes.
                EXPECT_EQ(dest, callerDest);
                EXPECT_EQ(ImagePixels(dest), destBefore);
            } else {
                EXPECT_EQ(dest, 0u) << "the call's own destination is released";
            }
            EXPECT_EQ(ImagePixels(index), indexBefore);
            EXPECT_EQ(table, q32test::Table(0xC3));
            if (c.hook) {
                // The destination fails before any call; working memory before code 1.
                const std::vector<int32_t> expect =
                    pool == Pool::Image ? std::vector<int32_t>{} : std::vector<int32_t>{4};
                EXPECT_EQ(log.Sequence(), expect);
            }
        } else {
            EXPECT_EQ(r, 1);
            EXPECT_FALSE(err.set);
            EXPECT_NE(dest, 0u);
            if (c.hook) {
                // ASSERT because front and back need a call to exist. A successful run opens with
                // code 1 and closes with code 4 at 100.
                ASSERT_GE(log.calls.size(), 2u);
                EXPECT_EQ(log.calls.front().first, 1);
                EXPECT_EQ(log.calls.back(), std::make_pair(4, 100));
            }
            if (c.table) {
                EXPECT_NE(table, q32test::Table(0xC3));
            }
        }
        // Frees dest whether the caller or the call made it. After a failure without a caller's
        // image it is 0 and is skipped.
        for (BufferHandle h : {dest, mask, index})
            if (h)
                buf32Free(h);
    }
};

// A mask and an index image each add one working copy to the five basic blocks: the emboss case
// with both expects 7, the one with neither 5.
TEST_P(SweepGenerate, EveryGlobalAllocationFailing) {
    const long n = Sweep(Pool::Global, [&](Probe &p) { Run(Pool::Global, p); });
    const GenerateCase &c = GetParam();
    // Gradients, permutation, table, mask copy, image, index copy, key copy.
    EXPECT_EQ(n, 5 + long(c.mask) + long(c.index));
    Note(std::string("q32GenerateTexture ") + c.name, n);
}

// An image passed in by the caller means that no host image is allocated, so the sweep ends after
// its first run with 0. Otherwise the destination is the one allocation.
TEST_P(SweepGenerate, TheDestinationImageFailing) {
    const long n = Sweep(Pool::Image, [&](Probe &p) { Run(Pool::Image, p); });
    EXPECT_EQ(n, GetParam().callerDest ? 0 : 1);
    Note(std::string("q32GenerateTexture ") + GetParam().name + " (host image)", n);
}

INSTANTIATE_TEST_SUITE_P(
    Generate, SweepGenerate,
    ::testing::Values(
        GenerateCase{"turbulence, all outputs", 2, 0, false, false, true, true, true},
        GenerateCase{"gradient noise, pattern 9, mask", 0, 9, false, true, false, false, true},
        GenerateCase{"difference noise, caller's image", 1, 5, true, false, true, true, false},
        GenerateCase{"emboss, mask and index", 3, 9, true, true, true, true, true},
        GenerateCase{"emboss, library image", 3, 0, false, false, false, false, true}),
    [](const ::testing::TestParamInfo<GenerateCase> &i) {
        // The case names hold spaces, commas and apostrophes, which GoogleTest does not accept in
        // a test name, so the position serves instead.
        return "Case" + std::to_string(i.index);
    });

} // namespace
