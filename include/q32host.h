/**
 * @file
 * The host's services that the library calls: image buffers and display
 * (q32Base), the error service (q32Comm) and, on Windows, the preview
 * control (q32Clips).  The stand-ins in hostlibs/ implement exactly these
 * declarations; a real host ships its own libraries with the same exports.
 */
#ifndef Q32HOST_H
#define Q32HOST_H

#include "q32txtur.h"

#if defined(_WIN32)
#if defined(Q32HOST_BUILD)
#define Q32HOST_API __declspec(dllexport)
#else
#define Q32HOST_API __declspec(dllimport)
#endif
#else
#define Q32HOST_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** Filled by buf32GetInfo; the library reads words 3 (bytes per pixel),
 * 4 (width), 5 (height) and 7 (byte size of the pixels). */
typedef struct BufferInfo {
    int32_t word[24];
} BufferInfo;

enum {
    Q32_INFO_BYTES_PER_PIXEL = 3,
    Q32_INFO_WIDTH = 4,
    Q32_INFO_HEIGHT = 5,
    Q32_INFO_BYTE_SIZE = 7
};

/** buf32Lock modes */
enum { Q32_LOCK_READ = 1, Q32_LOCK_WRITE = 3 };

/* ---- q32Base: image buffers ------------------------------------------ */

/** Makes an image of bitsPerPixel 8 or 24 and writes its handle into *slot;
 * nonzero on success, 0 on failure (slot untouched). */
Q32HOST_API int32_t Q32CALL buf32Alloc(BufferHandle *slot, int32_t bitsPerPixel, int32_t width,
                                       int32_t height, int32_t a, int32_t b);
Q32HOST_API int32_t Q32CALL buf32Free(BufferHandle image);
Q32HOST_API int32_t Q32CALL buf32GetWHU(BufferHandle image, int32_t *width, int32_t *height,
                                        int32_t *bytesPerPixel);
Q32HOST_API int32_t Q32CALL buf32GetInfo(BufferHandle image, BufferInfo *info);
/** Copies the area (x, y, width × height) into memory, rows packed. */
Q32HOST_API int32_t Q32CALL buf32GetMem(BufferHandle image, int32_t x, int32_t y, int32_t width,
                                        int32_t height, void *memory);
/** As buf32GetMem; background is the colour of parts outside the image. */
Q32HOST_API int32_t Q32CALL buf32GetMemWithBC(BufferHandle image, int32_t x, int32_t y,
                                              int32_t width, int32_t height, void *memory,
                                              const uint32_t *background);
/** Writes packed rows of width × height into the area at (x, y). */
Q32HOST_API int32_t Q32CALL buf32MergeMem(BufferHandle image, int32_t x, int32_t y,
                                          const void *memory, int32_t width, int32_t height);
Q32HOST_API int32_t Q32CALL buf32Lock(BufferHandle image, int32_t mode, void **pixels);
Q32HOST_API int32_t Q32CALL buf32Unlock(BufferHandle image);

/* ---- q32Base: display ------------------------------------------------ */

/** Prepares showing pixels of bitsPerPixel in the rectangle of a device
 * context (HDC); writes a display handle; 0 on failure. */
Q32HOST_API int32_t Q32CALL disp32ShowInit(uintptr_t *display, void *dc, int32_t bitsPerPixel,
                                           int32_t left, int32_t top, int32_t right, int32_t bottom,
                                           int32_t a, int32_t b, int32_t c);
Q32HOST_API int32_t Q32CALL disp32ShowData(uintptr_t display, const void *rows, int32_t a,
                                           int32_t b, int32_t rowCount, int32_t rowBytes);
Q32HOST_API int32_t Q32CALL disp32ShowEnd(uintptr_t display);

/* ---- q32Comm: error service ------------------------------------------ */

Q32HOST_API int32_t Q32CALL c32SetDLLErrInfo(int32_t a, int32_t code, int32_t b, int32_t c,
                                             int32_t d, int32_t e);

#ifdef __cplusplus
}
#endif

#endif /* Q32HOST_H */
