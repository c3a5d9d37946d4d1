// Peers doing the same work: libnoise's Perlin module over our sample grid,
// and memcpy of each render's output bytes.
#include "cases.h"

#include <benchmark/benchmark.h>
#include <libnoise/noise.h>

#include <sys/mman.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace q32bench;

// One row of the grid per iteration; items = samples · octaves.
void PerlinRows(benchmark::State &state, const Grid *g, int octaves) {
    noise::module::Perlin perlin;
    perlin.SetOctaveCount(octaves);
    int32_t row = 0;
    double sum = 0;
    for (auto _ : state) {
        const double y = row / g->divisor;
        for (int32_t c = 0; c < kGridSide; ++c)
            sum += perlin.GetValue(c / g->divisor, y, g->z);
        row = (row + 1) % kGridSide;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kGridSide * octaves);
}

// Source pages touched once, outside the timing.
const std::vector<uint8_t> &Source(size_t bytes) {
    static std::vector<uint8_t> src;
    if (src.size() < bytes) {
        src.resize(bytes);
        for (size_t i = 0; i < bytes; ++i)
            src[i] = uint8_t(i * 131u);
    }
    return src;
}

void MemcpyTouched(benchmark::State &state, size_t bytes) {
    const std::vector<uint8_t> &src = Source(bytes);
    std::vector<uint8_t> dst(bytes, 1);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Fresh anonymous pages every time (mmap, so no allocator can hand back
// memory it keeps): the page faults are part of the copy.
void MemcpyFresh(benchmark::State &state, size_t bytes) {
    const std::vector<uint8_t> &src = Source(bytes);
    for (auto _ : state) {
        void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            state.SkipWithError("mmap failed");
            return;
        }
        std::memcpy(p, src.data(), bytes);
        benchmark::ClobberMemory();
        munmap(p, bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const Grid &g : kGrids)
        for (int octaves : {1, 8})
            benchmark::RegisterBenchmark(
                (std::string("Peer/") + g.name + "/LibnoisePerlin/" + std::to_string(octaves))
                    .c_str(),
                PerlinRows, &g, octaves);
    for (const RenderCase &c : kRenderCases) {
        const size_t bytes = OutputBytes(c);
        benchmark::RegisterBenchmark((std::string("Peer/MemcpyTouched/") + c.name).c_str(),
                                     MemcpyTouched, bytes)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("Peer/MemcpyFresh/") + c.name).c_str(),
                                     MemcpyFresh, bytes)
            ->UseRealTime();
    }
    return true;
}();

} // namespace
