/**
 * @file
 * What the stand-in host libraries offer a host or a test beyond the calls
 * the texture library makes: reading the last error back, and counting live
 * images.
 */
#ifndef Q32HOSTEXT_H
#define Q32HOSTEXT_H

#include "q32host.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Last error recorded by c32SetDLLErrInfo on this thread: writes the six
 * words it was given into words[0 … 5] and returns 1; 0 (words untouched)
 * when none was recorded since the last clear. */
Q32HOST_API int32_t Q32CALL c32GetLastDLLErrInfo(int32_t words[6]);
Q32HOST_API void Q32CALL c32ClearDLLErrInfo(void);

/** Number of images alive in q32Base. */
Q32HOST_API int32_t Q32CALL buf32LiveCount(void);

#ifndef _WIN32
/** Pixels of freed images of 1 MiB and more stay mapped for later images of
 * their size, at most 8 of them, and live and kept large images together
 * take at most 1.25 times the most that was live at once since the last
 * trim.  A new image is zero-filled, a reused one too.  buf32CachedBytes is
 * the bytes kept now; buf32TrimCache unmaps them, starts the high-water mark
 * again from the images alive now and returns the bytes given back. */
Q32HOST_API size_t Q32CALL buf32CachedBytes(void);
Q32HOST_API size_t Q32CALL buf32TrimCache(void);
#endif

#ifdef Q32_TEST_HOOKS
/** Test hook, only in the test build of q32Base: the n-th buf32Alloc from now
 * on fails once (1 = the next one); 0 turns it off.  buf32AllocCount is the
 * number of buf32Alloc calls made. */
Q32HOST_API void Q32CALL buf32FailAllocation(int32_t n);
Q32HOST_API int32_t Q32CALL buf32AllocCount(void);
#endif

#ifdef __cplusplus
}
#endif

#endif
