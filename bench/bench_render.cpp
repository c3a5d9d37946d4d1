// Whole renders through q32GenerateTexture, as a host calls it: the library
// allocates the destination, the host frees it; ten renders in a row from
// empty caches of freed blocks; and recolouring of an index image into a
// 24-bit image the host already holds.
#include "cases.h"
#include "q32global.h"
#include "q32hostext.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace q32bench;

struct OwnedRecord {
    TextureData *td = nullptr;
    explicit OwnedRecord(const RenderCase &c) {
        q32TextureDataAlloc(&td, 0, 1);
        if (td)
            c.setup(*td);
    }
    ~OwnedRecord() {
        if (td)
            q32TextureDataFree(td);
    }
};

void Render(benchmark::State &state, const RenderCase *c) {
    OwnedRecord rec(*c);
    if (!rec.td) {
        state.SkipWithError("no record");
        return;
    }
    for (auto _ : state) {
        if (!RenderAndFree(rec.td, c->size)) {
            state.SkipWithError("render failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(OutputBytes(*c)));
}

// One iteration is ten renders in a row, the caches of freed large blocks
// trimmed before them: the first maps its blocks, the others reuse them.
constexpr int kInARow = 10;
void TenRenders(benchmark::State &state, const RenderCase *c) {
    OwnedRecord rec(*c);
    if (!rec.td) {
        state.SkipWithError("no record");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        q32CompatTrimCache();
        buf32TrimCache();
        state.ResumeTiming();
        for (int i = 0; i < kInARow; ++i)
            if (!RenderAndFree(rec.td, c->size)) {
                state.SkipWithError("render failed");
                return;
            }
    }
    state.counters["renders"] = kInARow;
}

// The Default record rendered once with an index image, then recoloured with
// the table it was rendered with: destination and source already touched.
void Recolour(benchmark::State &state, const RenderCase *c) {
    OwnedRecord rec(*c);
    BufferHandle dest = 0, index = 0;
    uint8_t table[768] = {};
    if (!rec.td || !buf32Alloc(&index, 8, c->size, c->size, 0, 0)) {
        state.SkipWithError("no index image");
        return;
    }
    GenerateRequest req{};
    req.mode = 2;
    req.data = rec.td;
    req.width = req.height = c->size;
    req.dest = &dest;
    req.index = &index;
    req.colorTableOut = table;
    if (!q32GenerateTexture(req)) {
        buf32Free(index);
        state.SkipWithError("render failed");
        return;
    }
    const RecolourRequest rr{dest, index, 1, reinterpret_cast<uintptr_t>(table)};
    for (auto _ : state) {
        q32ReGenerateTexture(rr);
        benchmark::ClobberMemory();
    }
    buf32Free(index);
    buf32Free(dest);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(OutputBytes(*c)));
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const RenderCase &c : kRenderCases) {
        const std::string name = std::string(c.recolour ? "Ours/" : "Ours/Render/") + c.name;
        benchmark::RegisterBenchmark(name.c_str(), c.recolour ? Recolour : Render, &c)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        if (std::string(c.name) == "Default/4096")
            benchmark::RegisterBenchmark(("Ours/TenRenders/" + std::string(c.name)).c_str(),
                                         TenRenders, &c)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
