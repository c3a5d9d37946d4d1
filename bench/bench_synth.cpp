// Our noise functions, patterns and colour table, one call at a time, over
// the same sample grids as the libnoise peer.
#include "cases.h"
#include "synth/noise.h"
#include "synth/pattern.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace q32bench;

// A basis of the grid's period in blocks of the size the generator gives.
struct Basis {
    std::vector<q32::Gradient> gradients;
    std::vector<int32_t> permutation;
    // This holds raw pointers into the two vectors above, so a copied Basis would still read the
    // original's storage. The benchmarks below build one each and use it through references.
    q32::NoiseBasis basis{};
    explicit Basis(int32_t count)
        : gradients(2 * size_t(count + 1)), permutation(2 * size_t(count + 1)) {
        // Both pointers and the count have to be in place before the two calls that take the
        // basis. Each vector has 2 · (count + 1) entries, 514 for the period of 256.
        basis.gradients = gradients.data();
        basis.permutation = permutation.data();
        basis.count = count;
        q32::BuildNoiseBasis(count, basis);
        q32::ExtendNoiseBasis(basis); // as the generator does
    }
};

// Runs f(x, y, z) over one grid row per iteration; items = samples · perSample.
template <typename F> void Rows(benchmark::State &state, const Grid &g, int64_t perSample, F f) {
    int32_t row = 0;
    double sum = 0;
    for (auto _ : state) {
        // The divisor is a double, so the fraction survives: row 3 gives 1.5 on the Tile grid. The
        // last index, 511, gives 255.5 there and about 170.3 on Generic, both below the period of
        // 256.
        const double y = row / g.divisor;
        for (int32_t c = 0; c < kGridSide; ++c)
            sum += f(c / g.divisor, y, g.z);
        row = (row + 1) % kGridSide;
    }
    // Without a use of the sum, the compiler could drop calls whose results go nowhere.
    benchmark::DoNotOptimize(sum);
    // A row of 512 samples at 8 octaves counts as 4096 items, so rates at different octave counts
    // compare per octave.
    state.SetItemsProcessed(state.iterations() * kGridSide * perSample);
}

// The row evaluations the generator uses: one call per grid row.
template <typename F>
void WholeRows(benchmark::State &state, const Grid &g, int64_t perSample, F f) {
    // The x coordinates are computed once before the timed loop, whereas Rows divides for every
    // sample inside it. Part of the gap between the two forms is therefore that division.
    std::vector<double> xs(kGridSide), out(kGridSide);
    for (int32_t c = 0; c < kGridSide; ++c)
        xs[c] = c / g.divisor;
    int32_t row = 0;
    double sum = 0;
    for (auto _ : state) {
        f(xs.data(), row / g.divisor, g.z, out.data());
        // One element is enough to make the output used, and reading it costs a single addition.
        // The index stays below kGridSide, the length of out.
        sum += out[row];
        row = (row + 1) % kGridSide;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kGridSide * perSample);
}

void LatticeNoise(benchmark::State &state, const Grid *g) {
    // The tables are built before Rows starts timing, and b outlives the lambda that refers to it
    // because Rows returns first.
    const Basis b(kGridPeriod);
    Rows(state, *g, 1, [&](double x, double y, double z) {
        return q32::LatticeNoise(x, y, z, kGridPeriod, b.basis);
    });
}
void TurbulenceSum(benchmark::State &state, const Grid *g, int32_t hi) {
    const Basis b(kGridPeriod);
    Rows(state, *g, hi, [&](double x, double y, double z) {
        return q32::TurbulenceSum(x, y, z, kGridPeriod, 1.0, hi, b.basis);
    });
}
// The generator's arguments for the DiffNoise case: steps 1/xSize = 0.5,
// divisor 0 (taken as 1), offset 0.
void DiffNoiseSum(benchmark::State &state, const Grid *g, int32_t hi) {
    const Basis b(kGridPeriod);
    Rows(state, *g, hi, [&](double x, double y, double z) {
        return q32::DiffNoiseSum(x, y, z, kGridPeriod, 1.0, hi, 0.0, 0.0, 0.5, 0.5, 0.5, b.basis);
    });
}
void LatticeNoiseRow(benchmark::State &state, const Grid *g) {
    const Basis b(kGridPeriod);
    WholeRows(state, *g, 1, [&](const double *xs, double y, double z, double *out) {
        // The count passed here must match the length of xs and out in WholeRows, which is
        // kGridSide for both.
        q32::LatticeNoiseRow(xs, kGridSide, y, z, kGridPeriod, b.basis, out);
    });
}
void TurbulenceSumRow(benchmark::State &state, const Grid *g, int32_t hi) {
    const Basis b(kGridPeriod);
    WholeRows(state, *g, hi, [&](const double *xs, double y, double z, double *out) {
        q32::TurbulenceSumRow(xs, kGridSide, y, z, kGridPeriod, 1.0, hi, b.basis, out);
    });
}
void DiffNoiseSumRow(benchmark::State &state, const Grid *g, int32_t hi) {
    const Basis b(kGridPeriod);
    WholeRows(state, *g, hi, [&](const double *xs, double y, double z, double *out) {
        q32::DiffNoiseSumRow(xs, kGridSide, y, z, kGridPeriod, 1.0, hi, 0.0, 0.0, 0.5, 0.5, 0.5,
                             b.basis, out);
    });
}

// Ours/GRID/FUNCTION[/OCTAVES] for both grids.
[[maybe_unused]] const bool kRegistered = [] {
    // Registration runs during static initialisation, before main looks for benchmarks. The
    // address of g stays valid for the later runs because kGrids has static storage.
    for (const Grid &g : kGrids) {
        const std::string p = std::string("Ours/") + g.name + "/";
        benchmark::RegisterBenchmark((p + "LatticeNoise").c_str(), LatticeNoise, &g);
        benchmark::RegisterBenchmark((p + "LatticeNoiseRow").c_str(), LatticeNoiseRow, &g);
        // The single-sample sums run at 1 and 8 octaves, the row forms below at 8 only, so compare
        // those with names such as Ours/Tile/TurbulenceSum/8.
        for (int32_t hi : {1, 8}) {
            const std::string o = "/" + std::to_string(hi);
            benchmark::RegisterBenchmark((p + "TurbulenceSum" + o).c_str(), TurbulenceSum, &g, hi);
            benchmark::RegisterBenchmark((p + "DiffNoiseSum" + o).c_str(), DiffNoiseSum, &g, hi);
        }
        benchmark::RegisterBenchmark((p + "TurbulenceSumRow/8").c_str(), TurbulenceSumRow, &g, 8);
        benchmark::RegisterBenchmark((p + "DiffNoiseSumRow/8").c_str(), DiffNoiseSumRow, &g, 8);
    }
    return true;
}();

// One grid row of the Turbulence case's tile (xSize = ySize = 2, period 256).
void BM_BackgroundPattern(benchmark::State &state) {
    const int32_t kind = int32_t(state.range(0));
    int32_t row = 0;
    double sum = 0;
    for (auto _ : state) {
        // Patterns take whole pixel coordinates, not the divided ones of the noise grids. With 2
        // cells of 256 the tile is 512 pixels wide, so c covers it exactly and 512 iterations
        // cover every row.
        for (int32_t c = 0; c < kGridSide; ++c)
            sum += q32::BackgroundPattern(kind, c, row, 2, 2, kGridPeriod, 0.125);
        row = (row + 1) % kGridSide;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kGridSide);
}
BENCHMARK(BM_BackgroundPattern)->Name("Ours/BackgroundPattern")->DenseRange(1, 16);

void BM_ColorTable(benchmark::State &state) {
    TextureData *td = nullptr;
    q32TextureDataAlloc(&td, 0, 1);
    // Three bytes for each of 256 entries. The same table is overwritten in every iteration, so no
    // allocation is timed.
    uint8_t table[768] = {};
    for (auto _ : state) {
        // The colours and hue come from the record as allocated, with no setup applied.
        q32Get256ColorTable(td->colorCount, td->colors, td->hue, 0, table);
        benchmark::ClobberMemory();
    }
    q32TextureDataFree(td);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ColorTable)->Name("Ours/Get256ColorTable");

} // namespace
