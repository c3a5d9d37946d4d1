// The live preview: a texture rendered into the host's image I/O control.
#ifndef Q32_UI_PREVIEW_H
#define Q32_UI_PREVIEW_H

#include "q32clips.h"
#include "q32txtur.h"

#include <windows.h>

namespace q32 {

struct Size {
    int32_t width, height;
};

// Largest size of the image's proportions that fits an area of
// areaWidth × areaHeight, but never larger than the image itself on both
// sides at once.  Integer arithmetic, truncating.  (0, 0) when a side of
// the image or the area is below 1.
Size FitSize(int32_t areaWidth, int32_t areaHeight, int32_t imageWidth, int32_t imageHeight);

// FitSize for the display area of a Q32IIO_CLASS control; (0, 0) when the
// control gives no area.
Size FitPreviewSize(HWND control, int32_t imageWidth, int32_t imageHeight);

// Creates a preview object bound to the control, with item 0 showing a
// blank image of width × height.  On success returns 1 with the object in
// *object and the blank image in *slot (an image found there is released
// first); on failure 0 with both none and nothing left allocated.
int32_t CreatePreview(HWND control, int32_t width, int32_t height, BufferHandle *slot,
                      IIOHandle *object);

// Hands the image to the object's item: the result of the host's action 3,
// or 0 when the item's record cannot be read.
int32_t ShowPreviewImage(IIOHandle object, int32_t item, BufferHandle image);

// Renders the record at width × height and shows it in item 0 of the
// object (none: rendered and dropped).  The rendered image is released.
void RenderPreview(IIOHandle object, TextureData *record, int32_t width, int32_t height);

} // namespace q32

#endif
