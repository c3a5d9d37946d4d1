// The global-memory calls as the library relies on them, in both builds:
// blocks are zero-filled, and an address that is not a block is answered
// without being used.
#include "support.h"

#include <cstdlib>

namespace {

TEST(GlobalMemory, ZeroFilledBlocksWithTheirSize) {
    auto *p = static_cast<uint8_t *>(GlobalAlloc(GPTR, 100));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 0);
    EXPECT_EQ(GlobalHandle(p), static_cast<HGLOBAL>(p));
    EXPECT_EQ(GlobalSize(GlobalHandle(p)), 100u);
    EXPECT_EQ(GlobalFree(GlobalHandle(p)), nullptr);
}

TEST(GlobalMemory, ForeignAddressesAreNotBlocks) {
    int onStack = 0;
    void *fromMalloc = std::malloc(64);
    for (const void *p :
         {static_cast<const void *>(&onStack), static_cast<const void *>(fromMalloc)}) {
        EXPECT_EQ(GlobalHandle(p), nullptr);
    }
    std::free(fromMalloc);
}

#ifndef _WIN32
TEST(GlobalMemory, RegistryRefusesWhatItDidNotGive) {
    int onStack = 0;
    EXPECT_EQ(GlobalSize(&onStack), 0u);
    EXPECT_EQ(GlobalFree(&onStack), static_cast<HGLOBAL>(&onStack));
    void *p = GlobalAlloc(GPTR, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GlobalFree(p), nullptr);
    EXPECT_EQ(GlobalFree(p), p) << "second free must be refused";
    EXPECT_EQ(GlobalAlloc(GPTR, SIZE_T(-8)), nullptr);
}

TEST(GlobalMemory, FailureHookFiresOnceAtTheNthAllocation) {
    const long live = q32CompatLiveBlocks();
    q32CompatFailAllocation(2);
    void *a = GlobalAlloc(GPTR, 4);
    void *b = GlobalAlloc(GPTR, 4);
    void *c = GlobalAlloc(GPTR, 4);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(q32CompatLiveBlocks(), live + 2);
    GlobalFree(a);
    GlobalFree(c);
    EXPECT_EQ(q32CompatLiveBlocks(), live);
}
#endif

} // namespace
