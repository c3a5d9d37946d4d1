// Helpers for the synthesis tests.
#ifndef Q32_TEST_SYNTH_SUPPORT_H
#define Q32_TEST_SYNTH_SUPPORT_H

#include "synth/noise.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace q32test {

inline uint64_t Bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// A basis in blocks of the generator's size (2 · (count + 1) entries), the
// unwritten entries marked.
struct TestBasis {
    static constexpr int32_t kUnwritten = -12345;
    std::vector<q32::Gradient> grad;
    std::vector<int32_t> perm;
    q32::NoiseBasis basis{};
    int32_t discarded = 0;
    explicit TestBasis(int32_t count)
        : grad(2 * (count > 0 ? size_t(count) + 1 : 1), q32::Gradient{9, 9, 9}),
          perm(grad.size(), kUnwritten) {
        basis.gradients = grad.data();
        basis.permutation = perm.data();
        discarded = q32::FillNoiseBasis(count, basis);
    }
    TestBasis(const TestBasis &) = delete;
    TestBasis &operator=(const TestBasis &) = delete;
};

// FNV-1a over the bits of a sequence of doubles.
struct Hash {
    uint64_t value = 14695981039346656037ull;
    void Add(double v) {
        const uint64_t b = Bits(v);
        for (int i = 0; i < 8; ++i)
            value = (value ^ ((b >> (8 * i)) & 0xff)) * 1099511628211ull;
    }
};

} // namespace q32test

#endif
