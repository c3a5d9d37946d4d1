/*
 * The system's global memory as the library uses it.  On Windows these are
 * KERNEL32's functions; elsewhere libq32txtur-globalmem provides them with the same
 * names and meaning, keeping a registry of live blocks so that an address that
 * is not a block is answered (handle 0, size 0, free refused) without being
 * dereferenced.
 */
#ifndef Q32GLOBAL_H
#define Q32GLOBAL_H

#ifdef _WIN32
#include <windows.h>
#else
#include <stddef.h>
#include <stdint.h>

#if defined(Q32COMPAT_BUILD)
#define Q32COMPAT_API __attribute__((visibility("default")))
#else
#define Q32COMPAT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* No BOOL: X11's Xmd.h (through Xproto.h, Xlibint.h and others) makes it
 * an unsigned char, so GlobalUnlock returns a plain int, as wide as
 * Windows' BOOL. */
typedef void *HGLOBAL;
typedef const void *LPCVOID;
typedef unsigned int UINT;
typedef size_t SIZE_T;

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

/* Allocates bytes (0 allowed); 0 on failure.  Handle and address coincide. */
Q32COMPAT_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
/* 0 on success; the handle itself when it names no live block. */
Q32COMPAT_API HGLOBAL GlobalFree(HGLOBAL mem);
/* Size of a live block, 0 for anything else. */
Q32COMPAT_API SIZE_T GlobalSize(HGLOBAL mem);
/* Handle of the block that starts at the address, 0 for anything else. */
Q32COMPAT_API HGLOBAL GlobalHandle(LPCVOID address);
/* Address of a live block (fixed and movable blocks alike stay in place),
 * 0 for anything else. */
Q32COMPAT_API void *GlobalLock(HGLOBAL mem);
/* Always 0: locks are not counted, so no block stays locked (Windows
 * answers 0 once a block's lock count reaches 0). */
Q32COMPAT_API int GlobalUnlock(HGLOBAL mem);

/* ---- diagnostics (not part of the Windows API) ----------------------- */

/* Number of live blocks and their total bytes. */
Q32COMPAT_API long q32CompatLiveBlocks(void);
Q32COMPAT_API size_t q32CompatLiveBytes(void);

/* ---- the cache of freed large blocks (not part of the Windows API) ---- */

/* GlobalFree keeps freed blocks of 1 MiB and more mapped, for later
 * GlobalAllocs of their size: at most 8 blocks, and live and kept large
 * blocks together at most 1.25 times the most that was live at once since
 * the last trim.  A kept block is zeroed when it is reused for
 * GMEM_ZEROINIT, and not otherwise. */

/* Bytes of the blocks kept now. */
Q32COMPAT_API size_t q32CompatCachedBytes(void);
/* Unmaps every kept block and starts the high-water mark again from the
 * blocks alive now; returns the bytes given back. */
Q32COMPAT_API size_t q32CompatTrimCache(void);

#ifdef Q32_TEST_HOOKS
/* ---- test hooks, only in the test build of this library --------------- */

/* Makes the n-th GlobalAlloc from now on fail (1 = the next one); 0 turns
 * the failure off.  The failure fires once. */
Q32COMPAT_API void q32CompatFailAllocation(long n);
/* Return address of the GlobalAlloc call that the hook last made fail: the
 * allocation point in the caller's code. */
Q32COMPAT_API void *q32CompatFailedCaller(void);
/* Number of GlobalAlloc calls since the process started. */
Q32COMPAT_API long q32CompatAllocationCount(void);
#endif

#ifdef __cplusplus
}
#endif
#endif /* _WIN32 */
#endif /* Q32GLOBAL_H */
