// The calling convention of the library's internal double functions.
#ifndef Q32_ABI_H
#define Q32_ABI_H

// On i686 a double goes to and from a function through the stack and the x87
// stack by default; with SSE2 arithmetic each call then stores and reloads
// its arguments and its result.  Q32_SSE_ABI passes them in SSE registers
// (GCC's sseregparm) on i686 and means nothing elsewhere.  Internal functions
// only: it must appear on every declaration, and never on an export.
#if defined(__i386__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define Q32_SSE_ABI __attribute__((sseregparm))
#else
#define Q32_SSE_ABI
#endif

// Inlined whatever the compiler's estimate.
#if defined(__GNUC__) || defined(__clang__)
#define Q32_INLINE inline __attribute__((always_inline))
#else
#define Q32_INLINE inline
#endif

#endif
