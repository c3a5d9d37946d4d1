// Input a host may pass that the fuzzers reach slowly or not at all: freed
// and invented handles, null addresses, the ends of the 32-bit range in every
// word, counts whose byte sizes overflow.
#include "q32hostext.h"
#include "support.h"

#include <climits>
#include <cstdlib>

using q32test::Record;
using q32test::Recorder;

namespace {

// Both ends of the range with their neighbours, and the values around zero where sign and
// emptiness checks change their answer.
constexpr int32_t kExtremes[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
constexpr bool k32Bit = sizeof(void *) == 4;

// Views a record as consecutive 32-bit words, so that a test can overwrite its fields by position.
int32_t *Words(TextureData *td) {
    return reinterpret_cast<int32_t *>(td);
}

// A handle that q32Base made and released again.
BufferHandle FreedImage(int32_t bpp) {
    BufferHandle h = 0;
    EXPECT_EQ(buf32Alloc(&h, bpp, 4, 4, 0, 0), 1);
    buf32Free(h);
    return h;
}

// Owns one q32Base image for the length of a scope and fills every byte with the same value, so a
// test can tell later whether anything was written. The bpp member counts bytes per pixel, not
// bits: 24 becomes 3.
struct Image {
    BufferHandle h = 0;
    int32_t w, hgt, bpp;
    Image(int32_t bitsPerPixel, int32_t width, int32_t height, uint8_t fill)
        : w(width), hgt(height), bpp(bitsPerPixel / 8) {
        EXPECT_EQ(buf32Alloc(&h, bitsPerPixel, width, height, 0, 0), 1);
        std::vector<uint8_t> px(Bytes(), fill);
        buf32MergeMem(h, 0, 0, px.data(), w, hgt);
    }
    ~Image() { buf32Free(h); }
    // Rows are packed without padding: 6 × 5 pixels at 24 bits are 90 bytes. An image of width 0
    // has 0 bytes.
    size_t Bytes() const { return size_t(w) * hgt * bpp; }
    std::vector<uint8_t> Pixels() const {
        std::vector<uint8_t> px(Bytes());
        buf32GetMem(h, 0, 0, w, hgt, px.data());
        return px;
    }
};

// ---- records ---------------------------------------------------------------

TEST(HostileRecords, FreeRefusesAddressesThatAreNoRecord) {
    Record rec(3, 0);
    int32_t onStack[16] = {};
    void *heap = std::calloc(1, 64);
    // One byte short of sixteen 32-bit words, so this is a genuine global block that still cannot
    // hold a record.
    void *tooSmall = GlobalAlloc(GPTR, 63);
    // The last address is a live global block too, but it holds the keys of a record and not a
    // record.
    const std::vector<void *> addresses = {nullptr, onStack, heap, tooSmall, rec->colors};
    for (void *a : addresses)
        EXPECT_EQ(q32TextureDataFree(static_cast<TextureData *>(a)), 0) << a;
    EXPECT_EQ(GlobalSize(GlobalHandle(tooSmall)), 63u) << "a refused block stays allocated";
    // GlobalFree returns null on success, which shows that the refused block was still a valid
    // one.
    EXPECT_EQ(GlobalFree(GlobalHandle(tooSmall)), nullptr);
    std::free(heap);
    EXPECT_EQ(rec->colors[2].level, 0) << "the record's keys survive";
}

TEST(HostileRecords, FreeOfAFreedRecordIsRefused) {
    Q32_REQUIRE_ALLOC_HOOK(); // the system heap gives no such promise
    TextureData *td = nullptr;
    ASSERT_EQ(q32TextureDataAlloc(&td, 0, 1), 1);
    ASSERT_EQ(q32TextureDataFree(td), 1);
    // Counted after the first free, so the second one must neither release nor allocate a block.
    const long live = q32test::LiveBlocks();
    EXPECT_EQ(q32TextureDataFree(td), 0);
    EXPECT_EQ(q32test::LiveBlocks(), live);
}

TEST(HostileRecords, CountsOutsideTheRangeAreRefused) {
    std::vector<int32_t> counts = {INT32_MIN, INT32_MIN + 1, -2, -1};
    if (k32Bit) // count · 8 wraps past 2^32 to 0, 8 and 16 bytes
        counts.insert(counts.end(), {0x20000000, 0x20000001, 0x40000002, INT32_MAX});
    Record rec(0, 1);
    const ColorEntry *keys = rec->colors;
    for (const int32_t count : counts) {
        SCOPED_TRACE(count);
        // The slot starts with an address that is not null. Finding null afterwards proves that
        // the refused call cleared it and did not merely leave it alone.
        TextureData *td = reinterpret_cast<TextureData *>(&rec);
        EXPECT_EQ(q32TextureDataAlloc(&td, count, 0), 0);
        EXPECT_EQ(td, nullptr);
        // The same bad count goes to a record that already has 26 keys. A refusal must keep both
        // its count and its array, as the two checks below require.
        EXPECT_EQ(q32TextureSetColorEntry(rec.td, count, keys), 0);
        EXPECT_EQ(rec->colorCount, 26);
        EXPECT_EQ(rec->colors, keys);
    }
}

TEST(HostileRecords, ExtremeParameterWordsAreCopiedAsTheyAre) {
    for (const int32_t v : kExtremes) {
        Record src(0, 1);
        for (int w = 0; w < 14; ++w)
            Words(src.td)[w] = v;
        // A null slot asks for a new record. The words must arrive unclamped, even where the
        // generator would later refuse to render them.
        TextureData *copy = nullptr;
        ASSERT_EQ(q32TextureDataDuplicate(src.td, &copy), 1);
        for (int w = 0; w < 14; ++w)
            EXPECT_EQ(Words(copy)[w], v) << "word " << w;
        EXPECT_EQ(copy->colorCount, 26);
        EXPECT_EQ(q32TextureDataFree(copy), 1);
    }
}

TEST(HostileRecords, DuplicateOfANegativeCountMakesNothing) {
    Record src(0, 0);
    src->colorCount = -5; // the host's own write; colors stays 0
    // The two destinations behave differently. An empty slot gives result 0 and stays null, while
    // an existing record gives result 1 and keeps its own three keys and their address.
    TextureData *slot = nullptr;
    EXPECT_EQ(q32TextureDataDuplicate(src.td, &slot), 0);
    EXPECT_EQ(slot, nullptr);
    Record dest(3, 0);
    ColorEntry *const keys = dest->colors;
    EXPECT_EQ(q32TextureDataDuplicate(src.td, &dest.td), 1);
    EXPECT_EQ(dest->colorCount, 3);
    EXPECT_EQ(dest->colors, keys);
    // Count and array agree again before src goes out of scope.
    src->colorCount = 0;
}

// Fault: with the record's own count, the keys were copied in place even
// when its array was smaller than colorCount claimed, writing past the block.
TEST(HostileRecords, SetColorEntryWithACountBeyondItsArrayWritesANewArray) {
    Record rec(3, 0);
    // Taken from the size of the block rather than from the 3 keys asked for, because GlobalAlloc
    // may return a larger block than requested. If room is 3, count becomes 203, which is past the
    // end either way.
    const size_t room = GlobalSize(GlobalHandle(rec->colors)) / sizeof(ColorEntry);
    const int32_t count = int32_t(room) + 200;
    // The record now claims the very count passed below, so a test for equal counts alone would
    // choose to copy in place.
    rec->colorCount = count;
    std::vector<ColorEntry> keys(size_t(count), ColorEntry{7, 1, 2, 3, 0});
    ASSERT_EQ(q32TextureSetColorEntry(rec.td, count, keys.data()), 1);
    EXPECT_EQ(rec->colorCount, count);
    // Measured on the block itself, since colorCount alone would not show that the array had
    // grown.
    EXPECT_GE(GlobalSize(GlobalHandle(rec->colors)), size_t(count) * sizeof(ColorEntry));
    EXPECT_EQ(rec->colors[count - 1].level, 7);
}

// Fault: duplicating such a record read colorCount keys from the smaller
// array.
TEST(HostileRecords, DuplicateOfARecordWhoseCountExceedsItsArrayIsRefused) {
    Record src(3, 0), dest(2, 0);
    src->colorCount = 1000;
    // A byte copy of the destination record, compared after the refusal to show that no field was
    // changed before the source was found unusable.
    const TextureData destBefore = *dest.td;
    const long live = q32test::LiveBlocks();
    TextureData *slot = nullptr;
    EXPECT_EQ(q32TextureDataDuplicate(src.td, &slot), 0);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(q32TextureDataDuplicate(src.td, &dest.td), 0);
    EXPECT_EQ(std::memcmp(dest.td, &destBefore, sizeof destBefore), 0);
    // Neither refused call, with an empty slot or with an existing record, may leave a block
    // behind.
    EXPECT_EQ(q32test::LiveBlocks(), live);
    EXPECT_EQ(q32TextureDataFree(src.td), 0) << "freeing it is refused too";
    // The true count makes the record consistent, and so acceptable to q32TextureDataFree, again.
    src->colorCount = 3;
}

// Fault: a key array that was a block of 0 bytes counted as no block, so
// duplicating its record read colorCount keys past the block.
TEST(HostileRecords, DuplicateOfARecordWhoseKeysAreAnEmptyBlockIsRefused) {
    Record src(0, 0);
    // Gives an address that is not null but has no room for even one key, so a null check alone
    // does not catch it.
    src->colors = static_cast<ColorEntry *>(GlobalAlloc(GPTR, 0));
    ASSERT_NE(src->colors, nullptr);
    src->colorCount = 4;
    TextureData *slot = nullptr;
    EXPECT_EQ(q32TextureDataDuplicate(src.td, &slot), 0);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(q32TextureDataFree(src.td), 0) << "freeing it is refused too";
    // A count of 0 claims nothing from the empty block.
    src->colorCount = 0;
}

// ---- colour tables ---------------------------------------------------------

TEST(HostileColorTable, ExtremeWordsStayInsideTheTable) {
    // The outer levels lie far outside the table's 0 to 255, so the builder has to clip both spans
    // while still interpolating over their full length.
    const ColorEntry keys[3] = {
        {INT32_MIN, 255, 0, 0, 0}, {128, 0, 255, 0, 0}, {INT32_MAX, 0, 0, 255, 0}};
    for (const int32_t v : kExtremes) {
        SCOPED_TRACE(v);
        std::vector<uint8_t> table = q32test::Table(1);
        // The result is 0 both when the table is filled and when nothing is written. That is why
        // the checks below compare the bytes of the table and not only the result.
        EXPECT_EQ(q32Get256ColorTable(3, keys, v, v, table.data()), 0); // hue and rotation
        EXPECT_EQ(q32Get256ColorTable(3, keys, 0, 0, nullptr), 0);
        std::vector<uint8_t> untouched = q32test::Table(9);
        // Turns each extreme into a count of zero or less: negative values pass as they are, the
        // others become 0.
        EXPECT_EQ(q32Get256ColorTable(v < 0 ? v : 0, keys, 0, 0, untouched.data()), 0);
        EXPECT_EQ(untouched, q32test::Table(9)) << "no keys, nothing written";
        // Here the count is positive and only the keys are missing; values that are not positive
        // are replaced by 5.
        EXPECT_EQ(q32Get256ColorTable(v > 0 ? v : 5, nullptr, 0, 0, untouched.data()), 0);
        EXPECT_EQ(untouched, q32test::Table(9)) << "null keys, nothing written";
    }
    // The pair (INT32_MIN, 128) covers entries 0 … 128 and (128, INT32_MAX) the rest.
    std::vector<uint8_t> table = q32test::Table(1);
    q32Get256ColorTable(3, keys, 0, 0, table.data());
    // Each entry takes three bytes and green is the middle one. Entry 128 is exactly the second
    // key, hence full green.
    EXPECT_EQ(table[3 * 128 + 1], 255);
    // Entry 255 is 127 steps into a span of nearly 2^31. Green has dropped by only about 0.00002
    // from 255, and cutting off the fraction gives 254.
    EXPECT_EQ(table[3 * 255 + 1], 254);
}

// Fault: a record's colorCount larger than its key array made the builder
// copy colorCount keys out of the smaller block.
TEST(HostileColorTable, KeysOfABlockSmallerThanTheCountAreNotRead) {
    Record rec(0, 1);
    std::vector<uint8_t> table = q32test::Table(6);
    // The record holds 26 keys, so 27 is one too many and must leave the table as it was. The call
    // with 26 below fills it, though it returns 0 as well.
    EXPECT_EQ(q32Get256ColorTable(27, rec->colors, 0, 0, table.data()), 0);
    EXPECT_EQ(table, q32test::Table(6));
    EXPECT_EQ(q32Get256ColorTable(26, rec->colors, 0, 0, table.data()), 0);
    EXPECT_NE(table, q32test::Table(6));
}

TEST(HostilePalettes, NumbersOutsideTheCatalogueWriteNothing) {
    // 0 and 54 lie just outside the catalogue. 65536 + 12 would pass as palette 12 if the number
    // were cut to 16 bits.
    for (const int32_t palette : {INT32_MIN, -53, -1, 0, 54, 65536 + 12, INT32_MAX}) {
        int32_t count = -9;
        // The address of count serves only as a recognisable value that is not null; it is
        // compared afterwards and never read as a key.
        ColorEntry *slot = reinterpret_cast<ColorEntry *>(&count);
        std::vector<uint8_t> table = q32test::Table(4);
        EXPECT_EQ(q32GetPredefined256ColorTable(palette, 0, &count, &slot, table.data()), 0);
        EXPECT_EQ(count, -9);
        EXPECT_EQ(slot, reinterpret_cast<ColorEntry *>(&count));
        EXPECT_EQ(table, q32test::Table(4));
    }
    for (const int32_t hue : kExtremes) {
        std::vector<uint8_t> table = q32test::Table(4);
        // The count and key outputs are optional, and palette 46 must accept every hue word,
        // including the negative ones.
        EXPECT_EQ(q32GetPredefined256ColorTable(46, hue, nullptr, nullptr, table.data()), 1);
    }
}

// ---- recolouring -----------------------------------------------------------

TEST(HostileRecolour, ImagesThatCannotBeReadAreRefused) {
    const Image dest(24, 6, 5, 0x33), source(8, 6, 5, 7), wrong24(24, 6, 5, 1), wrong8(8, 6, 5, 1);
    std::vector<uint8_t> table = q32test::Table(0xEE);
    // The request carries the table's address as an integer, because the same field holds a
    // palette word in mode 2.
    const uintptr_t t = reinterpret_cast<uintptr_t>(table.data());
    // In mode 1 choice is the address of a table. In mode 2 its high 16 bits are the palette and
    // its low 16 bits the hue, so 12u << 16 is palette 12 with hue 0.
    struct Case {
        const char *what;
        BufferHandle dest, source;
        int32_t mode;
        uintptr_t choice;
    };
    const Case cases[] = {
        {"destination 0", 0, source.h, 1, t},
        {"source 0", dest.h, 0, 1, t},
        {"freed destination", FreedImage(24), source.h, 1, t},
        {"freed source", dest.h, FreedImage(8), 2, 12u << 16},
        {"invented destination", 0xFFFFFFF0u, source.h, 1, t},
        {"invented source", dest.h, 0x7FFFFFFFu, 1, t},
        {"8-bit destination", wrong8.h, source.h, 1, t},
        {"24-bit source", dest.h, wrong24.h, 1, t},
        {"the same image twice", dest.h, dest.h, 1, t},
        {"no table", dest.h, source.h, 1, 0},
        {"no table, mode INT32_MIN", dest.h, source.h, INT32_MIN, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(q32ReGenerateTexture({c.dest, c.source, c.mode, c.choice}), 0) << c.what;
        // Checked after every case, also where dest is the source or is not named at all, so a
        // stray write shows up next to the case that made it.
        EXPECT_EQ(dest.Pixels(), std::vector<uint8_t>(dest.Bytes(), 0x33)) << c.what;
    }
}

TEST(HostileRecolour, ExtremeModesAndPaletteWords) {
    const Image source(8, 5, 3, 200);
    std::vector<uint8_t> table = q32test::Table(0xEE);
    for (const int32_t mode : kExtremes) {
        if (mode == 2)
            continue;
        const Image dest(24, 5, 3, 0);
        // These modes take choice as a table address. Every source pixel is index 200, and every
        // byte looked up must come out as 0xEE.
        EXPECT_EQ(q32ReGenerateTexture(
                      {dest.h, source.h, mode, reinterpret_cast<uintptr_t>(table.data())}),
                  1);
        EXPECT_EQ(dest.Pixels(), std::vector<uint8_t>(dest.Bytes(), 0xEE)) << mode;
    }
    // Palette 65535 or 0, any hue: black; palette 48 with hue 65535: grey.
    for (const uint32_t word : {0xFFFFFFFFu, 0x0000FFFFu, 0u, 0x0036FFFFu}) {
        // 0x0036FFFF is palette 54 with hue 65535, one past the catalogue. Unlike a bad handle, a
        // bad palette is not refused: the call returns 1 and blackens the image, so the fill of
        // 0x44 must disappear.
        const Image dest(24, 5, 3, 0x44);
        EXPECT_EQ(q32ReGenerateTexture({dest.h, source.h, 2, word}), 1);
        EXPECT_EQ(dest.Pixels(), std::vector<uint8_t>(dest.Bytes(), 0)) << std::hex << word;
    }
    const Image grey(24, 5, 3, 0);
    EXPECT_EQ(q32ReGenerateTexture({grey.h, source.h, 2, 0x0030FFFFu}), 1);
    // In palette 48 index 200 becomes 200 in all three channels, whatever the hue word says.
    EXPECT_EQ(grey.Pixels(), std::vector<uint8_t>(grey.Bytes(), 200));
}

TEST(HostileRecolour, ImagesOfDifferentSizesMeetOnlyWhereBothHold) {
    std::vector<uint8_t> table = q32test::Table(0xEE);
    const uintptr_t t = reinterpret_cast<uintptr_t>(table.data());
    {
        // The images share 3 × 2 pixels at the top left. A pixel starts at byte 3 · (y · 40 + x):
        // (2, 1) is the last one inside, (3, 1) lies just right of the overlap and (0, 2) just
        // below it.
        const Image dest(24, 40, 30, 0x33), source(8, 3, 2, 0);
        EXPECT_EQ(q32ReGenerateTexture({dest.h, source.h, 1, t}), 1);
        const std::vector<uint8_t> px = dest.Pixels();
        EXPECT_EQ(px[0], 0xEE);
        EXPECT_EQ(px[3 * (1 * 40 + 2)], 0xEE);
        EXPECT_EQ(px[3 * (1 * 40 + 3)], 0x33);
        EXPECT_EQ(px[3 * (2 * 40 + 0)], 0x33);
    }
    {
        // Now the destination is the smaller one and is covered completely. The source of width 0
        // shares no pixel with its destination, which counts as success with nothing written.
        const Image dest(24, 2, 1, 0x33), source(8, 50, 40, 0), empty(8, 0, 7, 0);
        EXPECT_EQ(q32ReGenerateTexture({dest.h, source.h, 1, t}), 1);
        EXPECT_EQ(dest.Pixels(), std::vector<uint8_t>(dest.Bytes(), 0xEE));
        const Image untouched(24, 2, 1, 0x33);
        EXPECT_EQ(q32ReGenerateTexture({untouched.h, empty.h, 1, t}), 1);
        EXPECT_EQ(untouched.Pixels(), std::vector<uint8_t>(untouched.Bytes(), 0x33));
    }
}

} // namespace

namespace {

// ---- generation --------------------------------------------------------------

// A small, quick record: emboss unless told otherwise.
struct Small : Record {
    // maxRandom 8 lies within the period range of the noise paths, so the record also renders when
    // a test picks a noise type other than emboss.
    explicit Small(int32_t noiseType = Q32_NOISE_EMBOSS) : Record(0, 1) {
        td->noiseType = noiseType;
        td->maxRandom = 8;
    }
};

// Mode 2 at 12 × 10 with every optional address null. The dest slot works both ways: a handle of 0
// asks for a new image whose handle is stored there, any other handle names the image to draw
// into. Fields are set by position, so their order has to match GenerateRequest.
GenerateRequest Request(TextureData *td, BufferHandle *dest) {
    return GenerateRequest{2, nullptr, td, 12, 10, 0, dest, nullptr, nullptr, nullptr};
}

// Only the result matters here; the six words are the room the call needs for its details.
bool ErrorSet() {
    int32_t w[6];
    return c32GetLastDLLErrInfo(w) != 0;
}

TEST(HostileGenerate, NullAddressesInTheRequest) {
    Small rec;
    BufferHandle dest = 0;
    // Compared after each refusal, to show that no image was created and then lost.
    const int32_t images = buf32LiveCount();
    GenerateRequest noData = Request(nullptr, &dest), noDest = Request(rec.td, nullptr);
    for (const int32_t mode : {0, 2, 4, 5}) {
        noData.mode = noDest.mode = mode;
        c32ClearDLLErrInfo();
        EXPECT_EQ(q32GenerateTexture(noData), 0) << mode;
        EXPECT_EQ(q32GenerateTexture(noDest), 0) << mode;
        EXPECT_EQ(dest, 0u);
        EXPECT_FALSE(ErrorSet());
        EXPECT_EQ(buf32LiveCount(), images);
    }
    // Index slot, table output and hook may each be 0; so may the callback.
    const ProgressHook silent{1, nullptr, 2, 0, 100};
    GenerateRequest req = Request(rec.td, &dest);
    req.hook = &silent;
    ASSERT_EQ(q32GenerateTexture(req), 1);
    EXPECT_NE(dest, 0u);
    // An image made for an empty slot belongs to the caller, who has to free it.
    buf32Free(dest);
}

TEST(HostileGenerate, HandlesThatNameNoUsableImage) {
    Small rec;
    const Image eight(8, 12, 10, 0x21), rgb(24, 12, 10, 0x42);
    const BufferHandle invented = 0xFFFFFFF7u;
    // Three kinds of bad destination: a handle that was once valid, one that never was, and a live
    // image of the wrong depth.
    for (const BufferHandle bad : {FreedImage(24), invented, eight.h}) {
        // As destination: nothing rendered, no error, the slot untouched.
        BufferHandle dest = bad;
        c32ClearDLLErrInfo();
        EXPECT_EQ(q32GenerateTexture(Request(rec.td, &dest)), 0);
        EXPECT_EQ(dest, bad);
        EXPECT_FALSE(ErrorSet());
        // As mask or index image: ignored, the caller's image is rendered.
        BufferHandle index = bad, into = rgb.h;
        GenerateRequest req = Request(rec.td, &into);
        req.mask = bad == eight.h ? 0 : bad;
        req.index = &index;
        // The 8-bit image has the right depth and size for a mask or an index image, so it is no
        // bad handle in those places. This pass uses a freed index image and a 24-bit mask
        // instead.
        if (bad == eight.h) {
            index = FreedImage(8);
            req.mask = rgb.h; // a 24-bit image is no mask
        }
        EXPECT_EQ(q32GenerateTexture(req), 1);
        EXPECT_EQ(into, rgb.h);
    }
    // The 8-bit image was offered as destination above and must not have been drawn into.
    EXPECT_EQ(eight.Pixels(), std::vector<uint8_t>(eight.Bytes(), 0x21));
}

TEST(HostileGenerate, ExtremeValuesInEveryRecordWord) {
    const Image dest(24, 12, 10, 0);
    for (int word = 0; word < 16; ++word) {
        if (word == 15)
            continue; // colors is an address
        for (const int32_t v : kExtremes) {
            for (const int32_t noiseType :
                 {Q32_NOISE_DIFFERENCE, Q32_NOISE_TURBULENCE, Q32_NOISE_EMBOSS}) {
                Small rec(noiseType);
                // The number of keys the array really has, kept because the loop may overwrite
                // colorCount itself.
                const int32_t keys = rec->colorCount;
                Words(rec.td)[word] = v;
                if (word == 1 && noiseType != 3)
                    continue;
                // Documented to render nothing: no keys, a count beyond the
                // array, negative sizes, and on the noise paths a period
                // outside 1 … 65534 or a tile beyond 2^31 − 1.
                const TextureData &t = *rec.td;
                const bool noisePath = t.noiseType != Q32_NOISE_EMBOSS;
                // Evaluated after the word was overwritten, so the expectation follows from the
                // values the generator sees. The products need 64 bits: xSize 2147483647 times
                // maxRandom 8 would overflow 32. That record renders nothing on a noise path but
                // does render as emboss.
                const bool nothing = t.colorCount <= 0 || t.colorCount > keys || t.xSize < 0 ||
                                     t.ySize < 0 ||
                                     (noisePath && (t.maxRandom < 1 || t.maxRandom > 65534 ||
                                                    int64_t(t.xSize) * t.maxRandom > INT32_MAX ||
                                                    int64_t(t.ySize) * t.maxRandom > INT32_MAX));
                Recorder hookCalls;
                const ProgressHook hook = hookCalls.Hook();
                BufferHandle into = dest.h;
                GenerateRequest req = Request(rec.td, &into);
                req.hook = &hook;
                c32ClearDLLErrInfo();
                const int32_t r = q32GenerateTexture(req);
                SCOPED_TRACE("word " + std::to_string(word) + " = " + std::to_string(v) +
                             ", noise type " + std::to_string(noiseType));
                EXPECT_EQ(r, nothing ? 0 : 1);
                EXPECT_FALSE(ErrorSet());
                if (nothing) {
                    // A refusal comes before the first progress report, so a host never sees a
                    // start without an end.
                    EXPECT_TRUE(hookCalls.calls.empty());
                } else {
                    ASSERT_FALSE(hookCalls.calls.empty());
                    // The last report has kind 4, the closing one.
                    EXPECT_EQ(hookCalls.calls.back().first, 4);
                }
                // A record whose count exceeds its array cannot be freed, so the true count goes
                // back before rec goes out of scope.
                rec->colorCount = keys;
            }
        }
    }
}

TEST(HostileGenerate, PeriodsAtTheEdges) {
    const Image dest(24, 6, 5, 0);
    // The noise basis takes 1 … 65534; the emboss path builds none.
    struct Case {
        int32_t maxRandom, noise, emboss;
    };
    for (const Case c :
         {Case{INT32_MIN, 0, 1}, Case{0, 0, 1}, Case{1, 1, 1}, Case{256, 1, 1}, Case{65534, 1, 1},
          Case{65535, 0, 1}, Case{70000, 0, 1}, Case{INT32_MAX, 0, 1}}) {
        for (const int32_t noiseType : {Q32_NOISE_GRADIENT, Q32_NOISE_EMBOSS}) {
            // A new record for each combination, so that maxRandom is the only thing changed from
            // one that renders.
            Small rec(noiseType);
            rec->maxRandom = c.maxRandom;
            BufferHandle into = dest.h;
            // 1 and 65534 are the outermost periods accepted on the noise path; 0 and 65535
            // already fail there, while emboss renders with all of them.
            EXPECT_EQ(q32GenerateTexture(Request(rec.td, &into)),
                      noiseType == Q32_NOISE_EMBOSS ? c.emboss : c.noise)
                << c.maxRandom << " noise type " << noiseType;
        }
    }
}

TEST(HostileGenerate, SizesWhoseByteCountsOverflow) {
    Small rec;
    struct Size {
        int32_t w, h;
    };
    // 3 · w · h beyond 2^31 − 1; on 32 bits 0x55555556 · 3 wraps to 2 bytes.
    for (const Size s : {Size{65536, 65536}, Size{INT32_MAX, 2}, Size{0x55555556, 1},
                         Size{1, 0x2AAAAAAB}, Size{-1, 5}, Size{5, INT32_MIN}}) {
        // With an empty slot the generator has to create the image itself, which is where these
        // sizes count.
        BufferHandle dest = 0;
        GenerateRequest req = Request(rec.td, &dest);
        req.width = s.w;
        req.height = s.h;
        const int32_t images = buf32LiveCount();
        // Cleared for each size, so the error read below must come from this call and not from the
        // previous one.
        c32ClearDLLErrInfo();
        EXPECT_EQ(q32GenerateTexture(req), 0) << s.w << " x " << s.h;
        EXPECT_EQ(dest, 0u);
        int32_t w[6] = {};
        // Unlike the null addresses and bad handles above, which fail silently, a size that cannot
        // be allocated leaves an error record behind.
        ASSERT_EQ(c32GetLastDLLErrInfo(w), 1);
        EXPECT_EQ(w[1], Q32_ERR_NO_MEMORY);
        EXPECT_EQ(w[4], 100);
        EXPECT_EQ(w[5], 115);
        EXPECT_EQ(buf32LiveCount(), images);
    }
}

TEST(HostileGenerate, ExtremeHookValuesStillReportRisingValues) {
    struct Range {
        int32_t start, end;
    };
    const Image dest(24, 16, 40, 0);
    // Spans such as INT32_MIN to INT32_MAX do not fit into 32 bits when subtracted, and two of the
    // ranges do not rise at all.
    for (const Range r : {Range{INT32_MIN, INT32_MAX}, Range{INT32_MAX, INT32_MIN},
                          Range{0, INT32_MAX}, Range{INT32_MIN, 0}, Range{-1, -1}}) {
        Small rec(Q32_NOISE_TURBULENCE);
        Recorder hookCalls;
        const ProgressHook hook = hookCalls.Hook(r.start, r.end);
        BufferHandle into = dest.h;
        GenerateRequest req = Request(rec.td, &into);
        req.hook = &hook;
        ASSERT_EQ(q32GenerateTexture(req), 1) << r.start << " … " << r.end;
        const auto &calls = hookCalls.calls;
        ASSERT_GE(calls.size(), 2u);
        // The first and last reports carry the host's own values exactly, even when the end lies
        // below the start.
        EXPECT_EQ(calls.front(), std::make_pair(1, r.start));
        EXPECT_EQ(calls.back(), std::make_pair(4, r.end));
        int64_t last = r.start;
        for (size_t i = 1; i + 1 < calls.size(); ++i) {
            EXPECT_EQ(calls[i].first, 2);
            // Reports in between must rise strictly from the start value. For a range starting at
            // INT32_MAX no such value exists, so any report between its two ends would fail here.
            EXPECT_GT(calls[i].second, last);
            last = calls[i].second;
        }
    }
}

// Fault: the generator copied colorCount keys out of a smaller key array.
TEST(HostileGenerate, ARecordWhoseCountExceedsItsArrayRendersNothing) {
    Small rec;
    // One more than the 26 keys the block holds, the smallest excess possible.
    rec->colorCount = 27;
    const Image dest(24, 4, 4, 0x10);
    BufferHandle into = dest.h;
    std::vector<uint8_t> table = q32test::Table(1);
    GenerateRequest req = Request(rec.td, &into);
    req.colorTableOut = table.data();
    c32ClearDLLErrInfo();
    EXPECT_EQ(q32GenerateTexture(req), 0);
    EXPECT_FALSE(ErrorSet());
    EXPECT_EQ(dest.Pixels(), std::vector<uint8_t>(dest.Bytes(), 0x10));
    // The caller's colour table is an output of its own and must stay as it was, just like the
    // image.
    EXPECT_EQ(table, q32test::Table(1));
    rec->colorCount = 26;
    // The same request succeeds once the count is right, so nothing else in it caused the refusal.
    EXPECT_EQ(q32GenerateTexture(req), 1);
}

} // namespace
