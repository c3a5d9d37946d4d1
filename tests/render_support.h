// Helpers for the generator's tests: host images, errors, hashes, requests.
#ifndef Q32_TEST_RENDER_SUPPORT_H
#define Q32_TEST_RENDER_SUPPORT_H

#include "q32hostext.h"
#include "support.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace q32test {

// Owns a host image.
struct Image {
    BufferHandle h = 0;
    Image() = default;
    Image(int32_t bits, int32_t w, int32_t hgt) { buf32Alloc(&h, bits, w, hgt, 0, 0); }
    ~Image() {
        if (h)
            buf32Free(h);
    }
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;
    int32_t Width() const { return Info(Q32_INFO_WIDTH); }
    int32_t Height() const { return Info(Q32_INFO_HEIGHT); }
    int32_t Bpp() const { return Info(Q32_INFO_BYTES_PER_PIXEL); }
    int32_t Info(int word) const {
        BufferInfo info{};
        buf32GetInfo(h, &info);
        return info.word[word];
    }
    std::vector<uint8_t> Pixels() const {
        std::vector<uint8_t> px(size_t(Width()) * size_t(Height()) * size_t(Bpp()));
        buf32GetMem(h, 0, 0, Width(), Height(), px.data());
        return px;
    }
    void Fill(const std::vector<uint8_t> &px) {
        buf32MergeMem(h, 0, 0, px.data(), Width(), Height());
    }
    void Fill(uint8_t value) {
        Fill(std::vector<uint8_t>(size_t(Width()) * size_t(Height()) * size_t(Bpp()), value));
    }
};

// Last error handed to the host: {code, a, b}, or {0, 0, 0} when none.
inline std::vector<int32_t> LastError() {
    int32_t w[6] = {};
    if (!c32GetLastDLLErrInfo(w))
        return {0, 0, 0};
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[2], 0);
    EXPECT_EQ(w[3], 800);
    return {w[1], w[4], w[5]};
}

inline uint64_t Fnv1a64(const std::vector<uint8_t> &bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Request of mode 2 into the slot, with the record and nothing else.
inline GenerateRequest Request(TextureData *td, BufferHandle *dest, int32_t w = 0, int32_t h = 0) {
    GenerateRequest req{};
    req.mode = Q32_MODE_RENDER;
    req.data = td;
    req.width = w;
    req.height = h;
    req.dest = dest;
    return req;
}

// Sets the fourteen parameter words of a record.
inline void SetParams(TextureData *td, const int32_t (&p)[14]) {
    std::memcpy(td, p, sizeof p);
}

} // namespace q32test

#endif
