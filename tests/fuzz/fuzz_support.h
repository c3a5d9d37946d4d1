// Shared pieces of the fuzz targets: hostile word values, a check that an
// input leaves no global block or host image behind, host images and their
// pixels, and a hard failure that libFuzzer reports with the input that
// caused it.
#ifndef Q32_FUZZ_SUPPORT_H
#define Q32_FUZZ_SUPPORT_H

#include "q32global.h"
#include "q32hostext.h"
#include "q32txtur.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace q32fuzz {

[[noreturn]] inline void Fail(const char *file, int line, const char *what) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::q32fuzz::Fail(__FILE__, __LINE__, #cond);                                            \
    } while (0)

// Values that break careless arithmetic: signs, byte and 16-bit edges, the
// dialog ranges' edges and the ends of the 32-bit range.
constexpr int32_t kHostile[] = {INT32_MIN,
                                INT32_MIN + 1,
                                -65536,
                                -65535,
                                -361,
                                -360,
                                -257,
                                -256,
                                -101,
                                -100,
                                -2,
                                -1,
                                0,
                                1,
                                2,
                                3,
                                15,
                                16,
                                17,
                                99,
                                100,
                                101,
                                200,
                                255,
                                256,
                                257,
                                359,
                                360,
                                361,
                                32767,
                                32768,
                                65534,
                                65535,
                                65536,
                                INT32_MAX - 1,
                                INT32_MAX};

// A word: often a hostile value, otherwise one in [lo, hi].
inline int32_t Word(FuzzedDataProvider &in, int32_t lo, int32_t hi) {
    const uint8_t pick = in.ConsumeIntegral<uint8_t>();
    if (pick < 48)
        return kHostile[pick % (sizeof kHostile / sizeof kHostile[0])];
    if (pick < 56)
        return in.ConsumeIntegral<int32_t>();
    return in.ConsumeIntegralInRange<int32_t>(lo, hi);
}

// Every global block and host image alive when an input starts must be all
// that is alive when it ends.
struct Balance {
    long blocks = q32CompatLiveBlocks();
    int32_t images = buf32LiveCount();
    void Check() const {
        FUZZ_CHECK(q32CompatLiveBlocks() == blocks);
        FUZZ_CHECK(buf32LiveCount() == images);
    }
};

// A host image a target made, or a handle that names none (bpp 0).
struct Image {
    BufferHandle handle = 0;
    int32_t bpp = 0, width = 0, height = 0;
};

// The image's pixels; none for a handle that names no image.
inline std::vector<uint8_t> Pixels(const Image &img) {
    std::vector<uint8_t> px(size_t(img.width) * img.height * img.bpp);
    if (img.bpp)
        buf32GetMem(img.handle, 0, 0, img.width, img.height, px.data());
    return px;
}

// Allocation failures taken from the input: the n-th GlobalAlloc (compat
// layer) or buf32Alloc (q32Base) from Arm on fails once, or none.
// GlobalFired and ImageFired tell whether an armed failure was reached
// before Disarm.
struct Failures {
    long global = 0;
    int32_t image = 0;
    long globalStart = 0;
    int32_t imageStart = 0;

    void Take(FuzzedDataProvider &in, long maxGlobal, int32_t maxImage = 0) {
        const uint8_t pick = in.ConsumeIntegral<uint8_t>();
        if (pick < 48)
            global = in.ConsumeIntegralInRange<long>(1, maxGlobal);
        else if (pick < 64 && maxImage > 0)
            image = in.ConsumeIntegralInRange<int32_t>(1, maxImage);
    }
    void Arm() {
        globalStart = q32CompatAllocationCount();
        imageStart = buf32AllocCount();
        q32CompatFailAllocation(global);
        buf32FailAllocation(image);
    }
    void Disarm() const {
        q32CompatFailAllocation(0);
        buf32FailAllocation(0);
    }
    bool GlobalFired() const {
        return global > 0 && q32CompatAllocationCount() - globalStart >= global;
    }
    bool ImageFired() const { return image > 0 && buf32AllocCount() - imageStart >= image; }
};

// Keys taken from the input: up to max keys, levels mostly in or near
// 0 … 255, sometimes hostile.
inline std::vector<ColorEntry> Keys(FuzzedDataProvider &in, size_t max) {
    const size_t n = in.ConsumeIntegralInRange<size_t>(0, max);
    std::vector<ColorEntry> keys(n);
    for (ColorEntry &k : keys) {
        k.level = Word(in, -8, 263);
        k.r = in.ConsumeIntegral<uint8_t>();
        k.g = in.ConsumeIntegral<uint8_t>();
        k.b = in.ConsumeIntegral<uint8_t>();
        k.spare = in.ConsumeIntegral<uint8_t>();
    }
    return keys;
}

inline bool SameKeys(const ColorEntry *a, const ColorEntry *b, size_t n) {
    return n == 0 || std::memcmp(a, b, n * sizeof(ColorEntry)) == 0;
}

} // namespace q32fuzz

#endif
