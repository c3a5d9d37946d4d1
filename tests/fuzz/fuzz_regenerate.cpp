// q32ReGenerateTexture: images of any size and format, freed and invented
// handles, every mode and palette word, the caller's table or none, and an
// allocation of the palette's table that fails.  Pixels both images hold are
// table entries of the source bytes; every other pixel keeps its bytes; a
// failure writes nothing.
#include "fuzz_support.h"

using namespace q32fuzz;

namespace {

// Draws one image from the input: two of eight picks give a handle that names nothing and a third
// gives a freed one. These three leave bpp, width and height at 0, which is how the caller tells
// them from live images.
Image MakeImage(FuzzedDataProvider &in, int32_t wantBpp) {
    Image img;
    switch (in.ConsumeIntegral<uint8_t>() % 8) {
    case 0: return img; // handle 0
    case 1: img.handle = 0xFFFFFFFFu - in.ConsumeIntegral<uint8_t>(); return img;
    case 2: { // freed
        // bpp stays 0 although an image existed for a moment, so Pixels reads nothing through the
        // stale handle and the final loop does not free it again.
        FUZZ_CHECK(buf32Alloc(&img.handle, 8, 2, 2, 0, 0));
        buf32Free(img.handle);
        return img;
    }
    // Swaps the two formats in use: 4 - 3 = 1 and 4 - 1 = 3.
    case 3: img.bpp = 4 - wantBpp; break; // the other format
    default: img.bpp = wantBpp; break;
    }
    // Either side may be 0, and the allocation must still succeed; the pixel vector is then empty.
    img.width = in.ConsumeIntegralInRange<int32_t>(0, 40);
    img.height = in.ConsumeIntegralInRange<int32_t>(0, 40);
    FUZZ_CHECK(buf32Alloc(&img.handle, img.bpp * 8, img.width, img.height, 0, 0));
    std::vector<uint8_t> px(size_t(img.width) * img.height * img.bpp);
    const uint8_t pattern = in.ConsumeIntegral<uint8_t>();
    // Once the input runs out, the rest follows i * pattern modulo 256, so a short input can still
    // fill a large image with varied bytes.
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = in.remaining_bytes() ? in.ConsumeIntegral<uint8_t>() : uint8_t(i * pattern);
    buf32MergeMem(img.handle, 0, 0, px.data(), img.width, img.height);
    return img;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const Balance balance;

    const int32_t mode = Word(in, 0, 3);
    // Palette in the high half, hue in the low half: palette 12 with hue 40 gives 0x000C0028. A
    // palette of -2 wraps to 0xFFFE.
    const uint32_t paletteWord = uint32_t(Word(in, -2, 56)) << 16 | uint16_t(Word(in, 0, 400));
    const bool withTable = in.ConsumeIntegral<uint8_t>() % 8 != 0;
    std::vector<uint8_t> table(768);
    for (uint8_t &b : table)
        b = in.ConsumeIntegral<uint8_t>();
    const Image dest = MakeImage(in, 3);
    const Image source = MakeImage(in, 1);
    const std::vector<uint8_t> destBefore = Pixels(dest), sourceBefore = Pixels(source);
    const std::vector<uint8_t> tableBefore = table;

    RecolourRequest req{};
    req.dest = dest.handle;
    req.source = source.handle;
    req.mode = mode;
    req.choice = mode == 2 ? uintptr_t(paletteWord)
                           : (withTable ? reinterpret_cast<uintptr_t>(table.data()) : 0);
    Failures failures;
    // Armed last, so that the allocations of the setup above are not counted towards the n-th one.
    failures.Take(in, 3);
    failures.Arm();
    const int32_t r = q32ReGenerateTexture(req);
    // Must be read before the palette call below, whose own allocations would raise the counter
    // and could make a failure look reached.
    const bool failed = failures.GlobalFired();
    failures.Disarm();

    // Handles without an image fail here through bpp 0. A table is required in each mode but 2,
    // which takes its colours from the palette word.
    const bool valid = dest.bpp == 3 && source.bpp == 1 && (mode == 2 || withTable) && !failed;
    FUZZ_CHECK(r == (valid ? 1 : 0));
    FUZZ_CHECK(Pixels(source) == sourceBefore);
    FUZZ_CHECK(table == tableBefore);
    const std::vector<uint8_t> after = Pixels(dest);
    if (!valid) {
        FUZZ_CHECK(after == destBefore);
    } else {
        std::vector<uint8_t> used(768, 0);
        // Builds the expected table with the palette export, from the same two halves of the word
        // that the request carried.
        if (mode == 2)
            q32GetPredefined256ColorTable(int32_t(paletteWord >> 16), int32_t(paletteWord & 0xFFFF),
                                          nullptr, nullptr, used.data());
        else
            used = table;
        for (int32_t y = 0; y < dest.height; ++y)
            for (int32_t x = 0; x < dest.width; ++x) {
                // Pixels are packed without row padding: x 2, y 1 in a width of 10 starts at byte
                // 3 * 12 = 36.
                const size_t at = 3 * (size_t(y) * dest.width + x);
                const bool inside = x < source.width && y < source.height;
                for (int ch = 0; ch < 3; ++ch) {
                    // A source byte of 5 selects table bytes 15 to 17. Destination pixels right of
                    // or below the source keep their old bytes.
                    const uint8_t want =
                        inside ? used[3 * size_t(sourceBefore[size_t(y) * source.width + x]) + ch]
                               : destBefore[at + ch];
                    FUZZ_CHECK(after[at + ch] == want);
                }
            }
    }
    for (const Image *img : {&dest, &source})
        if (img->bpp)
            buf32Free(img->handle);
    balance.Check();
    return 0;
}
