// The noise kernels for AVX2 (this file alone is built with -mavx2).
#ifdef __AVX2__
#include "synth/kernels.h"

namespace q32 {
namespace simd {

const Kernels kAvx2Kernels = kernels::Set<lanes::Avx2>::Make("avx2");

} // namespace simd
} // namespace q32
#endif
