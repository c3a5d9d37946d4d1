/*
 * libq32txtur-py: the C calls the Python package makes beside the library's
 * own exports.  A thin layer over q32tex's code, so that the package reads
 * presets, checks values and words its messages as q32tex does, and renders
 * on threads into the caller's memory:
 *   - presets and record options (q32preset): a preset handle holds the
 *     fields, the colour keys, the palette, the seed and the size, set from
 *     a preset file or text and from values written as q32tex's options
 *     take them;
 *   - the parameter table and the names of noise types, patterns and
 *     palettes;
 *   - what q32tex tells of a record: why it renders nothing, its tile,
 *     whether it tiles and the size --seamless picks;
 *   - a render of a whole texture by rectangles (q32RenderRect) on threads,
 *     with progress and cancel on the calling thread, masks as q32tex
 *     writes them.
 *
 * No C++ type crosses these calls.  A call that can fail returns a status
 * (Q32PY_OK on success) and writes one line of text into message: at most
 * size bytes with the terminating NUL, cut to fit (nothing when size is 0).
 * Strings returned are static.
 */
#ifndef Q32PY_H
#define Q32PY_H

#include "q32txtur.h"

#include <stddef.h>
#include <stdint.h>

#define Q32PY_VERSION 1

#ifdef Q32PY_BUILD
#define Q32PY_EXPORT __attribute__((visibility("default")))
#else
#define Q32PY_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** Statuses.  1 and 2 are those of q32tex's exit codes for the same faults. */
enum {
    Q32PY_OK = 0,
    Q32PY_READ_FAILED = 1, /**< a file that cannot be opened or read */
    Q32PY_BAD_VALUE = 2,   /**< text or a value that q32tex refuses */
    Q32PY_NO_MEMORY = 3,
    Q32PY_RENDERS_NOTHING = 4 /**< a record the library renders nothing for */
};

/* ---- presets ------------------------------------------------------------ */

typedef struct Q32PyPreset Q32PyPreset;

/** A preset with the defaults of a new record and the default palette, or 0
 * without memory.  Free it with q32pyPresetFree. */
Q32PY_EXPORT Q32PyPreset *q32pyPresetNew(void);
Q32PY_EXPORT void q32pyPresetFree(Q32PyPreset *preset);

/** Reads a preset file (at most 1 MiB) onto preset, as q32tex --preset does.
 * force lets values outside the dialog's ranges through.  Q32PY_READ_FAILED
 * or Q32PY_BAD_VALUE with q32tex's message; preset may then hold part of
 * the file. */
Q32PY_EXPORT int32_t q32pyPresetRead(Q32PyPreset *preset, const char *path, int32_t force,
                                     char *message, size_t size);
/** The same for length bytes of preset text; name starts the messages. */
Q32PY_EXPORT int32_t q32pyPresetParse(Q32PyPreset *preset, const char *text, size_t length,
                                      const char *name, int32_t force, char *message, size_t size);

/** Sets one value from its text, as q32tex's option of that name does:
 * a field by its name or option name ("xSize", "x-size", "noise",
 * "pattern", ...), "palette" (number or name: its keys), "keys"
 * (LEVEL:R,G,B/...), "seed" or "size" (WxH).  what names the value in the
 * message.  Q32PY_BAD_VALUE also for a name that is none of these. */
Q32PY_EXPORT int32_t q32pyPresetSet(Q32PyPreset *preset, const char *name, const char *value,
                                    int32_t force, const char *what, char *message, size_t size);

/** What a preset holds besides its keys. */
typedef struct Q32PyPresetInfo {
    int32_t fields[14];  /**< the parameter words in record order */
    int32_t palette;     /**< predefined palette of the keys, 0 for explicit keys */
    int32_t keysPalette; /**< the palette whose keys equal the keys (the lower number
                              when two do), 0 when none */
    int64_t seed;
    int32_t width, height; /**< the size, 0 × 0 when none is given */
    int32_t keyCount;
} Q32PyPresetInfo;

Q32PY_EXPORT void q32pyPresetGet(const Q32PyPreset *preset, Q32PyPresetInfo *info);
/** Copies up to capacity keys; returns the number of keys. */
Q32PY_EXPORT int32_t q32pyPresetKeys(const Q32PyPreset *preset, ColorEntry *keys, int32_t capacity);
/** The fields as a render uses them. */
Q32PY_EXPORT int32_t q32pyPresetRenderFields(const Q32PyPreset *preset, int32_t fields[14],
                                             char *message, size_t size);

/** A record made by the library (q32TextureDataAlloc) holding the preset as
 * q32tex renders it; the caller frees it with q32TextureDataFree. */
Q32PY_EXPORT int32_t q32pyPresetRecord(const Q32PyPreset *preset, TextureData **record,
                                       char *message, size_t size);

/* ---- what q32tex tells of a record ------------------------------------- */

/** Q32PY_RENDERS_NOTHING with q32tex's reason when the library renders
 * nothing for the preset's record, else Q32PY_OK. */
Q32PY_EXPORT int32_t q32pyWhyNothing(const Q32PyPreset *preset, char *message, size_t size);

typedef struct Q32PyTiling {
    int64_t width, height;                 /**< the tile in pixels, 0 × 0 when there is none */
    int32_t tiles;                         /**< 1 when the texture tiles seamlessly */
    int32_t seamlessWidth, seamlessHeight; /**< what --seamless renders without --size */
} Q32PyTiling;

/** The preset's tile; message says why it does not tile (else ""). */
Q32PY_EXPORT void q32pyTiling(const Q32PyPreset *preset, Q32PyTiling *tiling, char *message,
                              size_t size);
/** A seamless image of the preset's record, as q32tex render --seamless picks
 * it: at width × height (0 × 0: the size picked from the record's tile), one
 * tile as large as the image (repeat 0; maxRandom chosen) or the record's own
 * tile repeated (repeat 1, and any record with a pattern).  Q32PY_OK with the
 * note why a pattern keeps its tile (or "") in message, or Q32PY_BAD_VALUE
 * with q32tex's message after "--seamless: ". */
typedef struct Q32PySeamless {
    int32_t width, height, maxRandom; /**< the image and the period to render with */
    int64_t tileWidth, tileHeight;
    int64_t across, down; /**< copies of the tile in the image */
    int32_t unique;       /**< 1 when one tile is the whole image */
} Q32PySeamless;
Q32PY_EXPORT int32_t q32pySeamless(const Q32PyPreset *preset, int32_t width, int32_t height,
                                   int32_t repeat, Q32PySeamless *out, char *message, size_t size);

/** How flat the record's texture is (q32tex's warnings): 0 it draws noise,
 * 1 stripes, 2 no noise reaches the image, 3 one colour; reason and the
 * option that changes it as text. */
Q32PY_EXPORT int32_t q32pyFlatness(const Q32PyPreset *preset, char *reason, size_t reasonSize,
                                   char *option, size_t optionSize);

/** q32tex's size syntax, WxH with each side 1 … maxSide. */
Q32PY_EXPORT int32_t q32pyParseSize(const char *text, int32_t *width, int32_t *height,
                                    char *message, size_t size);

/* ---- tables -------------------------------------------------------------- */

/** One row of the parameter table. */
typedef struct Q32PyParam {
    const char *name;    /**< field name, as in presets */
    const char *option;  /**< q32tex's option without "--" */
    const char *label;   /**< the dialog's label, or 0 for the buttons */
    const char *meaning; /**< one sentence: what the field does */
    int32_t min, max;    /**< the dialog's range */
    int32_t defaultValue;
} Q32PyParam;

/** Row i (0 … 13, record order); 0 for any other i. */
Q32PY_EXPORT int32_t q32pyParam(int32_t i, Q32PyParam *param);

enum { Q32PY_NOISE = 0, Q32PY_PATTERN = 1, Q32PY_PALETTE = 2 };
/** Names of noise types 0 … 3, pattern kinds 0 … 16 (0 "none") and palettes
 * 1 … 53; 0 outside. */
Q32PY_EXPORT const char *q32pyName(int32_t kind, int32_t i);

typedef struct Q32PyLimits {
    int32_t noiseCount, patternCount, paletteCount;
    int32_t maxSide; /**< largest side of a size */
    int64_t maxSeed;
} Q32PyLimits;
Q32PY_EXPORT void q32pyLimits(Q32PyLimits *limits);

/* ---- rendering ------------------------------------------------------------ */

/** Progress of q32pyRender, on the thread that called it: percent rises from
 * 1 to 100; −1 means no new percent, a chance to cancel.  Return 0 to
 * cancel. */
typedef int32_t (*Q32PyProgressProc)(int32_t percent, void *user);

enum { Q32PY_MASK_ALPHA = 0, Q32PY_MASK_BLACK = 1 };

/**
 * A whole texture into the caller's memory.  Rows are contiguous: rgb holds
 * height rows of width pixels of 3 bytes (4 with a mask and
 * Q32PY_MASK_ALPHA), index height × width bytes, heights height × width
 * floats.  Each output may be 0.
 *
 * With a mask (width × height bytes), as q32tex writes it: Q32PY_MASK_ALPHA
 * adds alpha 255 where the mask is not 0 and 0 where it is, the colours
 * being the library's; Q32PY_MASK_BLACK leaves the colours 0 where the mask
 * is 0.  The index bytes and heights are 0 where the mask is 0.
 */
typedef struct Q32PyRender {
    uint32_t size; /**< sizeof(Q32PyRender) */
    const TextureData *data;
    int32_t width, height;
    uint32_t seed; /**< q32RenderRect's seed */
    const uint8_t *mask;
    int32_t maskFill;
    uint8_t *rgb;
    uint8_t *index;
    float *heights;
    uint8_t *colorTableOut;     /**< 0, or 768 bytes */
    int32_t threads;            /**< 0: one for each processor this process may use */
    Q32PyProgressProc progress; /**< 0: no reports, no cancel */
    void *user;
    int32_t pollMilliseconds; /**< how often progress gets −1 while no percent rises */
    int32_t error;            /**< out: 0, or an error code of q32ext.h */
} Q32PyRender;

/** 1 on success, 0 with request->error set.  Outputs may be written in part
 * after a failure. */
Q32PY_EXPORT int32_t q32pyRender(Q32PyRender *request);

/** The processors this process may run on. */
Q32PY_EXPORT int32_t q32pyCores(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* Q32PY_H */
