// Rendering from several host threads at once gives every thread the bytes a
// single-threaded render gives; the stand-ins' registries stay whole under
// threads that allocate, lock and free at once.
#include "q32hostext.h"
#include "support.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using q32test::Record;

struct Case {
    const char *name;
    int32_t width, height;
    void (*setup)(TextureData &);
};

// Small images of every path: tiles that are partly copied, a full tile,
// patterns on and off, emboss with and without cells.
const Case kCases[] = {
    {"default emboss", 90, 70, [](TextureData &) {}},
    {"turbulence", 100, 80,
     [](TextureData &t) {
         t.noiseType = Q32_NOISE_TURBULENCE;
         t.maxRandom = 32;
         t.xSize = t.ySize = 2;
         t.hiFreq = 4;
         t.amplitude = 100;
     }},
    {"difference", 64, 64,
     [](TextureData &t) {
         t.noiseType = Q32_NOISE_DIFFERENCE;
         t.maxRandom = 16;
         t.xSize = t.ySize = 3;
         t.hiFreq = 3;
         t.amplitude = 150;
         t.backImage = 0;
     }},
    {"gradient pattern 5", 120, 50,
     [](TextureData &t) {
         t.noiseType = Q32_NOISE_GRADIENT;
         t.backImage = 5;
         t.coorType = 4;
         t.betterQuality = 1;
     }},
    {"emboss cells", 77, 91,
     [](TextureData &t) {
         t.noiseType = Q32_NOISE_EMBOSS;
         t.xSize = t.ySize = 4;
         t.amplitude = 120;
         t.backImage = 14;
     }},
    {"gradient no pattern", 50, 120,
     [](TextureData &t) {
         t.noiseType = Q32_NOISE_GRADIENT;
         t.backImage = 0;
         t.coorType = 3;
         t.amplitude = 100;
     }},
};

struct Output {
    bool ok = false;
    std::vector<uint8_t> rgb, index, table;
};

std::vector<uint8_t> Bytes(BufferHandle h) {
    BufferInfo info{};
    void *pixels = nullptr;
    if (!buf32GetInfo(h, &info) || !buf32Lock(h, Q32_LOCK_READ, &pixels))
        return {};
    const auto *p = static_cast<const uint8_t *>(pixels);
    std::vector<uint8_t> out(p, p + info.word[Q32_INFO_BYTE_SIZE]);
    buf32Unlock(h);
    return out;
}

// One render with its own record, destination, index image and table.
Output Render(const Case &c) {
    Output out;
    Record rec(0, 1);
    if (!rec.td)
        return out;
    c.setup(*rec.td);
    BufferHandle dest = 0, index = 0;
    if (!buf32Alloc(&index, 8, c.width, c.height, 0, 0))
        return out;
    out.table.assign(768, 0);
    GenerateRequest req{};
    req.mode = Q32_MODE_RENDER;
    req.data = rec.td;
    req.width = c.width;
    req.height = c.height;
    req.dest = &dest;
    req.index = &index;
    req.colorTableOut = out.table.data();
    out.ok = q32GenerateTexture(req) == 1;
    if (out.ok) {
        out.rgb = Bytes(dest);
        out.index = Bytes(index);
        buf32Free(dest);
    }
    buf32Free(index);
    return out;
}

// Runs body(t) on threads t = 0 … n − 1 that all start together.
void RunTogether(int n, const std::function<void(int)> &body) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < n)
                std::this_thread::yield();
            body(t);
        });
    }
    for (std::thread &th : threads)
        th.join();
}

TEST(Threads, EightThreadsRenderTheSingleThreadedBytes) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 3;
    const size_t n = sizeof kCases / sizeof kCases[0];

    std::vector<Output> expected;
    for (const Case &c : kCases) {
        expected.push_back(Render(c));
        ASSERT_TRUE(expected.back().ok) << c.name;
        ASSERT_EQ(expected.back().rgb.size(), size_t(3) * c.width * c.height) << c.name;
    }

    // Thread t renders case (t + round) mod n, so that every case runs beside
    // other cases; all threads start together.
    std::vector<std::vector<Output>> got(kThreads, std::vector<Output>(kRounds));
    RunTogether(kThreads, [&](int t) {
        for (int r = 0; r < kRounds; ++r)
            got[t][r] = Render(kCases[(t + r) % n]);
    });

    for (int t = 0; t < kThreads; ++t) {
        for (int r = 0; r < kRounds; ++r) {
            const size_t k = (t + r) % n;
            const Output &g = got[t][r];
            SCOPED_TRACE(std::string(kCases[k].name) + ", thread " + std::to_string(t) +
                         ", round " + std::to_string(r));
            ASSERT_TRUE(g.ok);
            EXPECT_TRUE(g.rgb == expected[k].rgb);
            EXPECT_TRUE(g.index == expected[k].index);
            EXPECT_TRUE(g.table == expected[k].table);
        }
    }
}

// Fault: buf32Lock and buf32Unlock counted the locks of an image without
// synchronisation, so threads recolouring one shared source raced.
TEST(Threads, EightThreadsRecolourOneSharedSource) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 20;
    constexpr int32_t kW = 64, kH = 48;
    BufferHandle source = 0;
    ASSERT_EQ(buf32Alloc(&source, 8, kW, kH, 0, 0), 1);
    std::vector<uint8_t> levels(size_t(kW) * kH);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = uint8_t(i * 7);
    buf32MergeMem(source, 0, 0, levels.data(), kW, kH);

    // Thread t recolours with palette t + 1 into a destination of its own.
    auto recolour = [&](int t) {
        std::vector<uint8_t> out;
        BufferHandle dest = 0;
        if (!buf32Alloc(&dest, 24, kW, kH, 0, 0))
            return out;
        const RecolourRequest req{dest, source, Q32_RECOLOUR_PALETTE, uintptr_t(t + 1) << 16};
        if (q32ReGenerateTexture(req) == 1)
            out = Bytes(dest);
        buf32Free(dest);
        return out;
    };
    std::vector<std::vector<uint8_t>> expected;
    for (int t = 0; t < kThreads; ++t) {
        expected.push_back(recolour(t));
        ASSERT_EQ(expected.back().size(), size_t(3) * kW * kH);
    }

    std::vector<int> mismatches(kThreads, 0);
    RunTogether(kThreads, [&](int t) {
        for (int r = 0; r < kRounds; ++r)
            if (recolour(t) != expected[t])
                ++mismatches[t];
    });
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    // Every lock was matched by its unlock: the count is back at 0.
    EXPECT_EQ(buf32Unlock(source), 0);
    buf32Free(source);
}

// Something held at once by one thread: a global block or a host image,
// filled with its owner's tag.
struct Held {
    HGLOBAL block = nullptr;
    BufferHandle image = 0;
    uint8_t *bytes = nullptr;
    size_t size = 0;
    uint8_t tag = 0;
};

// Bytes that show whether a block is still its owner's: every byte of a
// small one, one a page of a large one.
bool Holds(const uint8_t *p, size_t size, uint8_t value) {
    const size_t step = size > 65536 ? 4096 : 1;
    for (size_t i = 0; i < size; i += step)
        if (p[i] != value)
            return false;
    return p[size - 1] == value;
}

Held Make(std::mt19937 &rng, bool image, uint8_t tag) {
    Held h;
    h.tag = tag;
    // Often a block large enough for the stand-ins' cache of freed large
    // blocks (1 MiB and more), of sizes close enough to be reused.
    const bool large = rng() % 3 == 0;
    if (image) {
        const int32_t w = large ? 1024 + int32_t(rng() % 64) : 1 + int32_t(rng() % 40);
        const int32_t ht = large ? 1024 : 1 + int32_t(rng() % 40);
        void *px = nullptr;
        if (!buf32Alloc(&h.image, 8, w, ht, 0, 0) || !buf32Lock(h.image, Q32_LOCK_WRITE, &px))
            return h;
        h.bytes = static_cast<uint8_t *>(px);
        h.size = size_t(w) * size_t(ht);
    } else {
        h.size = large ? (size_t(1) << 20) + rng() % 4096 : 1 + rng() % 3000;
        h.block = GlobalAlloc(GHND, h.size);
        h.bytes = h.block ? static_cast<uint8_t *>(GlobalLock(h.block)) : nullptr;
    }
    return h;
}

// Fills a fresh block with its tag; false when it was not zero-filled.
bool Fill(Held &h) {
    const bool zeroed = Holds(h.bytes, h.size, 0);
    std::memset(h.bytes, h.tag, h.size);
    return zeroed;
}

// Checks and releases; false when the block had changed hands or its
// release was refused.
bool Release(Held &h) {
    bool ok = Holds(h.bytes, h.size, h.tag);
    if (h.image) {
        ok = buf32Unlock(h.image) == 1 && ok;
        ok = buf32Free(h.image) == 1 && ok;
        ok = buf32Free(h.image) == 0 && ok; // a second free names nothing
    } else {
        ok = GlobalSize(h.block) >= h.size && ok;
        GlobalUnlock(h.block);
        ok = GlobalFree(h.block) == nullptr && ok;
    }
    return ok;
}

// Many threads at once allocate, lock, fill and free global blocks and host
// images of mixed sizes, each holding a few at a time: none is given to two
// owners (large ones pass from thread to thread through the cache of freed
// blocks), every one comes zero-filled, and none is left behind.
TEST(Threads, ManyThreadsAllocateLockAndFreeThroughTheRegistries) {
    constexpr int kThreads = 12;
    constexpr int kRounds = 300;
    constexpr size_t kHeld = 4;
    const long blocks = q32test::LiveBlocks();
    const int32_t images = buf32LiveCount();
    std::vector<int> failed(kThreads, 0), dirty(kThreads, 0), wrong(kThreads, 0);
    RunTogether(kThreads, [&](int t) {
        std::mt19937 rng(uint32_t(t) + 1);
        std::deque<Held> held;
        auto releaseDownTo = [&](size_t n) {
            for (; held.size() > n; held.pop_front())
                if (!Release(held.front()))
                    ++wrong[t];
        };
        for (int r = 0; r < kRounds; ++r) {
            Held h = Make(rng, r % 2 == 1, uint8_t(1 + (t * kRounds + r) % 255));
            if (!h.bytes) {
                ++failed[t];
                continue;
            }
            if (!Fill(h))
                ++dirty[t];
            held.push_back(h);
            releaseDownTo(kHeld);
        }
        releaseDownTo(0);
    });
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failed[t], 0) << "thread " << t;
        EXPECT_EQ(dirty[t], 0) << "thread " << t;
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
    }
    EXPECT_EQ(q32test::LiveBlocks(), blocks);
    EXPECT_EQ(buf32LiveCount(), images);
}

} // namespace
