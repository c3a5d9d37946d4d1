/*
 * Checks that q32ReGenerateTexture colours a 24-bit image from an 8-bit index image through a
 * table of 256 RGB entries. The tests put both images in host buffers, make the call and read the
 * destination back to compare it with a table worked out separately. Destinations mostly start as
 * 0xAA, so a pixel that was not written stands out from one that was. In mode 2 the request's last
 * field packs a palette number and a hue; in the other modes used here it is the address of the
 * caller's table. The last test feeds the index image and table of a real render back in and
 * expects the same picture.
 */
#include "color/palettes.h"
#include "q32hostext.h"
#include "support.h"

#include <array>
#include <cstdint>
#include <set>

namespace {

using Rgb = std::array<int, 3>;

// A host image made with buf32Alloc, freed at the end of the test.
struct Image {
    BufferHandle h = 0;
    int32_t width, height, bpp;
    Image(int32_t bits, int32_t w, int32_t hgt, uint8_t fill = 0)
        : width(w), height(hgt), bpp(bits / 8) {
        // EXPECT rather than ASSERT, since a fatal assertion returns from its function and does
        // not compile in a constructor.
        EXPECT_NE(buf32Alloc(&h, bits, w, hgt, 0, 0), 0);
        Set(std::vector<uint8_t>(Bytes(), fill));
    }
    ~Image() { buf32Free(h); }
    // Widening the width first makes the whole product size_t arithmetic.
    size_t Bytes() const { return size_t(width) * height * bpp; }
    // px must hold at least Bytes() bytes, with rows packed and no padding between them.
    void Set(const std::vector<uint8_t> &px) { buf32MergeMem(h, 0, 0, px.data(), width, height); }
    std::vector<uint8_t> Get() const {
        std::vector<uint8_t> px(Bytes());
        buf32GetMem(h, 0, 0, width, height, px.data());
        return px;
    }
    // The fixed factor 3 makes this valid for 24-bit images only; px is a copy taken earlier with
    // Get().
    Rgb At(const std::vector<uint8_t> &px, int x, int y) const {
        const size_t i = (size_t(y) * width + x) * 3;
        return {px[i], px[i + 1], px[i + 2]};
    }
};

// An index image holding every byte value: pixel i = i mod 256.
Image AllIndices(int32_t w = 16, int32_t h = 16) {
    Image src(8, w, h);
    std::vector<uint8_t> px(src.Bytes());
    // Since 7 is odd, each run of 256 pixels holds every byte value once, but out of order: pixel
    // 37 gets 259 mod 256 = 3. The i / 256 term shifts each later run by one, so pixel 256 gets 1
    // and not 0. Images under 256 pixels hold only part of the values.
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint8_t(i * 7 + i / 256);
    src.Set(px);
    return src;
}

// The meaning of choice depends on mode: a value from Palette() for mode 2, otherwise the address
// of a 768-byte table.
RecolourRequest Request(const Image &dst, const Image &src, int32_t mode, uintptr_t choice) {
    return RecolourRequest{dst.h, src.h, mode, choice};
}

// The number goes in the upper 16 bits and the hue in the lower 16, so Palette(12, 40) is 786472.
// A hue of 65536 or more would spill into the number.
uintptr_t Palette(uint32_t n, uint32_t hue) {
    return uintptr_t(n << 16 | hue);
}

// The destination must equal the source mapped through the table.
void ExpectMapped(const Image &dst, const Image &src, const std::vector<uint8_t> &table) {
    // Both images must have the same size, because one pixel number i indexes the two copies.
    const auto out = dst.Get(), in = src.Get();
    for (size_t i = 0; i < in.size(); ++i) {
        const int v = in[i];
        ASSERT_EQ((Rgb{out[3 * i], out[3 * i + 1], out[3 * i + 2]}),
                  (Rgb{table[3 * v], table[3 * v + 1], table[3 * v + 2]}))
            << "pixel " << i << " index " << v;
    }
}

// The expected table comes from the library's own catalogue call, so this compares two ways to the
// same palette.
std::vector<uint8_t> Predefined(int32_t n, int32_t hue) {
    auto t = q32test::Table();
    q32GetPredefined256ColorTable(n, hue, nullptr, nullptr, t.data());
    return t;
}

std::vector<uint8_t> Grey() {
    auto t = q32test::Table();
    // Three neighbouring bytes share one value: bytes 0 to 2 are 0 and bytes 765 to 767 are 255.
    for (int i = 0; i < 768; ++i)
        t[i] = uint8_t(i / 3);
    return t;
}

TEST(Recolour, PredefinedPalettes) {
    const Image src = AllIndices(16, 16);
    // Counted once the source exists. Each destination lives in an inner scope and is freed before
    // the final count, so a difference there means a recolouring kept a block.
    const long live = q32test::LiveBlocks();
    {
        Image dst(24, 16, 16, 0xAA);
        EXPECT_EQ(q32ReGenerateTexture(Request(dst, src, 2, Palette(48, 0))), 1);
        ExpectMapped(dst, src, Grey());
    }
    // With hue 360 every palette of the catalogue must come out as the plain grey ramp, whatever
    // its own colours.
    for (uint32_t n = 1; n <= uint32_t(q32::kPaletteCount); ++n) {
        Image dst(24, 16, 16, 0xAA);
        EXPECT_EQ(q32ReGenerateTexture(Request(dst, src, 2, Palette(n, 360))), 1);
        ExpectMapped(dst, src, Grey());
    }
    for (uint32_t n : {12u, 39u, 46u}) {
        Image dst(24, 16, 16, 0xAA);
        EXPECT_EQ(q32ReGenerateTexture(Request(dst, src, 2, Palette(n, 40))), 1);
        ExpectMapped(dst, src, Predefined(int32_t(n), 40));
    }
    // Palette numbers the catalogue refuses give a black table.
    for (uint32_t n : {0u, 54u, 65535u}) {
        Image dst(24, 16, 16, 0xAA);
        EXPECT_EQ(q32ReGenerateTexture(Request(dst, src, 2, Palette(n, 0))), 1);
        EXPECT_EQ(dst.Get(), std::vector<uint8_t>(dst.Bytes(), 0)) << "palette " << n;
    }
    EXPECT_EQ(q32test::LiveBlocks(), live);
}

TEST(Recolour, CallersTableInEveryOtherMode) {
    const Image src = AllIndices(20, 13);
    auto table = q32test::Table();
    // The three channels follow different formulas, so swapped channels would show: index 0 maps
    // to 0, 255, 90 and index 255 to 255, 0, 165.
    for (int v = 0; v < 256; ++v) {
        table[3 * v] = uint8_t(v);
        table[3 * v + 1] = uint8_t(255 - v);
        table[3 * v + 2] = uint8_t(v ^ 0x5A);
    }
    for (int32_t mode : {1, 0, 3, -1}) {
        Image dst(24, 20, 13, 0xAA);
        EXPECT_EQ(q32ReGenerateTexture(Request(dst, src, mode, uintptr_t(table.data()))), 1);
        ExpectMapped(dst, src, table);
    }
    // A null table is refused with 0, and the destination keeps its fill.
    Image dst(24, 20, 13, 0xAA);
    EXPECT_EQ(q32ReGenerateTexture(Request(dst, src, 1, 0)), 0) << "null table";
    EXPECT_EQ(dst.Get(), std::vector<uint8_t>(dst.Bytes(), 0xAA));
}

TEST(Recolour, EmptyImagesWriteNothing) {
    const struct {
        int32_t dw, dh, sw, sh;
    } cases[] = {{0, 8, 0, 8}, {8, 0, 8, 0}, {0, 0, 0, 0}, {8, 8, 0, 8}, {8, 8, 8, 0}};
    for (const auto &c : cases) {
        Image dst(24, c.dw, c.dh, 0xAA);
        Image src(8, c.sw, c.sh, 3);
        // An empty image on either side is a success with nothing to do, not an error.
        EXPECT_EQ(q32ReGenerateTexture(Request(dst, src, 2, Palette(48, 0))), 1);
        EXPECT_EQ(dst.Get(), std::vector<uint8_t>(dst.Bytes(), 0xAA))
            << c.dw << "x" << c.dh << " from " << c.sw << "x" << c.sh;
    }
}

TEST(Recolour, MismatchedSizesRecolourTheCommonArea) {
    const struct {
        int32_t dw, dh, sw, sh;
    } cases[] = {{16, 16, 8, 4}, {8, 4, 16, 16}, {5, 20, 20, 5}, {1, 1, 300, 2}};
    for (const auto &c : cases) {
        Image dst(24, c.dw, c.dh, 0xAA);
        const Image src = AllIndices(c.sw, c.sh);
        EXPECT_EQ(q32ReGenerateTexture(Request(dst, src, 2, Palette(48, 0))), 1);
        const auto out = dst.Get(), in = src.Get();
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x) {
                // Pixels outside the overlap keep the 0xAA fill. For a 16 × 16 destination and an
                // 8 × 4 source, 32 pixels change and 224 stay.
                const bool inside = x < c.sw && y < c.sh;
                // Palette 48 with hue 0 is the grey ramp, so the expected colour is the index
                // itself in all three channels.
                const int v = inside ? in[size_t(y) * c.sw + x] : 0xAA;
                ASSERT_EQ(dst.At(out, x, y), (Rgb{v, v, v}))
                    << c.dw << "x" << c.dh << " from " << c.sw << "x" << c.sh << " at " << x << ","
                    << y;
            }
    }
}

TEST(Recolour, RefusesImagesItCannotRead) {
    const Image src = AllIndices(8, 8);
    Image dst(24, 8, 8, 0xAA);
    Image src24(24, 8, 8, 1);
    Image dst8(8, 8, 8, 0xAA);
    // Holds a handle that was valid once, as opposed to the invented one in the table below.
    BufferHandle freed = 0;
    ASSERT_NE(buf32Alloc(&freed, 8, 8, 8, 0, 0), 0);
    buf32Free(freed);
    const struct {
        const char *what;
        BufferHandle dest, source;
    } cases[] = {
        {"source of 24 bits", dst.h, src24.h}, {"destination of 8 bits", dst8.h, src.h},
        {"no destination", 0, src.h},          {"no source", dst.h, 0},
        {"freed source", dst.h, freed},        {"invented destination", 0x7777777, src.h},
    };
    // Both possible destinations are checked after every case, so a write to the wrong one is
    // found too.
    for (const auto &c : cases) {
        EXPECT_EQ(q32ReGenerateTexture(RecolourRequest{c.dest, c.source, 2, Palette(48, 0)}), 0)
            << c.what;
        EXPECT_EQ(dst.Get(), std::vector<uint8_t>(dst.Bytes(), 0xAA)) << c.what;
        EXPECT_EQ(dst8.Get(), std::vector<uint8_t>(dst8.Bytes(), 0xAA)) << c.what;
    }
}

TEST(Recolour, TableAllocationFailureWritesNothing) {
    Q32_REQUIRE_ALLOC_HOOK();
    const Image src = AllIndices(8, 8);
    Image dst(24, 8, 8, 0xAA);
    const long live = q32test::LiveBlocks();
    // 1: the table; 2: the palette's keys; 3: the builder's copy of them.
    for (long failing : {1, 2, 3}) {
        // Arms the hook for one numbered allocation; the call with 0 afterwards disarms it before
        // the results are read.
        q32test::FailAllocation(failing);
        EXPECT_EQ(q32ReGenerateTexture(Request(dst, src, 2, Palette(5, 0))), 0) << failing;
        q32test::FailAllocation(0);
        EXPECT_EQ(dst.Get(), std::vector<uint8_t>(dst.Bytes(), 0xAA)) << failing;
        EXPECT_EQ(q32test::LiveBlocks(), live) << failing;
    }
}

} // namespace

namespace {

// Recolouring the index image of a render with the table that render
// delivered gives back the rendered image, for every noise type, when the
// colour came from one table entry alone.
TEST(Recolour, IndexImageWithDeliveredTableGivesTheRender) {
    for (int32_t noise :
         {Q32_NOISE_GRADIENT, Q32_NOISE_DIFFERENCE, Q32_NOISE_TURBULENCE, Q32_NOISE_EMBOSS}) {
        q32test::Record rec(0, 1);
        // Keeps each pixel's colour to a single table entry, without which the index image could
        // not reproduce the render.
        rec->betterQuality = 0;
        rec->noiseType = noise;
        rec->amplitude = 100;
        rec->xSize = rec->ySize = 2;
        rec->maxRandom = 16;
        rec->hiFreq = 3;
        Image dst(24, 48, 40), index(8, 48, 40), again(24, 48, 40);
        std::vector<uint8_t> table(768);
        // The request takes addresses of handles, so it gets these copies, and the images still
        // free the handles they allocated.
        BufferHandle d = dst.h, x = index.h;
        GenerateRequest req{2, nullptr, rec.td, 0, 0, 0, &d, &x, table.data(), nullptr};
        ASSERT_EQ(q32GenerateTexture(req), 1) << "noise " << noise;
        // Mode 1 reads the very table the render has just filled in.
        ASSERT_EQ(q32ReGenerateTexture(Request(again, index, 1, uintptr_t(table.data()))), 1);
        const auto rendered = dst.Get();
        EXPECT_EQ(again.Get(), rendered) << "noise " << noise;
        // Not trivially equal: the texture has many colours.
        std::set<Rgb> colours;
        for (size_t i = 0; i < rendered.size(); i += 3)
            colours.insert(Rgb{rendered[i], rendered[i + 1], rendered[i + 2]});
        EXPECT_GT(colours.size(), 8u) << "noise " << noise;
    }
}

} // namespace
