/**
 * @file
 * q32txtur — procedural texture library: public interface.
 *
 * Conventions
 *   - Every export returns a 32-bit integer: 1 for success, 0 for failure.
 *   - Records, key arrays and colour tables that cross this interface live in
 *     the system's global heap (GlobalAlloc/GlobalFree).  The host and the
 *     library may free each other's blocks.
 *   - Images are host buffers named by a BufferHandle (q32Base).
 *   - Generation failures are handed to the host's error service
 *     (q32Comm, c32SetDLLErrInfo) with one of the Q32_ERR_* codes.
 *   - No export keeps state between calls; nothing is thrown across the
 *     interface.
 *
 * Layout: every value word is a 32-bit integer and every address word a
 * pointer, so on the 32-bit target the records have exactly the sizes
 * asserted at the end of this header.  On 64-bit targets address words are
 * pointer-sized.
 */
#ifndef Q32TXTUR_H
#define Q32TXTUR_H

#include <stddef.h>
#include <stdint.h>

/** Calling convention of the exports, the progress callback and the host
 * services: __stdcall on 32-bit Windows, nothing elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define Q32CALL __stdcall
#else
#define Q32CALL
#endif

#if defined(Q32TXTUR_BUILD) && !defined(_WIN32)
#define Q32EXPORT __attribute__((visibility("default")))
#else
#define Q32EXPORT
#endif

/** Version of this interface and of the library that implements it. */
#define Q32TXTUR_VERSION_MAJOR 0
#define Q32TXTUR_VERSION_MINOR 1
#define Q32TXTUR_VERSION_PATCH 0
#define Q32TXTUR_VERSION_STRING "0.1.0"

#ifdef __cplusplus
extern "C" {
#endif

/** Handle of a host image buffer; 0 names no image. */
typedef uint32_t BufferHandle;

/** One colour key: a grey level and the colour that stands at it. */
typedef struct ColorEntry {
    int32_t level; /**< grey level 0 … 255; levels outside name no table entry */
    uint8_t r, g, b;
    uint8_t spare; /**< copied with the key, never read */
} ColorEntry;

/**
 * Texture parameter record, sixteen words.  Each parameter's note gives its
 * default (that of q32TextureDataAlloc), its range (what the options dialog
 * accepts) and its meaning.  The library accepts any value in every field;
 * see q32GenerateTexture for what values outside the ranges render.
 */
typedef struct TextureData {
    int32_t betterQuality; /**< 1      0, 1: blend neighbouring table entries */
    int32_t noiseType;     /**< 3      0 gradient, 1 difference, 2 turbulence, 3 emboss
                                     (any other value: turbulence) */
    int32_t xSize;         /**< 1      0 … 100: horizontal cell size */
    int32_t ySize;         /**< 1      0 … 100: vertical cell size */
    int32_t coorType;      /**< 1      0 … 100: how the third coordinate is formed
                                     (1 fixed Z, 2 fixed Y, 3 column, 4 X + Y,
                                     other values Z = 0) */
    int32_t shift;         /**< 50     0 … 100: offset in hundredths */
    int32_t amplitude;     /**< 0      0 … 200: scale in hundredths; emboss spread */
    int32_t hiFreq;        /**< 2      0 … 100: last octave; emboss distance */
    int32_t dnoiseFact;    /**< 0      0 … 100: difference-noise divisor, hundredths */
    int32_t dnoiseBias;    /**< 0      0 … 100: difference-noise offset, hundredths */
    int32_t xyzCoor;       /**< 50     0 … 100: third coordinate in hundredths; emboss seed */
    int32_t maxRandom;     /**< 40     1 … 256: noise period */
    int32_t hue;           /**< 40     0 … 360: hue shift in degrees, 360 = grey ramp */
    int32_t backImage;     /**< 9      0 … 256: background pattern 1 … 16, other = none */
    int32_t colorCount;    /**< number of keys in colors */
    ColorEntry *colors;    /**< global-memory block of colorCount keys owned by
                              this record alone, or 0 */
} TextureData;

/** Values of TextureData.noiseType (any other value renders turbulence). */
enum {
    Q32_NOISE_GRADIENT = 0,
    Q32_NOISE_DIFFERENCE = 1,
    Q32_NOISE_TURBULENCE = 2,
    Q32_NOISE_EMBOSS = 3
};

/** Callback codes of the progress hook. */
enum {
    Q32_PROGRESS_BEGIN = 1, /**< value = start; result ignored */
    Q32_PROGRESS_STEP = 2,  /**< value = new percent; return 0 to cancel */
    Q32_PROGRESS_END = 4    /**< value = end; after success and failure alike */
};

/** Progress callback: (code, value, 0, host word). */
typedef int32_t(Q32CALL *Q32ProgressProc)(int32_t code, int32_t value, int32_t zero,
                                          uintptr_t hostWord);

/** Caller's progress record.  callback 0: no callback, no cancel. */
typedef struct ProgressHook {
    uintptr_t owner;          /**< never read by the library */
    Q32ProgressProc callback; /**< or 0 */
    uintptr_t hostWord;       /**< handed to the callback unchanged */
    int32_t start;            /**< progress value of the beginning */
    int32_t end;              /**< progress value of the end */
} ProgressHook;

/** Modes of q32GenerateTexture (every mode not named here renders at once). */
enum {
    Q32_MODE_DIALOG = 1,       /**< options dialog only */
    Q32_MODE_RENDER = 2,       /**< render at once */
    Q32_MODE_DIALOG_RENDER = 4 /**< options dialog, then render after OK */
};

/** Modes of q32ReGenerateTexture (every mode but 2 takes the caller's table). */
enum {
    Q32_RECOLOUR_TABLE = 1,  /**< choice: address of a 768-byte table */
    Q32_RECOLOUR_PALETTE = 2 /**< choice: palette << 16 | hue */
};

/** Request of q32GenerateTexture, passed by value. */
typedef struct GenerateRequest {
    int32_t mode;             /**< 1 dialog only, 4 dialog then render, other: render */
    void *owner;              /**< owner window (HWND) of the options dialog */
    TextureData *data;        /**< caller's record; the dialog's parameter */
    int32_t width, height;    /**< size of a destination the library allocates */
    BufferHandle mask;        /**< 8-bit mask image or 0; its size replaces width/height */
    BufferHandle *dest;       /**< always given: 24-bit image, or 0 to allocate one */
    BufferHandle *index;      /**< 0, or slot naming an 8-bit index image (0 = none) */
    uint8_t *colorTableOut;   /**< 0, or 768 bytes receiving the table used */
    const ProgressHook *hook; /**< 0: built-in hook (no progress, no cancel) */
} GenerateRequest;

/** Request of q32ReGenerateTexture, passed by value. */
typedef struct RecolourRequest {
    BufferHandle dest;   /**< 24-bit image */
    BufferHandle source; /**< 8-bit index image */
    int32_t mode;        /**< 2 predefined palette; anything else: caller's table */
    uintptr_t choice;    /**< mode 2: palette << 16 | hue (both unsigned 16 bits);
                            otherwise: address of a 768-byte colour table */
} RecolourRequest;

/** Error codes handed to the host's error service. */
enum {
    Q32_ERR_NO_MEMORY = 1001, /**< memory or image allocation failed */
    Q32_ERR_CANCELLED = 5200  /**< the progress callback returned 0 */
};

/* ---- Parameter records ------------------------------------------------ */

/** Makes a record with the defaults.  flag != 0: the 26 keys of the default
 * palette (count ignored); otherwise count zeroed keys (count 0: colors 0).
 * The slot receives the record, or 0 on failure (nothing left allocated). */
Q32EXPORT int32_t Q32CALL q32TextureDataAlloc(TextureData **slot, int32_t count, int32_t flag);

/** Frees a record and its keys.  0, freeing nothing, for an address that is
 * not a global-memory block of at least 64 bytes, or whose key array is a
 * block smaller than colorCount keys. */
Q32EXPORT int32_t Q32CALL q32TextureDataFree(TextureData *data);

/** Replaces the keys with a copy of count keys.  With the record's own count
 * the array is overwritten in place, when its block holds that many keys.
 * Otherwise (another count, or an array smaller than colorCount claims) a new
 * array is made; on failure (also for a negative count) 0 and the record is
 * unchanged.  A count of 0 leaves the record with colorCount 0 and colors 0. */
Q32EXPORT int32_t Q32CALL q32TextureSetColorEntry(TextureData *data, int32_t count,
                                                  const ColorEntry *keys);

/** Copies the source into the slot's record (made when the slot holds 0); the
 * copy owns its own key array.  0 when the source is 0, when its key array is
 * a block smaller than its colorCount (nothing made or changed), or when the
 * record could not be made. */
Q32EXPORT int32_t Q32CALL q32TextureDataDuplicate(const TextureData *source, TextureData **slot);

/** Writes 2, 3 and 2 into the words given (each may be 0).  Always 1. */
Q32EXPORT int32_t Q32CALL q32TextureOptions(int32_t *a, int32_t *b, int32_t *c);

/* ---- Colour tables ---------------------------------------------------- */

/** Fills entries of a 768-byte RGB table from count keys: hue 360 gives the
 * grey ramp; otherwise colours are rotated, hue-shifted by the low 16 bits
 * of hue, and interpolated over each rising pair of levels.  Entries no
 * rising pair covers keep the caller's bytes.  Keys outside 0 … 255 write
 * only the entries of their pair that lie inside the table; a negative count,
 * keys 0, or keys in a global block smaller than count keys write nothing.
 * Result 0. */
Q32EXPORT int32_t Q32CALL q32Get256ColorTable(int32_t count, const ColorEntry *keys, int32_t hue,
                                              int32_t rotation, uint8_t *table);

/** Predefined palette 1 … 53: its key count, a fresh key array in *slot (an
 * array found there is freed first; the caller owns the new one, to free
 * with GlobalFree), and its colour table with a hue shift as
 * q32Get256ColorTable makes it (hue 360: grey ramp).  Each output may be 0;
 * without a slot the keys live only during the call.  0 for a palette number
 * outside 1 … 53 (nothing written), or when memory runs out (the count is
 * already written, the slot holds 0, the table is untouched). */
Q32EXPORT int32_t Q32CALL q32GetPredefined256ColorTable(int32_t palette, int32_t hue,
                                                        int32_t *count, ColorEntry **slot,
                                                        uint8_t *table);

/* ---- Generation ------------------------------------------------------- */

/**
 * Renders the request's record into the 24-bit image *dest.
 *
 * Modes: 1 opens the options dialog on the record and returns 1 only after
 * OK (words 3 to 9 unused; with data 0 the dialog edits a default record
 * and writes nothing back); 4 opens it and renders after OK; every other
 * mode renders at once.  Without dialogs (native build) the dialog counts as
 * not opened: mode 1 returns 0, mode 4 fails without an error code.
 *
 * Destination: when *dest is 0 the call allocates a 24-bit image of
 * width × height (of the mask's size when a mask image is given) and stores
 * its handle there; it belongs to the caller after a result of 1 and is
 * released again, with *dest reset to 0, after any failure or cancel.  An
 * image the caller passes is never released and is written only on success.
 * The texture always has the destination's own size.
 *
 * Result 1 when the texture was written, 0 otherwise:
 *   - data 0 or dest 0 (modes other than 1): 0, nothing done;
 *   - the destination cannot be allocated (also a negative size, or one of
 *     more than 2^31 − 1 bytes): Q32_ERR_NO_MEMORY with the words 100, 115;
 *   - working memory exhausted: Q32_ERR_NO_MEMORY with the words 9, 1;
 *   - the progress callback answered 0: Q32_ERR_CANCELLED with 9, 1, after
 *     the row of that report; code 4 still reaches the callback;
 *   - records that render nothing (0, no error code, no callback): no colour
 *     keys (colorCount ≤ 0 or colors 0); a key array that is a global
 *     block smaller than colorCount keys; xSize or ySize below 0; a *dest
 *     that names no 24-bit image; and on the noise paths (noiseType other
 *     than 3) maxRandom outside 1 … 65534 or a tile (maxRandom · xSize or
 *     ySize · maxRandom) beyond 2^31 − 1.
 *
 * Other values render deterministically:
 *   - xSize or ySize 0: the noise path steps by 1.1 per pixel and computes
 *     every pixel (there is no tile to copy); the emboss path takes a step
 *     of 0 as 1;
 *   - the emboss path (noiseType 3) takes any maxRandom and any tile: with
 *     backImage outside 1 … 16 it never reads them; with a pattern maxRandom
 *     is the pattern's period (below 1: a pattern tile below 2 pixels, whose
 *     tile coordinate is 0) and the wrap of outside neighbour indices, which
 *     is the non-negative remainder by maxRandom, or by 1 when it is below 1;
 *   - coorType outside 1 … 4: the third coordinate Z is 0;
 *   - hiFreq from 1025 up gives the image of hiFreq 1024: the octave sums
 *     stop at octave 1024 (for turbulence later octaves add exactly 0); any
 *     distance is valid for the emboss;
 *   - noiseType other than 0 … 3: turbulence; backImage outside 1 … 16: no
 *     pattern; any other field value is used as given.
 *
 * The record and the hook are read when the render starts: a progress
 * callback may change or free either without changing the render.
 *
 * Mask and index image: 8-bit images; one that names no 8-bit image is
 * ignored (no mask; no index image written).  They are read and written at
 * (0, 0) clipped to their own size: mask pixels beyond the mask count as 0
 * (closed); an index image larger than the destination keeps its bytes
 * outside the destination's area.  colorTableOut receives the 768-byte table
 * only on success.
 *
 * hook 0 uses the built-in hook (no progress, no cancel); a hook whose
 * callback is 0 renders without any call.  Progress counts 64-bit, so
 * images of any size report a rising percent.
 */
Q32EXPORT int32_t Q32CALL q32GenerateTexture(GenerateRequest request);

/** Maps every byte of the 8-bit source through a colour table into the 24-bit
 * destination: pixel (x, y) of the destination := table entry of source
 * byte (x, y).  Mode 2: the table of predefined palette choice >> 16 with hue
 * choice & 0xFFFF (a palette number outside 1 … 53 gives an all-black
 * table).  Other modes: choice is the address of the caller's 768-byte table.
 * Images of different sizes: only the columns and rows both hold are
 * recoloured, each image read with its own row length; the rest of the
 * destination keeps its pixels.
 * 1 on success, also when there is nothing to recolour (width or height 0).
 * 0 with nothing written when a handle names no image, the destination is not
 * 24 bits or the source not 8 bits per pixel, the caller's table address is
 * 0, the mode-2 table cannot be allocated, or an image cannot be locked. */
Q32EXPORT int32_t Q32CALL q32ReGenerateTexture(RecolourRequest request);

#ifdef __cplusplus
} /* extern "C" */
#endif

#if defined(__cplusplus) && UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ColorEntry) == 8, "ColorEntry is 8 bytes");
static_assert(sizeof(TextureData) == 64, "TextureData is 64 bytes");
static_assert(sizeof(GenerateRequest) == 40, "GenerateRequest is 40 bytes");
static_assert(sizeof(ProgressHook) == 20, "ProgressHook is 20 bytes");
static_assert(sizeof(RecolourRequest) == 16, "RecolourRequest is 16 bytes");
#elif !defined(__cplusplus) && UINTPTR_MAX == 0xFFFFFFFFu
/* C99 has no _Static_assert: an array of negative size fails instead. */
typedef char q32_assert_texture_data_is_64_bytes[sizeof(TextureData) == 64 ? 1 : -1];
typedef char q32_assert_color_entry_is_8_bytes[sizeof(ColorEntry) == 8 ? 1 : -1];
#endif

#endif /* Q32TXTUR_H */
