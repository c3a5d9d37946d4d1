// Our noise functions, patterns and colour table, one call at a time, over
// the same sample grid as the libnoise peer.
#include "cases.h"
#include "synth/noise.h"
#include "synth/pattern.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace q32bench;

// A basis of the grid's period in blocks of the size the generator gives.
struct Basis {
    std::vector<q32::Gradient> gradients;
    std::vector<int32_t> permutation;
    q32::NoiseBasis basis{};
    explicit Basis(int32_t count)
        : gradients(2 * size_t(count + 1)), permutation(2 * size_t(count + 1)) {
        basis.gradients = gradients.data();
        basis.permutation = permutation.data();
        basis.count = count;
        q32::BuildNoiseBasis(count, basis);
        q32::ExtendNoiseBasis(basis); // as the generator does
    }
};

// Runs f(x, y, z) over one grid row per iteration; items = samples · perSample.
template <typename F> void Rows(benchmark::State &state, int64_t perSample, F f) {
    int32_t row = 0;
    double sum = 0;
    for (auto _ : state) {
        const double y = row * kGridStep;
        for (int32_t c = 0; c < kGridSide; ++c)
            sum += f(c * kGridStep, y, kGridZ);
        row = (row + 1) % kGridSide;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kGridSide * perSample);
}

void BM_LatticeNoise(benchmark::State &state) {
    const Basis b(kGridPeriod);
    Rows(state, 1, [&](double x, double y, double z) {
        return q32::LatticeNoise(x, y, z, kGridPeriod, b.basis);
    });
}
BENCHMARK(BM_LatticeNoise)->Name("Ours/LatticeNoise");

// Per octave sample: hi octaves per grid point.
void BM_TurbulenceSum(benchmark::State &state) {
    const Basis b(kGridPeriod);
    const double hi = double(state.range(0));
    Rows(state, state.range(0), [&](double x, double y, double z) {
        return q32::TurbulenceSum(x, y, z, kGridPeriod, 1.0, hi, b.basis);
    });
}
BENCHMARK(BM_TurbulenceSum)->Name("Ours/TurbulenceSum")->Arg(1)->Arg(8);

// The generator's arguments for the DiffNoise case: steps 1/xSize = 0.5,
// divisor 0 (taken as 1), offset 0.
void BM_DiffNoiseSum(benchmark::State &state) {
    const Basis b(kGridPeriod);
    const double hi = double(state.range(0));
    Rows(state, state.range(0), [&](double x, double y, double z) {
        return q32::DiffNoiseSum(x, y, z, kGridPeriod, 1.0, hi, 0.0, 0.0, 0.5, 0.5, 0.5,
                                 b.basis);
    });
}
BENCHMARK(BM_DiffNoiseSum)->Name("Ours/DiffNoiseSum")->Arg(1)->Arg(8);

// The row evaluations the generator uses: one call per grid row.
template <typename F> void WholeRows(benchmark::State &state, int64_t perSample, F f) {
    std::vector<double> xs(kGridSide), out(kGridSide);
    for (int32_t c = 0; c < kGridSide; ++c)
        xs[c] = c * kGridStep;
    int32_t row = 0;
    double sum = 0;
    for (auto _ : state) {
        f(xs.data(), row * kGridStep, kGridZ, out.data());
        sum += out[row];
        row = (row + 1) % kGridSide;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kGridSide * perSample);
}

void BM_LatticeNoiseRow(benchmark::State &state) {
    const Basis b(kGridPeriod);
    WholeRows(state, 1, [&](const double *xs, double y, double z, double *out) {
        q32::LatticeNoiseRow(xs, kGridSide, y, z, kGridPeriod, b.basis, out);
    });
}
BENCHMARK(BM_LatticeNoiseRow)->Name("Ours/LatticeNoiseRow");

void BM_TurbulenceSumRow(benchmark::State &state) {
    const Basis b(kGridPeriod);
    const double hi = double(state.range(0));
    WholeRows(state, state.range(0), [&](const double *xs, double y, double z, double *out) {
        q32::TurbulenceSumRow(xs, kGridSide, y, z, kGridPeriod, 1.0, hi, b.basis, out);
    });
}
BENCHMARK(BM_TurbulenceSumRow)->Name("Ours/TurbulenceSumRow")->Arg(8);

void BM_DiffNoiseSumRow(benchmark::State &state) {
    const Basis b(kGridPeriod);
    const double hi = double(state.range(0));
    WholeRows(state, state.range(0), [&](const double *xs, double y, double z, double *out) {
        q32::DiffNoiseSumRow(xs, kGridSide, y, z, kGridPeriod, 1.0, hi, 0.0, 0.0, 0.5, 0.5, 0.5,
                             b.basis, out);
    });
}
BENCHMARK(BM_DiffNoiseSumRow)->Name("Ours/DiffNoiseSumRow")->Arg(8);

// One grid row of the Turbulence case's tile (xSize = ySize = 2, period 256).
void BM_BackgroundPattern(benchmark::State &state) {
    const int32_t kind = int32_t(state.range(0));
    int32_t row = 0;
    double sum = 0;
    for (auto _ : state) {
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
    uint8_t table[768] = {};
    for (auto _ : state) {
        q32Get256ColorTable(td->colorCount, td->colors, td->hue, 0, table);
        benchmark::ClobberMemory();
    }
    q32TextureDataFree(td);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ColorTable)->Name("Ours/Get256ColorTable");

} // namespace
