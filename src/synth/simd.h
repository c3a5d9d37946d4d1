// The noise kernels of each instruction set and the choice between them:
// AVX2 where the CPU (and the system) has it, SSE2 otherwise; the variable
// Q32_SIMD=sse2|avx2 forces one for tests and benchmarks.  Every set gives
// the same bits.
#ifndef Q32_SIMD_H
#define Q32_SIMD_H

#include "synth/abi.h"
#include "synth/basis.h"

#include <cstdint>

namespace q32 {
namespace simd {

// The arguments of a difference-noise block that stay the same over it.
struct DiffArgs {
    double y, z, D;
    int32_t d;
    int64_t octaves;
    double r, sx, sy, sz, s8, e, offset;
};

// One instruction set's kernels on an extended basis (kernels.h).
struct Kernels {
    const char *name;
    void (*latticeRow)(const NoiseBasis &, const double *xs, int32_t n, double y, double z,
                       int32_t d, double *out);
    void (*turbulenceBlock)(const NoiseBasis &, double *x, double *sum, int32_t m, double y,
                            double z, double D, int64_t octaves, double r);
    void (*diffBlock)(const NoiseBasis &, double *x, double *sum, int32_t m, const DiffArgs &);
    double(Q32_SSE_ABI *turbulencePoint)(const NoiseBasis &, double x, double y, double z, double D,
                                         int64_t n, double r);
};

enum class Isa : int32_t { kSse2 = 0, kAvx2 = 1 };

// The set Q32_SIMD and the CPU choose: AVX2 where the CPU has it, unless
// Q32_SIMD is "sse2" (any other value, "avx2" included, leaves it to the CPU).
Isa InitialIsa();
// The kernels in use; InitialIsa on first use.
const Kernels &Active();
Isa ActiveIsa();
// Whether this build and this CPU can run the set.
bool Supported(Isa isa);
// Uses the set from now on; false (nothing changed) when it is not supported.
bool Select(Isa isa);

// The sets themselves (SSE2: the scalar kernels on builds without SSE2).
extern const Kernels kSse2Kernels;
extern const Kernels kAvx2Kernels; // only where Q32_HAVE_AVX2_KERNELS

} // namespace simd
} // namespace q32

#endif
