// The global-memory calls as the library relies on them, in both builds:
// blocks are zero-filled, and an address that is not a block is answered
// without being used.  Off Windows, the stand-ins' cache of freed large
// blocks: reuse, zeroes where asked, its cap, and the memory it holds.
#include "support.h"

#include <cstdlib>

#ifndef _WIN32
#include "q32blocks.h"
#include "q32hostext.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#endif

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

// ---- the cache of freed large blocks ---------------------------------------

constexpr size_t kMiB = size_t(1) << 20;

bool AllZero(const uint8_t *p, size_t n) {
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

// A kept block serves the next request it fits (up to a quarter smaller),
// zero-filled when the request asks for zeroes; Trim gives it back.
TEST(BlockCache, AKeptBlockIsReusedZeroedWhereAsked) {
    q32CompatTrimCache();
    auto *a = static_cast<uint8_t *>(GlobalAlloc(GMEM_FIXED, 3 * kMiB));
    ASSERT_NE(a, nullptr);
    std::memset(a, 0xA5, 3 * kMiB);
    EXPECT_EQ(GlobalFree(a), nullptr);
    EXPECT_EQ(q32CompatCachedBytes(), 3 * kMiB);
    for (const UINT flags : {GPTR, GHND}) {
        const SIZE_T n = 3 * kMiB - 100000;
        HGLOBAL h = GlobalAlloc(flags, n);
        auto *p = static_cast<uint8_t *>(GlobalLock(h));
        ASSERT_EQ(p, a) << "flags " << flags;
        EXPECT_EQ(q32CompatCachedBytes(), 0u);
        EXPECT_EQ(GlobalSize(h), n);
        EXPECT_TRUE(AllZero(p, n)) << "flags " << flags;
        std::memset(p, 0x5A, n);
        GlobalUnlock(h);
        EXPECT_EQ(GlobalFree(h), nullptr);
    }
    // Without GMEM_ZEROINIT the block comes as it is.
    void *again = GlobalAlloc(GMEM_FIXED, 3 * kMiB);
    EXPECT_EQ(again, a);
    GlobalFree(again);
    EXPECT_EQ(q32CompatTrimCache(), 3 * kMiB);
    EXPECT_EQ(q32CompatCachedBytes(), 0u);
    // A freed image's pixels are kept too, and a new image is zero-filled.
    BufferHandle image = 0;
    void *pixels = nullptr;
    ASSERT_EQ(buf32Alloc(&image, 24, 1024, 1024, 0, 0), 1);
    ASSERT_EQ(buf32Lock(image, Q32_LOCK_WRITE, &pixels), 1);
    std::memset(pixels, 0xEE, 3 * kMiB);
    buf32Unlock(image);
    buf32Free(image);
    EXPECT_EQ(buf32CachedBytes(), 3 * kMiB);
    ASSERT_EQ(buf32Alloc(&image, 24, 1000, 1024, 0, 0), 1);
    void *reused = nullptr;
    ASSERT_EQ(buf32Lock(image, Q32_LOCK_READ, &reused), 1);
    EXPECT_EQ(reused, pixels);
    EXPECT_TRUE(AllZero(static_cast<uint8_t *>(reused), 3 * 1000 * 1024));
    buf32Unlock(image);
    buf32Free(image);
    EXPECT_EQ(buf32TrimCache(), 3 * kMiB);
}

// Random requests of mixed sizes on a cache of its own: after every step no
// two live blocks overlap, at most 8 blocks are kept, live and kept blocks
// stay within 1.25 × the most live at once since the last Trim, and the
// cache's counts agree with the blocks held.  Small requests come from the
// C heap and count for nothing.
TEST(BlockCache, KeepsWithinItsCap) {
    q32reg::BlockCache cache;
    const size_t sizes[] = {kMiB, 3 * kMiB / 2, 2 * kMiB, 5 * kMiB / 2, 6 * kMiB, 300000};
    struct Held {
        q32reg::Block block;
        size_t bytes;
    };
    std::vector<Held> live;
    std::mt19937 rng(5);
    size_t highWater = 0, reused = 0;
    for (int step = 0; step < 3000; ++step) {
        if (step % 1000 == 999) {
            cache.Trim();
            highWater = 0;
            for (const Held &h : live)
                highWater += h.block.capacity;
        }
        if (live.size() < 12 && (live.empty() || rng() % 2)) {
            const size_t bytes = sizes[rng() % std::size(sizes)];
            const q32reg::CacheStats before = cache.Stats();
            Held h{cache.Allocate(bytes, false), bytes};
            ASSERT_NE(h.block.data, nullptr);
            reused += cache.Stats().keptBlocks < before.keptBlocks;
            const auto *p = static_cast<const uint8_t *>(h.block.data);
            for (const Held &o : live) {
                const auto *q = static_cast<const uint8_t *>(o.block.data);
                ASSERT_TRUE(p + bytes <= q || q + o.bytes <= p) << "step " << step;
            }
            live.push_back(h);
        } else {
            const size_t i = rng() % live.size();
            cache.Release(live[i].block);
            live.erase(live.begin() + long(i));
        }
        size_t liveLarge = 0;
        for (const Held &h : live)
            liveLarge += h.block.capacity;
        highWater = std::max(highWater, liveLarge);
        const q32reg::CacheStats s = cache.Stats();
        ASSERT_EQ(s.liveBytes, liveLarge) << "step " << step;
        ASSERT_LE(s.keptBlocks, q32reg::BlockCache::kMaxKept);
        ASSERT_EQ(s.highWater, highWater) << "step " << step;
        ASSERT_LE(s.liveBytes + s.keptBytes, highWater + highWater / 4) << "step " << step;
    }
    EXPECT_GT(reused, 100u) << "the sequence should reuse kept blocks";
    for (const Held &h : live)
        cache.Release(h.block);
    cache.Trim();
    EXPECT_EQ(cache.Stats().keptBytes, 0u);
}

// Resident bytes of the process, and their high-water mark since it was
// last reset.
struct Resident {
    long pageBytes = sysconf(_SC_PAGESIZE);
    size_t Now() const {
        std::ifstream statm("/proc/self/statm");
        size_t size = 0, resident = 0;
        statm >> size >> resident;
        return resident * size_t(pageBytes);
    }
    static bool ResetPeak() { return bool(std::ofstream("/proc/self/clear_refs") << "5"); }
    static size_t Peak() {
        std::ifstream status("/proc/self/status");
        std::string key;
        size_t kib = 0;
        while (status >> key)
            if (key == "VmHWM:" && status >> kib)
                return kib * 1024;
        return 0;
    }
};

// The memory a render takes: the first of 2048² from empty caches at most
// 2.1 × its output + 2 MiB; the next ones, with the blocks the first left
// in the caches, no more than 2 MiB beyond them; a trim gives the kept
// pages back to the system.
TEST(BlockCache, RendersInARowStayWithinTheBound) {
#ifdef Q32_BLOCKS_ASAN
    GTEST_SKIP() << "the sanitizer's shadow pages count as resident";
#endif
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "one linear memory that never shrinks; /proc/self is the runtime's";
#endif
    q32CompatTrimCache();
    buf32TrimCache();
    q32test::Record rec;
    ASSERT_NE(rec.td, nullptr);
    constexpr int32_t kSide = 2048;
    const size_t output = size_t(3) * kSide * kSide;
    const size_t start = Resident().Now();
    for (int i = 0; i < 4; ++i) {
        if (!Resident::ResetPeak())
            GTEST_SKIP() << "no /proc/self/clear_refs";
        const size_t before = Resident().Now();
        BufferHandle dest = 0;
        GenerateRequest req{};
        req.mode = Q32_MODE_RENDER;
        req.data = rec.td;
        req.width = req.height = kSide;
        req.dest = &dest;
        ASSERT_EQ(q32GenerateTexture(req), 1);
        const size_t growth = Resident::Peak() - before;
        if (i == 0)
            EXPECT_LE(growth, output * 21 / 10 + 2 * kMiB);
        else
            EXPECT_LE(growth, 2 * kMiB) << "render " << i;
        buf32Free(dest);
    }
    EXPECT_EQ(q32CompatCachedBytes(), output);
    EXPECT_EQ(buf32CachedBytes(), output);
    q32CompatTrimCache();
    buf32TrimCache();
    EXPECT_LE(Resident().Now(), start + 2 * kMiB);
}

#ifdef Q32_BLOCKS_ASAN
// Large blocks are pages of their own, not the sanitizer's heap: a use of a
// kept block and an overrun into the rest of a block's last page are still
// reported.
TEST(BlockCacheDeathTest, KeptBlocksAndBlockEndsArePoisoned) {
    EXPECT_DEATH(
        {
            auto *p = static_cast<volatile uint8_t *>(GlobalAlloc(GPTR, 2 * kMiB));
            GlobalFree(const_cast<uint8_t *>(p));
            p[12345] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            auto *p = static_cast<volatile uint8_t *>(GlobalAlloc(GPTR, 2 * kMiB + 10));
            p[2 * kMiB + 20] = 1;
        },
        "use-after-poison");
}
#endif
#endif

} // namespace
