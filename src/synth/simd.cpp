/*
 * Holds one process-wide choice of kernel set, made from the environment and the CPU on first use
 * and replaced by Select only after Supported agrees. Active reads that choice on each call and
 * maps it to a kernel table.
 */
#include "synth/simd.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace q32 {
namespace simd {

namespace {

bool CpuHasAvx2() {
#if defined(Q32_HAVE_AVX2_KERNELS) && (defined(__GNUC__) || defined(__clang__))
    // libgcc's test also asks the system whether it saves the YMM registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

const Kernels &KernelsOf(Isa isa) {
#ifdef Q32_HAVE_AVX2_KERNELS
    if (isa == Isa::kAvx2)
        return kAvx2Kernels;
#endif
    (void)isa;
    return kSse2Kernels;
}

// A function-local static: InitialIsa runs once, on the first call, even if several threads arrive
// together.
std::atomic<int32_t> &Chosen() {
    static std::atomic<int32_t> chosen{int32_t(InitialIsa())};
    return chosen;
}

} // namespace

Isa InitialIsa() {
    const char *v = std::getenv("Q32_SIMD");
    if (v && std::strcmp(v, "sse2") == 0)
        return Isa::kSse2;
    return CpuHasAvx2() ? Isa::kAvx2 : Isa::kSse2;
}

bool Supported(Isa isa) {
    return isa == Isa::kSse2 || (isa == Isa::kAvx2 && CpuHasAvx2());
}

Isa ActiveIsa() {
    return Isa(Chosen().load(std::memory_order_relaxed));
}

const Kernels &Active() {
    return KernelsOf(ActiveIsa());
}

bool Select(Isa isa) {
    if (!Supported(isa))
        return false;
    // Relaxed order is enough, since no other data is published with this number.
    Chosen().store(int32_t(isa), std::memory_order_relaxed);
    return true;
}

} // namespace simd
} // namespace q32
