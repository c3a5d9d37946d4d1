/*
 * Renders a texture of 256 x 256 pixels with a predefined palette and writes
 * it as a binary PPM file:  render [OUT.ppm]  (default texture.ppm)
 *
 * The record: fleecy clouds, many octaves of turbulence over one tile of
 * 256 x 256 pixels on the "Sky" palette.  q32tex renders the same with
 *   q32tex render --noise turbulence --amplitude 120 --shift 20 --hi-freq 5 \
 *     --x-size 32 --y-size 32 --max-random 8 --pattern 0 --palette 1 --hue 0 -o t.png
 *
 * C99; builds as C++ too.  Exit status 0 when the file is written.
 */
#include "q32global.h"
#include "q32hostext.h"
#include "q32txtur.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kWidth = 256, kHeight = 256, kPalette = 1 };

/* The record: defaults, then the fields and the palette's keys. */
static TextureData *MakeRecord(void) {
    TextureData *td = NULL;
    int32_t count = 0;
    ColorEntry *keys = NULL;
    if (!q32TextureDataAlloc(&td, 0, 1))
        return NULL;
    td->noiseType = Q32_NOISE_TURBULENCE;
    td->amplitude = 120; /* hundredths */
    td->shift = 20;      /* hundredths */
    td->hiFreq = 5;      /* octaves 1 ... 5 */
    td->xSize = 32;      /* tile: maxRandom * xSize = 256 columns */
    td->ySize = 32;
    td->maxRandom = 8;
    td->backImage = 0; /* no background pattern */
    td->hue = 0;
    /* The palette's keys come in a global-memory block that is ours to free;
     * the record takes a copy of them. */
    if (!q32GetPredefined256ColorTable(kPalette, 0, &count, &keys, NULL) ||
        !q32TextureSetColorEntry(td, count, keys)) {
        if (keys)
            GlobalFree(GlobalHandle(keys));
        q32TextureDataFree(td);
        return NULL;
    }
    GlobalFree(GlobalHandle(keys));
    return td;
}

static int WritePpm(const char *path, BufferHandle image) {
    int32_t w = 0, h = 0, bytesPerPixel = 0;
    unsigned char *rgb;
    FILE *f;
    int ok;
    if (!buf32GetWHU(image, &w, &h, &bytesPerPixel) || bytesPerPixel != 3)
        return 0;
    rgb = (unsigned char *)malloc((size_t)w * (size_t)h * 3);
    if (!rgb)
        return 0;
    buf32GetMem(image, 0, 0, w, h, rgb);
    f = fopen(path, "wb");
    ok = f && fprintf(f, "P6\n%d %d\n255\n", (int)w, (int)h) > 0 &&
         fwrite(rgb, 3, (size_t)w * (size_t)h, f) == (size_t)w * (size_t)h;
    if (f && fclose(f) != 0)
        ok = 0;
    free(rgb);
    return ok;
}

int main(int argc, char **argv) {
    const char *out = argc > 1 ? argv[1] : "texture.ppm";
    GenerateRequest request;
    BufferHandle image = 0;
    int32_t error[6];
    int written;
    TextureData *td = MakeRecord();
    if (!td) {
        fprintf(stderr, "render: no record (out of memory)\n");
        return 1;
    }

    /* Mode 2 renders at once; *dest 0 asks the library for a new image of
     * width x height, which is ours after a result of 1.  Words left 0: no
     * mask, no index image, no colour table, the built-in progress hook. */
    memset(&request, 0, sizeof request);
    request.mode = Q32_MODE_RENDER;
    request.data = td;
    request.width = kWidth;
    request.height = kHeight;
    request.dest = &image;
    c32ClearDLLErrInfo();
    if (!q32GenerateTexture(request)) {
        if (c32GetLastDLLErrInfo(error))
            fprintf(stderr, "render: failed with error %d\n", (int)error[1]);
        else
            fprintf(stderr, "render: the record renders nothing\n");
        q32TextureDataFree(td);
        return 1;
    }
    q32TextureDataFree(td);

    written = WritePpm(out, image);
    buf32Free(image);
    if (!written) {
        fprintf(stderr, "render: cannot write %s\n", out);
        return 1;
    }
    printf("%s\n", out);
    return 0;
}
