/**
 * @file
 * q32txtur extensions: calls beside the host contract of q32txtur.h, for
 * callers that render on their own terms (tiles, threads, their own memory).
 *
 * The nine exports of q32txtur.h, the records and the DLL's behaviour are
 * untouched by what is here; these calls are exported by the Linux library
 * and the DLL alike and give the same bytes on both.  The library still
 * starts no threads: the caller brings them.
 *
 * Rendering a rectangle
 *   q32RenderRect renders the rectangle (x, y, w, h) of the texture that
 *   q32GenerateTexture would render at width × height, byte for byte: the
 *   colours, the index bytes and the colour table are those of the full
 *   render (the emboss path's grid is that of width × height, whatever the
 *   rectangle).  The outputs are the caller's own memory; nothing is
 *   allocated for them and no host image is involved.  Any number of threads
 *   may render rectangles of one record at once: a call reads the record and
 *   its keys and writes only its own outputs.
 *
 * Heights
 *   The height of a pixel is its grey level before it became an index,
 *   divided by 256: a float f in 0 … 255/256 with floor(256 · f) equal to
 *   the index byte.  The noise paths keep the fraction of the grey level;
 *   the emboss path computes whole levels only, so its heights are exact
 *   multiples of 1/256.  Where the full render leaves a pixel uncoloured
 *   (outside a mask) the height is the index byte / 256.
 *
 * Seeds
 *   seed 0 renders the record's own texture (that of q32GenerateTexture).
 *   Any other seed builds the noise basis (gradients and permutation) and
 *   the emboss path's random draws from the seed instead: a texture of the
 *   same kind, independent of the record's own and of every other seed.
 */
#ifndef Q32EXT_H
#define Q32EXT_H

#include "q32txtur.h"

#include <stddef.h>
#include <stdint.h>

/** Version of these extensions. */
#define Q32EXT_VERSION 1

#ifdef __cplusplus
extern "C" {
#endif

/** Errors of the extensions, in Q32RectRequest.error (with Q32_ERR_NO_MEMORY
 * and Q32_ERR_CANCELLED of q32txtur.h).  q32ErrorText describes each. */
enum {
    Q32_ERR_BAD_REQUEST = 6001, /**< size unknown, or data 0 */
    Q32_ERR_BAD_RECT = 6002,    /**< a size below 1, or the rectangle not inside the texture */
    Q32_ERR_TOO_LARGE = 6003, /**< width · height · 3 beyond 2^31 − 1, the host's image limit */
    Q32_ERR_BAD_STRIDE = 6004,    /**< a row length shorter than its row, or negative */
    Q32_ERR_NO_KEYS = 6010,       /**< colorCount ≤ 0 or colors 0 */
    Q32_ERR_SHORT_KEYS = 6011,    /**< colors is a global block smaller than colorCount keys */
    Q32_ERR_NEGATIVE_SIZE = 6012, /**< xSize or ySize below 0 */
    Q32_ERR_BAD_PERIOD = 6013,    /**< noise paths: maxRandom outside 1 … 65534 */
    Q32_ERR_TILE_TOO_LARGE = 6014 /**< noise paths: maxRandom · xSize or ySize · maxRandom
                                       beyond 2^31 − 1 */
};

/**
 * Request of q32RenderRect.  Zero it, set size to sizeof(Q32RectRequest),
 * then the fields needed; later versions only append fields.
 *
 * Row-major outputs: row r of the rectangle starts stride bytes after row
 * r − 1; each output may be 0 (not written).  A stride shorter than a row
 * (3 · w, w, 4 · w bytes) or negative is refused.
 */
typedef struct Q32RectRequest {
    uint32_t size;           /**< sizeof(Q32RectRequest) */
    const TextureData *data; /**< the record; read when the call starts */
    int32_t width, height;   /**< size of the whole texture, 1 … */
    int32_t x, y, w, h;      /**< the rectangle: 0 ≤ x, x + w ≤ width, w ≥ 1; likewise y, h */
    uint32_t seed;           /**< 0: the record's own texture; see Seeds */
    const uint8_t *mask;     /**< 0, or the whole texture's mask: width × height bytes,
                                  as q32GenerateTexture's mask image */
    ptrdiff_t maskStride;    /**< bytes from one mask row to the next, ≥ width */
    uint8_t *rgb;            /**< 0, or w × h pixels of 3 bytes (red, green, blue) */
    ptrdiff_t rgbStride;     /**< ≥ 3 · w */
    uint8_t *index;          /**< 0, or w × h index bytes (the grey levels) */
    ptrdiff_t indexStride;   /**< ≥ w */
    float *heights;          /**< 0, or w × h heights; see Heights */
    ptrdiff_t heightStride;  /**< in bytes, ≥ 4 · w */
    uint8_t *colorTableOut;  /**< 0, or 768 bytes receiving the table, on success only */
    const ProgressHook *hook; /**< 0: no reports, no cancel; else as q32GenerateTexture's,
                                   counting the rows of the rectangle */
    int32_t error;            /**< out: 0 after success, else one of the codes above */
} Q32RectRequest;

/**
 * Renders the request's rectangle.  1 on success, 0 on failure with the
 * reason in request->error (a request of 0 returns 0 and writes nothing).
 *
 * Refused before anything is written: the errors 6001 … 6014 (the records
 * that q32GenerateTexture renders nothing for, each with its own code), and
 * Q32_ERR_NO_MEMORY when the call's small working memory (noise basis,
 * colour table, one tile row) cannot be had.  A cancel through the hook
 * (Q32_ERR_CANCELLED) leaves the rows written so far; colorTableOut is
 * written only on success.  Hostile values in the record render as
 * q32GenerateTexture renders them: never a read or write outside the
 * outputs, the mask and the record's key block.
 */
Q32EXPORT int32_t Q32CALL q32RenderRect(Q32RectRequest *request);

/** English text of an error code of this library (q32txtur.h's and the
 * codes above), or "unknown error" for any other; never 0.  The text is a
 * static string. */
Q32EXPORT const char *Q32CALL q32ErrorText(int32_t code);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* Q32EXT_H */
