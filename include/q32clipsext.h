/*
 * What the q32Clips stand-in offers a host or a test beyond the calls the
 * texture library makes.
 */
#ifndef Q32CLIPSEXT_H
#define Q32CLIPSEXT_H

#include "q32clips.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the window class Q32IIO_CLASS as a global class, so that
 * dialogs of any module can use it.  The host calls it once before opening
 * a dialog with a preview; instance may be 0 (q32Clips' own module).
 * 1 when the class is registered (also when it already was), 0 otherwise. */
Q32CLIPS_API int32_t Q32CALL q32ClipsRegister(void *instance);

/* The image that the control now shows: writes its width and height and,
 * when rgb is given and capacity is large enough, its pixels as packed
 * rows of red, green, blue.  Returns the byte count of the pixels, 0 when
 * the control shows no image. */
Q32CLIPS_API int32_t Q32CALL q32IIOGetShownImage(void *control, int32_t *width, int32_t *height,
                                                 uint8_t *rgb, int32_t capacity);

/* Number of images handed to the object bound to the control (actions 1
 * and 3), or -1 when no object is bound to it. */
Q32CLIPS_API int32_t Q32CALL q32IIOShowCount(void *control);

/* Number of IIO objects alive. */
Q32CLIPS_API int32_t Q32CALL q32IIOLiveCount(void);

#ifdef __cplusplus
}
#endif

#endif
