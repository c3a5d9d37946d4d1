// q32GenerateTexture: modes, the destination's ownership and the entry
// point's own errors.
#include "render_support.h"

#include <climits>
#include <string>

using q32test::Image;
using q32test::LastError;
using q32test::Record;
using q32test::Recorder;
using q32test::Request;

namespace {

// Fixture for tests of one call to q32GenerateTexture. SetUp prepares the record and notes the
// counts of live images and memory blocks, and TearDown demands the same counts again. A test must
// therefore release every handle it receives, on success and after a failed call, usually by
// handing it to a local Image, which is gone before TearDown runs.
class Generate : public ::testing::Test {
  protected:
    Record rec;
    int32_t images = 0;
    long blocks = 0;
    void SetUp() override {
        ASSERT_NE(rec.td, nullptr);
        rec->noiseType = Q32_NOISE_TURBULENCE;
        rec->amplitude = 100;
        rec->maxRandom = 16;
        // Both baselines are taken after the member rec was built, so the record's own memory
        // counts as present at the start and at the end.
        images = buf32LiveCount();
        blocks = q32test::LiveBlocks();
        // Starting from a cleared error state lets a test read LastError() of 0, 0, 0 as "this
        // call reported nothing".
        c32ClearDLLErrInfo();
    }
    void TearDown() override {
        EXPECT_EQ(buf32LiveCount(), images) << "images leaked";
        EXPECT_EQ(q32test::LiveBlocks(), blocks) << "global memory leaked";
    }
    // Pixels of a render into a caller's image of w × h.
    std::vector<uint8_t> Into(int32_t w, int32_t h) {
        // 24 bits per pixel, so Pixels() gives w * h * 3 bytes. No size is passed in the request,
        // because a nonzero handle brings its own.
        Image dest(24, w, h);
        EXPECT_EQ(q32GenerateTexture(Request(rec.td, &dest.h)), 1);
        return dest.Pixels();
    }
};

TEST_F(Generate, AllocatesTheDestinationWhenTheHandleIs0) {
    BufferHandle h = 0;
    ASSERT_EQ(q32GenerateTexture(Request(rec.td, &h, 30, 20)), 1);
    ASSERT_NE(h, 0u);
    int32_t w = 0, hh = 0, bpp = 0;
    ASSERT_EQ(buf32GetWHU(h, &w, &hh, &bpp), 1);
    // The third value is bytes per pixel, 3 for the 24-bit image the call allocates.
    EXPECT_EQ((std::vector<int32_t>{w, hh, bpp}), (std::vector<int32_t>{30, 20, 3}));
    Image owned; // the caller releases it
    owned.h = h;
    EXPECT_EQ(owned.Pixels(), Into(30, 20));
    EXPECT_EQ(LastError(), (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(Generate, MaskSizeReplacesTheRequestedSize) {
    Image mask(8, 100, 50);
    mask.Fill(1);
    BufferHandle h = 0;
    // The request asks for 640 x 480 while the mask is 100 x 50, so the two sizes cannot be
    // confused in the checks.
    GenerateRequest req = Request(rec.td, &h, 640, 480);
    req.mask = mask.h;
    ASSERT_EQ(q32GenerateTexture(req), 1);
    Image owned;
    owned.h = h;
    EXPECT_EQ(owned.Width(), 100);
    EXPECT_EQ(owned.Height(), 50);
    // a handle that names no image leaves the request's size
    BufferHandle h2 = 0;
    req.dest = &h2;
    req.mask = 0x7ffffff0;
    req.width = 12;
    req.height = 8;
    ASSERT_EQ(q32GenerateTexture(req), 1);
    Image owned2;
    owned2.h = h2;
    EXPECT_EQ(owned2.Width(), 12);
    EXPECT_EQ(owned2.Height(), 8);
}

TEST_F(Generate, CallersDestinationKeepsItsSize) {
    Image dest(24, 320, 200);
    // The 640 x 480 given here must be ignored, since the handle already names an image of 320 x
    // 200.
    GenerateRequest req = Request(rec.td, &dest.h, 640, 480);
    const BufferHandle before = dest.h;
    ASSERT_EQ(q32GenerateTexture(req), 1);
    EXPECT_EQ(dest.h, before);
    EXPECT_EQ(dest.Width(), 320);
    BufferHandle fresh = 0;
    ASSERT_EQ(q32GenerateTexture(Request(rec.td, &fresh, 320, 200)), 1);
    Image owned;
    owned.h = fresh;
    // Equal pixels show that the image's real size also drives the pattern. Had 640 x 480 entered
    // the calculation, the size alone would still look right.
    EXPECT_EQ(dest.Pixels(), owned.Pixels());
}

TEST_F(Generate, ModesOtherThanOneAndFourRenderAtOnce) {
    const auto expect = Into(17, 9);
    for (int32_t mode : {0, 3, 5, -1, INT32_MAX}) {
        Image dest(24, 17, 9);
        GenerateRequest req = Request(rec.td, &dest.h);
        req.mode = mode;
        EXPECT_EQ(q32GenerateTexture(req), 1) << mode;
        EXPECT_EQ(dest.Pixels(), expect) << mode;
    }
}

#ifndef _WIN32
// Without dialogs the options dialog cannot be opened.
TEST_F(Generate, DialogModesWithoutADialog) {
    BufferHandle h = 0;
    GenerateRequest req = Request(rec.td, &h, 8, 8);
    req.mode = Q32_MODE_DIALOG;
    EXPECT_EQ(q32GenerateTexture(req), 0);
    EXPECT_EQ(h, 0u);
    req.mode = Q32_MODE_DIALOG_RENDER; // allocated, then released again
    EXPECT_EQ(q32GenerateTexture(req), 0);
    EXPECT_EQ(h, 0u);
    Image dest(24, 8, 8);
    // A known fill makes any write visible: after the refused call all 8 * 8 * 3 = 192 bytes must
    // still be 5.
    dest.Fill(5);
    req.dest = &dest.h;
    // Kept to prove that the failure path, which releases an image the call allocated itself,
    // leaves a caller's handle in place.
    const BufferHandle mine = dest.h;
    EXPECT_EQ(q32GenerateTexture(req), 0);
    EXPECT_EQ(dest.h, mine);
    EXPECT_EQ(dest.Pixels(), std::vector<uint8_t>(8 * 8 * 3, 5));
    EXPECT_EQ(LastError(), (std::vector<int32_t>{0, 0, 0}));
}
#endif

TEST_F(Generate, NullAddressesFail) {
    BufferHandle h = 0;
    EXPECT_EQ(q32GenerateTexture(Request(rec.td, nullptr, 8, 8)), 0);
    for (int32_t mode : {0, 2, 4}) {
        GenerateRequest req = Request(nullptr, &h, 8, 8);
        req.mode = mode;
        EXPECT_EQ(q32GenerateTexture(req), 0) << mode;
        EXPECT_EQ(h, 0u);
    }
    // A null address is reported through the return value alone; the error state stays clear.
    EXPECT_EQ(LastError(), (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(Generate, DestinationThatCannotBeMadeFailsWith1001) {
    // Negative sizes, then products that do not fit in 32 bits: 50000 * 50000 is 2,500,000,000
    // pixels, above INT32_MAX. The last width is 715,827,883: times 3 bytes it is 2,147,483,649,
    // two above INT32_MAX, and times 24 bits it wraps to 8 in 32-bit arithmetic, so an unchecked
    // row size would look tiny.
    struct Case {
        int32_t w, h;
    } cases[] = {{-1, 10},       {10, -1}, {INT32_MIN, 1}, {50000, 50000}, {INT32_MAX, INT32_MAX},
                 {0x2AAAAAAB, 1}};
    for (const Case &c : cases) {
        Recorder r;
        const ProgressHook hook = r.Hook();
        BufferHandle h = 0;
        GenerateRequest req = Request(rec.td, &h, c.w, c.h);
        req.hook = &hook;
        // Cleared for each case, otherwise the triple of the previous case could satisfy the check
        // below.
        c32ClearDLLErrInfo();
        EXPECT_EQ(q32GenerateTexture(req), 0) << c.w << "x" << c.h;
        EXPECT_EQ(h, 0u);
        EXPECT_EQ(LastError(), (std::vector<int32_t>{1001, 100, 115}));
        // The destination is made before progress starts, so this failure must not reach the
        // callback at all.
        EXPECT_TRUE(r.calls.empty());
    }
}

// Zero is a valid size, unlike a negative one: the call returns 1, sends no code 2 and still sends
// code 4 once, with 100.
TEST_F(Generate, EmptyDestinationRendersNothingAndSucceeds) {
    for (auto size : {std::make_pair(0, 0), std::make_pair(0, 7), std::make_pair(7, 0)}) {
        Recorder r;
        const ProgressHook hook = r.Hook();
        BufferHandle h = 0;
        GenerateRequest req = Request(rec.td, &h, size.first, size.second);
        req.hook = &hook;
        EXPECT_EQ(q32GenerateTexture(req), 1);
        EXPECT_TRUE(r.Codes(2).empty());
        EXPECT_EQ(r.Codes(4), std::vector<int32_t>{100});
        // No Image takes this handle, so it is released here to keep the count that TearDown
        // compares.
        buf32Free(h);
    }
}

TEST_F(Generate, FailuresReleaseWhatTheCallMade) {
    Recorder r;
    r.cancelAt = 1;
    const ProgressHook hook = r.Hook();
    BufferHandle h = 0;
    GenerateRequest req = Request(rec.td, &h, 10, 10);
    req.hook = &hook;
    EXPECT_EQ(q32GenerateTexture(req), 0);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(LastError(), (std::vector<int32_t>{5200, 9, 1}));
    // The closing code 4 arrives even though the render was cancelled.
    EXPECT_EQ(r.Codes(4), std::vector<int32_t>{100});
    // no colour keys: released, no error code
    rec->colorCount = 0;
    // Removes the 5200 left by the cancelled call, so the zeros below belong to the second
    // failure.
    c32ClearDLLErrInfo();
    req.hook = nullptr;
    EXPECT_EQ(q32GenerateTexture(req), 0);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(LastError(), (std::vector<int32_t>{0, 0, 0}));
    rec->colorCount = 26;
}

TEST_F(Generate, GeneratorMemoryFailureReleasesTheDestination) {
    Q32_REQUIRE_ALLOC_HOOK();
    BufferHandle h = 0;
    q32test::FailAllocation(1);
    EXPECT_EQ(q32GenerateTexture(Request(rec.td, &h, 10, 10)), 0);
    q32test::FailAllocation(0);
    EXPECT_EQ(h, 0u);
    // Same code 1001 as for a destination that cannot be made, but followed by 9, 1 instead of
    // 100, 115, which tells the two failures apart.
    EXPECT_EQ(LastError(), (std::vector<int32_t>{1001, 9, 1}));
}

// A callback that frees the caller's record, or changes every word of it
// and replaces its keys, at its first call with a given code.
struct Meddler {
    TextureData *td;
    bool free;
    int32_t atCode;
    // Limits the meddling to one call. A second pass would free the record twice or alter it
    // again.
    bool done = false;
    static int32_t Q32CALL Callback(int32_t code, int32_t, int32_t, uintptr_t host) {
        // The hook's host value carries the address of the Meddler, which must outlive the render.
        auto *m = reinterpret_cast<Meddler *>(host);
        if (code != m->atCode || m->done)
            return 1;
        m->done = true;
        if (m->free) {
            EXPECT_EQ(q32TextureDataFree(m->td), 1);
            return 1;
        }
        int32_t *words = reinterpret_cast<int32_t *>(m->td);
        // Treats the record's first 14 words as plain integers. Word 1 is switched between 0 and 1
        // (4 becomes 1, 5 becomes 0) and the others grow by 3, so each word ends up different,
        // apart from a word 1 that already holds the opposite parity's value.
        for (int w = 0; w < 14; ++w)
            words[w] = w == 1 ? 1 - words[w] % 2 : words[w] + 3;
        const ColorEntry keys[2] = {{0, 9, 9, 9, 0}, {255, 200, 0, 100, 0}};
        EXPECT_EQ(q32TextureSetColorEntry(m->td, 2, keys), 1); // frees the old array
        return 1;
    }
};

// Fault: the generator read the record after the callback ran, so a callback
// that freed it made the render read freed memory, and one that changed it
// changed the image halfway.
TEST(GenerateRecord, TheCallbackCannotChangeTheRenderOfItsRecord) {
    struct Case {
        const char *what;
        int32_t noiseType, xSize, backImage;
    } cases[] = {
        {"turbulence", Q32_NOISE_TURBULENCE, 2, 0},
        {"gradient, pattern 5", Q32_NOISE_GRADIENT, 1, 5},
        {"emboss 1 x 1, pattern 9", Q32_NOISE_EMBOSS, 1, 9},
        {"emboss cells", Q32_NOISE_EMBOSS, 3, 0},
    };
    // Four cases, freed or changed, at either of two codes: 16 runs, each with its own records and
    // images.
    for (const Case &c : cases)
        for (const bool free : {true, false})
            for (const int32_t atCode : {Q32_PROGRESS_BEGIN, Q32_PROGRESS_STEP}) {
                SCOPED_TRACE(std::string(c.what) + (free ? ", freed" : ", changed") + " at code " +
                             std::to_string(atCode));
                Record plain;
                plain->noiseType = c.noiseType;
                plain->xSize = c.xSize;
                plain->backImage = c.backImage;
                plain->amplitude = 100;
                plain->maxRandom = 8;
                Image expect(24, 20, 12), got(24, 20, 12);
                Recorder quiet;
                // The reference render has a hook as well, so the two renders differ in what the
                // callback does and not in whether there is one.
                const ProgressHook quietHook = quiet.Hook();
                GenerateRequest req = Request(plain.td, &expect.h);
                req.hook = &quietHook;
                ASSERT_EQ(q32GenerateTexture(req), 1);

                TextureData *td = nullptr;
                // The callback works on a duplicate, which leaves the plain record intact and
                // gives both renders the same starting values.
                ASSERT_EQ(q32TextureDataDuplicate(plain.td, &td), 1);
                Meddler m{td, free, atCode};
                const ProgressHook hook{0, Meddler::Callback, reinterpret_cast<uintptr_t>(&m), 0,
                                        100};
                req = Request(td, &got.h);
                req.hook = &hook;
                EXPECT_EQ(q32GenerateTexture(req), 1);
                // Without this check a callback that never saw its code would let the pixel
                // comparison pass without testing anything.
                EXPECT_TRUE(m.done);
                EXPECT_EQ(got.Pixels(), expect.Pixels());
                // In the freed case the callback has already released the record and td dangles;
                // in the changed case the test still owns it.
                if (!free) {
                    EXPECT_EQ(q32TextureDataFree(td), 1);
                }
            }
}

} // namespace
