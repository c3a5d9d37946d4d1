// Rectangles (q32ext.h) against the whole render: one texture of 4096² as
// 64 rectangles of 512², one after another and on 1 … 8 threads, beside
// q32GenerateTexture of the same texture; and the colours of 4096² alone
// against colours, heights and the normal map (q32NormalMap) of the same.
#include "cases.h"
#include "q32ext.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using q32bench::Defaults;

constexpr int32_t kSize = 4096, kPart = 512;

// A unique seamless texture: one tile of 256 · 16 = 4096 pixels, 8 octaves.
void FullTileTurbulence(TextureData &td) {
    td.noiseType = Q32_NOISE_TURBULENCE;
    td.maxRandom = 256;
    td.xSize = td.ySize = 16;
    td.hiFreq = 8;
    td.amplitude = 100;
    td.backImage = 0;
}
// The tool benchmark's turbulence: 8 octaves, a tile of 512² copied.
void TiledTurbulence(TextureData &td) {
    FullTileTurbulence(td);
    td.xSize = td.ySize = 2;
}

struct Record {
    TextureData *td = nullptr;
    explicit Record(void (*setup)(TextureData &)) {
        q32TextureDataAlloc(&td, 0, 1);
        setup(*td);
    }
    ~Record() { q32TextureDataFree(td); }
};

void Whole(benchmark::State &state, void (*setup)(TextureData &)) {
    Record rec(setup);
    for (auto _ : state) {
        if (!q32bench::RenderAndFree(rec.td, kSize)) {
            state.SkipWithError("render failed");
            return;
        }
    }
}

// The 64 rectangles into one image, taken by threads from a shared counter.
void Rects(benchmark::State &state, void (*setup)(TextureData &)) {
    Record rec(setup);
    const int threads = int(state.range(0));
    std::vector<uint8_t> image(3 * size_t(kSize) * kSize);
    constexpr int kPer = kSize / kPart, kCount = kPer * kPer;
    for (auto _ : state) {
        std::atomic<int> next{0}, failed{0};
        const auto work = [&] {
            for (int k; (k = next++) < kCount;) {
                Q32RectRequest q{};
                q.size = sizeof q;
                q.data = rec.td;
                q.width = q.height = kSize;
                q.x = (k % kPer) * kPart;
                q.y = (k / kPer) * kPart;
                q.w = q.h = kPart;
                q.rgb = image.data() + 3 * (size_t(q.y) * kSize + size_t(q.x));
                q.rgbStride = 3 * kSize;
                if (!q32RenderRect(&q))
                    ++failed;
            }
        };
        std::vector<std::thread> pool;
        for (int t = 1; t < threads; ++t)
            pool.emplace_back(work);
        work();
        for (auto &t : pool)
            t.join();
        if (failed) {
            state.SkipWithError("rectangle failed");
            return;
        }
    }
}

// The whole image on one thread: its colours (layers 0), or its colours,
// heights and normal map (layers 1).
void Surface(benchmark::State &state, void (*setup)(TextureData &)) {
    Record rec(setup);
    const bool all = state.range(0) != 0;
    std::vector<uint8_t> rgb(3 * size_t(kSize) * kSize), normals(all ? rgb.size() : 0);
    std::vector<float> heights(all ? size_t(kSize) * kSize : 0);
    for (auto _ : state) {
        Q32RectRequest q{};
        q.size = sizeof q;
        q.data = rec.td;
        q.width = q.height = q.w = q.h = kSize;
        q.rgb = rgb.data();
        q.rgbStride = 3 * kSize;
        q.heights = all ? heights.data() : nullptr;
        q.heightStride = 4 * kSize;
        bool ok = q32RenderRect(&q) != 0;
        if (all) {
            Q32NormalRequest n{};
            n.size = sizeof n;
            n.heights = heights.data();
            n.heightStride = 4 * kSize;
            n.width = n.height = n.w = n.h = kSize;
            n.strength = 8.0f;
            n.flags = Q32_NORMAL_WRAP;
            n.rgb = normals.data();
            n.rgbStride = 3 * kSize;
            ok = ok && q32NormalMap(&n);
        }
        if (!ok) {
            state.SkipWithError("render failed");
            return;
        }
    }
}

BENCHMARK_CAPTURE(Whole, FullTileTurbulence, FullTileTurbulence)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Rects, FullTileTurbulence, FullTileTurbulence)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Whole, Default, Defaults)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Rects, Default, Defaults)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_CAPTURE(Surface, FullTileTurbulence, FullTileTurbulence)
    ->ArgName("layers")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Surface, TiledTurbulence, TiledTurbulence)
    ->ArgName("layers")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Surface, Default, Defaults)
    ->ArgName("layers")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
