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
 *   A 16-bit height h keeps the same relation, h >> 8 equal to the index
 *   byte, when it is floor(65536 · f), in float arithmetic
 *   (uint16_t)(f * 65536.0f): what q32tex writes into its 16-bit grey PNG.
 *   Stretched to a range lo … hi instead (q32tex's --height-range full),
 *   the height is v = (f − lo) / (hi − lo) in float arithmetic, and its
 *   16-bit form (uint16_t)(v * 65535.0f + 0.5f); that relation to the index
 *   byte is then gone.
 *
 * Normal maps
 *   q32NormalMap makes a tangent-space normal map from float heights (those
 *   of q32RenderRect, or any others): the surface z = strength · height over
 *   the pixel grid, its slopes from central differences of the neighbours
 *   left and right, above and below.  Across the edges of the image the
 *   differences wrap (Q32_NORMAL_WRAP: a texture that tiles, whose normal
 *   map then tiles too) or take the edge pixel again.  Each component n of
 *   the unit normal is stored as (n + 1) / 2 of the full scale, rounded:
 *   a flat height gives (128, 128, 255) in 8 bits and (32768, 32768, 65535)
 *   in 16.  Green grows with a slope up the image (OpenGL's convention)
 *   unless Q32_NORMAL_Y_DOWN asks for DirectX's.
 *
 * Recolouring rows
 *   q32RecolourRows maps index bytes through a colour table into the
 *   caller's rows: q32ReGenerateTexture's mapping for memory that is not a
 *   host image, a band of rows at a time on any number of threads.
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
#define Q32EXT_VERSION 2

#ifdef __cplusplus
extern "C" {
#endif

/** Errors of the extensions, in Q32RectRequest.error (with Q32_ERR_NO_MEMORY
 * and Q32_ERR_CANCELLED of q32txtur.h).  q32ErrorText describes each. */
enum {
    Q32_ERR_BAD_REQUEST = 6001, /**< size unknown, or data 0 */
    Q32_ERR_BAD_RECT = 6002,    /**< a size below 1, or the rectangle not inside the texture */
    Q32_ERR_TOO_LARGE = 6003, /**< width · height · 3 beyond 2^31 − 1, the host's image limit */
    Q32_ERR_BAD_STRIDE = 6004,     /**< a row length shorter than its row, or negative */
    Q32_ERR_NO_KEYS = 6010,        /**< colorCount ≤ 0 or colors 0 */
    Q32_ERR_SHORT_KEYS = 6011,     /**< colors is a global block smaller than colorCount keys */
    Q32_ERR_NEGATIVE_SIZE = 6012,  /**< xSize or ySize below 0 */
    Q32_ERR_BAD_PERIOD = 6013,     /**< noise paths: maxRandom outside 1 … 65534 */
    Q32_ERR_TILE_TOO_LARGE = 6014, /**< noise paths: maxRandom · xSize or ySize · maxRandom
                                        beyond 2^31 − 1 */
    Q32_ERR_BAD_STRENGTH = 6020    /**< q32NormalMap: a strength that is not a finite number */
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

/** Flags of Q32NormalRequest. */
enum {
    Q32_NORMAL_WRAP = 1,  /**< differences wrap across the edges (a texture that tiles) */
    Q32_NORMAL_Y_DOWN = 2 /**< green grows with a slope down the image (DirectX) */
};

/**
 * Request of q32NormalMap.  Zero it, set size to sizeof(Q32NormalRequest),
 * then the fields needed; later versions only append fields.
 *
 * The heights are the whole image's; the outputs receive the rectangle
 * (x, y, w, h) of its normal map, row-major, rows stride bytes apart, each
 * output 0 (not written) or w × h pixels of three components in the order
 * x (red), y (green), z (blue).
 */
typedef struct Q32NormalRequest {
    uint32_t size;          /**< sizeof(Q32NormalRequest) */
    const float *heights;   /**< width × height heights, read only */
    ptrdiff_t heightStride; /**< bytes from one height row to the next, ≥ 4 · width */
    int32_t width, height;  /**< size of the height image, 1 … */
    int32_t x, y, w, h;     /**< the rectangle: 0 ≤ x, x + w ≤ width, w ≥ 1; likewise y, h */
    float strength;         /**< height scale: z = strength · height, in pixels; 0 is flat */
    uint32_t flags;         /**< Q32_NORMAL_WRAP, Q32_NORMAL_Y_DOWN */
    uint8_t *rgb;           /**< 0, or w × h pixels of 3 bytes */
    ptrdiff_t rgbStride;    /**< ≥ 3 · w */
    uint16_t *rgb16;        /**< 0, or w × h pixels of 3 16-bit words (host byte order) */
    ptrdiff_t rgb16Stride;  /**< in bytes, ≥ 6 · w */
    int32_t error;          /**< out: 0 after success, else one of the codes above */
} Q32NormalRequest;

/**
 * Writes the rectangle of the normal map of the request's heights (see
 * Normal maps).  1 on success, 0 with the reason in request->error (a
 * request of 0 returns 0).  Refused before anything is written:
 * Q32_ERR_BAD_REQUEST (size unknown, heights 0), Q32_ERR_BAD_RECT,
 * Q32_ERR_TOO_LARGE (width · height · 3 beyond 2^31 − 1),
 * Q32_ERR_BAD_STRIDE, Q32_ERR_BAD_STRENGTH.  Allocates nothing; any number
 * of threads may write rectangles of one height image at once.  Heights
 * that are not numbers give 0 in every component they reach; the bytes do
 * not depend on the build or the processor.
 */
Q32EXPORT int32_t Q32CALL q32NormalMap(Q32NormalRequest *request);

/** Request of q32RecolourRows; zero it and set size first. */
typedef struct Q32RecolourRowsRequest {
    uint32_t size;         /**< sizeof(Q32RecolourRowsRequest) */
    const uint8_t *index;  /**< w × h index bytes */
    ptrdiff_t indexStride; /**< ≥ w */
    int32_t w, h;          /**< 1 …, w · h · 3 within 2^31 − 1 */
    const uint8_t *table;  /**< 768 bytes: red, green, blue of entries 0 … 255 */
    uint8_t *rgb;          /**< w × h pixels of 3 bytes */
    ptrdiff_t rgbStride;   /**< ≥ 3 · w */
    int32_t error;         /**< out: 0 after success, else one of the codes above */
} Q32RecolourRowsRequest;

/**
 * Maps every index byte i to the three bytes of table entry i, as
 * q32ReGenerateTexture does (see Recolouring rows).  1 on success, 0 with
 * the reason in request->error: Q32_ERR_BAD_REQUEST (size unknown, or
 * index, table or rgb 0), Q32_ERR_BAD_RECT (a size below 1),
 * Q32_ERR_TOO_LARGE, Q32_ERR_BAD_STRIDE; nothing is written then.
 */
Q32EXPORT int32_t Q32CALL q32RecolourRows(Q32RecolourRowsRequest *request);

/** English text of an error code of this library (q32txtur.h's and the
 * codes above), or "unknown error" for any other; never 0.  The text is a
 * static string. */
Q32EXPORT const char *Q32CALL q32ErrorText(int32_t code);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* Q32EXT_H */
