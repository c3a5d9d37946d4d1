// Shared test helpers.
#ifndef Q32_TEST_SUPPORT_H
#define Q32_TEST_SUPPORT_H

#include "q32global.h"
#include "q32txtur.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace q32test {

// The compat layer's failure hook and block registry exist only off Windows.
#ifdef _WIN32
constexpr bool kHasAllocHook = false;
inline void FailAllocation(long) {}
inline long LiveBlocks() {
    return 0;
}
#define Q32_REQUIRE_ALLOC_HOOK() GTEST_SKIP() << "allocation hook needs the compat layer"
#else
constexpr bool kHasAllocHook = true;
inline void FailAllocation(long n) {
    q32CompatFailAllocation(n);
}
inline long LiveBlocks() {
    return q32CompatLiveBlocks();
}
#define Q32_REQUIRE_ALLOC_HOOK() (void)0
#endif

// Owns a record made with q32TextureDataAlloc.
struct Record {
    TextureData *td = nullptr;
    explicit Record(int32_t count = 0, int32_t flag = 1) { q32TextureDataAlloc(&td, count, flag); }
    ~Record() {
        if (td)
            q32TextureDataFree(td);
    }
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;
    TextureData *operator->() const { return td; }
};

inline std::vector<uint8_t> Table(uint8_t fill = 0) {
    return std::vector<uint8_t>(768, fill);
}

} // namespace q32test

#endif
