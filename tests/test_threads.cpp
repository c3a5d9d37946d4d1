// Rendering from several host threads at once gives every thread the bytes a
// single-threaded render gives.
#include "q32host.h"
#include "support.h"

#include <atomic>
#include <cstring>
#include <functional>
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

} // namespace
