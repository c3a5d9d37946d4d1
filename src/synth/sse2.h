// The SSE2 intrinsics of the library's vector code, and TruncPd for
// _mm_cvttpd_epi32: on WebAssembly emscripten's SSE2 header converts that one
// lane by lane through lrint, so TruncPd takes SIMD128's own conversion there,
// with x86's result for lanes that do not fit 32 bits.
#ifndef Q32_SSE2_H
#define Q32_SSE2_H

#include "synth/abi.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <cstdint>
#include <emmintrin.h>
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

namespace q32 {
namespace {

// The two lanes truncated toward zero into the low 32-bit lanes (the upper
// two 0); a lane outside the int32_t range or not a number gives INT32_MIN.
Q32_INLINE __m128i TruncPd(__m128d v) {
#ifdef __wasm_simd128__
    const v128_t t = wasm_i32x4_trunc_sat_f64x2_zero(v);
    const v128_t fits = wasm_f64x2_lt(wasm_f64x2_abs(v), wasm_f64x2_splat(2147483648.0));
    const v128_t lanes = wasm_i32x4_shuffle(fits, wasm_i32x4_splat(0), 0, 2, 4, 4);
    return wasm_v128_bitselect(t, wasm_i32x4_make(INT32_MIN, INT32_MIN, 0, 0), lanes);
#else
    return _mm_cvttpd_epi32(v);
#endif
}

} // namespace
} // namespace q32

#endif
#endif
