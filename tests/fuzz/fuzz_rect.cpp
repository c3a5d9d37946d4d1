// q32RenderRect against the full render: a record of any words on both
// paths, a mask or none, a seed or none, and one rectangle with padded rows.
// Without a seed the rectangle holds the colours and index bytes of
// q32GenerateTexture where that renders, with a seed those of the whole
// texture rendered as one rectangle; its heights truncate to its index
// bytes; a refused request writes nothing, and padding is never written.
#include "fuzz_support.h"
#include "q32ext.h"

using namespace q32fuzz;

namespace {

constexpr int32_t kMaxSide = 64;
// A rendered byte may happen to have this value, so the sentinel is tested just where nothing may
// be written: in row padding and after a refusal.
constexpr uint8_t kUnset = 0xA5;

// Buffers for one rectangle. The strides are in bytes, but pad counts bytes for colours and
// indices and whole floats for heights: w = 10 with pad = 3 gives strides of 33, 13 and 52 bytes,
// the last being 13 floats.
struct Outputs {
    int32_t w, h;
    ptrdiff_t rgbStride, indexStride, heightStride; // bytes
    std::vector<uint8_t> rgb, index;
    std::vector<float> heights;
    // Members are initialised in declaration order, so the strides must stay declared before the
    // vectors whose sizes use them.
    Outputs(int32_t w_, int32_t h_, int32_t pad)
        : w(w_), h(h_), rgbStride(3 * ptrdiff_t(w_) + pad), indexStride(ptrdiff_t(w_) + pad),
          heightStride(4 * (ptrdiff_t(w_) + pad)), rgb(size_t(rgbStride) * size_t(h_), kUnset),
          index(size_t(indexStride) * size_t(h_), kUnset),
          heights(size_t(heightStride / 4) * size_t(h_), -1.0f) {}
};

bool Render(TextureData *td, int32_t width, int32_t height, int32_t x, int32_t y, uint32_t seed,
            const std::vector<uint8_t> &mask, Outputs &out, int32_t &error) {
    Q32RectRequest q{};
    q.size = sizeof q;
    q.data = td;
    q.width = width;
    q.height = height;
    q.x = x;
    q.y = y;
    q.w = out.w;
    q.h = out.h;
    q.seed = seed;
    q.mask = mask.empty() ? nullptr : mask.data();
    // The mask covers the whole texture with unpadded rows, whatever the rectangle, so a mask
    // passed in must hold width · height bytes.
    q.maskStride = width;
    q.rgb = out.rgb.data();
    q.rgbStride = out.rgbStride;
    q.index = out.index.data();
    q.indexStride = out.indexStride;
    q.heights = out.heights.data();
    q.heightStride = out.heightStride;
    const int32_t result = q32RenderRect(&q);
    FUZZ_CHECK(result == 0 || result == 1);
    // The return value and the error word must agree: 1 goes with error 0, and 0 with a non-zero
    // error.
    FUZZ_CHECK((result == 1) == (q.error == 0));
    error = q.error;
    return result == 1;
}

bool Untouched(const Outputs &o) {
    for (uint8_t b : o.rgb)
        if (b != kUnset)
            return false;
    for (uint8_t b : o.index)
        if (b != kUnset)
            return false;
    // Exact comparison is enough, as -1.0f is stored unchanged and lies outside the valid heights,
    // 0 up to but not including 1.
    for (float f : o.heights)
        if (f != -1.0f)
            return false;
    return true;
}

// Row padding keeps its sentinels; every height truncates to its index byte.
void CheckRows(const Outputs &o) {
    for (int32_t r = 0; r < o.h; ++r) {
        const uint8_t *rgb = &o.rgb[size_t(r) * size_t(o.rgbStride)];
        const uint8_t *idx = &o.index[size_t(r) * size_t(o.indexStride)];
        const float *hts = &o.heights[size_t(r) * size_t(o.heightStride / 4)];
        for (ptrdiff_t i = 3 * ptrdiff_t(o.w); i < o.rgbStride; ++i)
            FUZZ_CHECK(rgb[i] == kUnset);
        for (ptrdiff_t i = o.w; i < o.indexStride; ++i)
            FUZZ_CHECK(idx[i] == kUnset);
        for (ptrdiff_t i = o.w; i < o.heightStride / 4; ++i)
            FUZZ_CHECK(hts[i] == -1.0f);
        // The range test comes first, keeping the product below 256 so that it fits an index byte.
        // A height of 0.5 must go with index 128.
        for (int32_t i = 0; i < o.w; ++i)
            FUZZ_CHECK(hts[i] >= 0.0f && hts[i] < 1.0f && int32_t(hts[i] * 256.0f) == idx[i]);
    }
}

// The rectangle at (x, y) against the whole texture's rows: RGB rows of
// 3 · width bytes and index rows of width bytes.
void CheckAgainst(const Outputs &o, int32_t x, int32_t y, int32_t width, const uint8_t *rgb,
                  const uint8_t *index) {
    for (int32_t r = 0; r < o.h; ++r) {
        // Pixel offset of the rectangle's row r in the whole texture. With width 10, x = 4, y = 2
        // and r = 1 it is 3 · 10 + 4 = 34, and the colours start at byte 102.
        const size_t at = size_t(y + r) * size_t(width) + size_t(x);
        FUZZ_CHECK(std::memcmp(&o.rgb[size_t(r) * size_t(o.rgbStride)], rgb + 3 * at,
                               3 * size_t(o.w)) == 0);
        FUZZ_CHECK(
            std::memcmp(&o.index[size_t(r) * size_t(o.indexStride)], index + at, size_t(o.w)) == 0);
    }
}

// The values are drawn in this order, so moving a line changes what a saved input means. The coin
// flips give the emboss noise and a zero amplitude at least half of the draws.
void SetWords(FuzzedDataProvider &in, TextureData *td) {
    td->betterQuality = Word(in, 0, 1);
    td->noiseType = in.ConsumeBool() ? Q32_NOISE_EMBOSS : Word(in, 0, 3);
    td->xSize = Word(in, 0, 12);
    td->ySize = Word(in, 0, 12);
    td->coorType = Word(in, 0, 5);
    td->shift = Word(in, 0, 100);
    td->amplitude = in.ConsumeBool() ? 0 : Word(in, 0, 255);
    td->hiFreq = Word(in, -8, 12);
    td->dnoiseFact = Word(in, 0, 100);
    td->dnoiseBias = Word(in, 0, 100);
    td->xyzCoor = Word(in, 0, 1000);
    td->maxRandom = Word(in, 1, 40);
    td->hue = Word(in, 0, 360);
    td->backImage = Word(in, 0, 17);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const Balance balance;
    TextureData *td = nullptr;
    FUZZ_CHECK(q32TextureDataAlloc(&td, 0, 1) == 1); // the default palette's keys
    SetWords(in, td);
    // One input in four tries its own keys; an empty draw keeps the default ones.
    if (in.ConsumeIntegral<uint8_t>() < 64) {
        const std::vector<ColorEntry> keys = Keys(in, 8);
        if (!keys.empty())
            FUZZ_CHECK(q32TextureSetColorEntry(td, int32_t(keys.size()), keys.data()) == 1);
    }
    const int32_t width = in.ConsumeIntegralInRange<int32_t>(1, kMaxSide);
    const int32_t height = in.ConsumeIntegralInRange<int32_t>(1, kMaxSide);
    // 0 stands for no seed. The second draw can give 0 as well, and such an input also goes
    // through the q32GenerateTexture comparison below.
    const uint32_t seed = in.ConsumeBool() ? 0 : in.ConsumeIntegral<uint32_t>();
    std::vector<uint8_t> mask;
    if (in.ConsumeBool()) {
        mask.resize(size_t(width) * size_t(height));
        const uint8_t a = in.ConsumeIntegral<uint8_t>(), b = in.ConsumeIntegral<uint8_t>();
        // Puts zeros among the other values. With a = 1 and b = 0, entries 0, 5, 10 and so on are
        // 0; if a is a multiple of 5, the test gives the same answer for the whole mask, depending
        // on b.
        for (size_t i = 0; i < mask.size(); ++i)
            mask[i] = (i * a + b) % 5 == 0 ? 0 : uint8_t(i + a);
    }
    const int32_t x = in.ConsumeIntegralInRange<int32_t>(0, width - 1);
    const int32_t y = in.ConsumeIntegralInRange<int32_t>(0, height - 1);
    // Limited by what is left beyond x, so the rectangle stays inside the texture: width 10 and x
    // = 7 leave 1 to 3 columns. The height is drawn the same way.
    const int32_t w = in.ConsumeIntegralInRange<int32_t>(1, width - x);
    const int32_t h = in.ConsumeIntegralInRange<int32_t>(1, height - y);
    const int32_t pad = in.ConsumeIntegralInRange<int32_t>(0, 5);

    // The whole texture has no padding, so its buffers can serve directly as the unpadded rows
    // that CheckAgainst expects.
    Outputs part(w, h, pad), whole(width, height, 0);
    int32_t partError = 0, wholeError = 0;
    const bool partOk = Render(td, width, height, x, y, seed, mask, part, partError);
    const bool wholeOk = Render(td, width, height, 0, 0, seed, mask, whole, wholeError);
    // Whether a request is refused, and with which error, must not depend on the rectangle asked
    // for.
    FUZZ_CHECK(partOk == wholeOk);
    if (!partOk) {
        FUZZ_CHECK(partError == wholeError);
        FUZZ_CHECK(Untouched(part) && Untouched(whole));
    } else {
        CheckRows(part);
        CheckAgainst(part, x, y, width, whole.rgb.data(), whole.index.data());
    }

    if (seed == 0) { // the whole rectangle against the host contract's render
        BufferHandle dest = 0, index = 0, maskImage = 0;
        FUZZ_CHECK(buf32Alloc(&dest, 24, width, height, 0, 0));
        FUZZ_CHECK(buf32Alloc(&index, 8, width, height, 0, 0));
        if (!mask.empty()) {
            FUZZ_CHECK(buf32Alloc(&maskImage, 8, width, height, 0, 0));
            buf32MergeMem(maskImage, 0, 0, mask.data(), width, height);
        }
        GenerateRequest req{};
        req.mode = Q32_MODE_RENDER;
        req.data = td;
        req.mask = maskImage;
        req.dest = &dest;
        req.index = &index;
        const int32_t result = q32GenerateTexture(req);
        FUZZ_CHECK(result == (partOk ? 1 : 0));
        // The images are compared after a successful render, but freed on both outcomes, or the
        // balance check would find them.
        if (result == 1) {
            std::vector<uint8_t> rgb(3 * size_t(width) * size_t(height)),
                idx(size_t(width) * size_t(height));
            buf32GetMem(dest, 0, 0, width, height, rgb.data());
            buf32GetMem(index, 0, 0, width, height, idx.data());
            // The part already matched the whole, so matching the whole here ties the part to
            // q32GenerateTexture too.
            CheckAgainst(whole, 0, 0, width, rgb.data(), idx.data());
        }
        buf32Free(dest);
        buf32Free(index);
        if (maskImage)
            buf32Free(maskImage);
    }
    FUZZ_CHECK(q32TextureDataFree(td) == 1);
    balance.Check();
    return 0;
}
