/*
 * The host's image I/O control (q32Clips, Windows only) as the options
 * dialog drives it: a window class Q32IIO_CLASS that shows images, and IIO
 * objects that hold image items and are bound to such a window.
 */
#ifndef Q32CLIPS_H
#define Q32CLIPS_H

#include "q32host.h"

#if defined(Q32CLIPS_BUILD)
#define Q32CLIPS_API __declspec(dllexport)
#else
#define Q32CLIPS_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Window class of the control that shows an IIO object's item 0. */
#define Q32IIO_CLASS_NAME "Q32IIO_CLASS"

/* Handle of an IIO object; 0 names none. */
typedef uint32_t IIOHandle;

/* Settings of an object, read with action 2 and written with action 1. */
typedef struct IIOSettings {
    int32_t word[21];
} IIOSettings;

/* Record of one image item. */
typedef struct IIOItem {
    char text[260];     /* words 0 … 64: a caption, 0-terminated */
    int32_t kind;       /* word 65 */
    BufferHandle image; /* word 66: the image the item shows, or 0 */
    int32_t word67;
    int32_t word68;
    int32_t word69;
    int32_t word70;
} IIOItem;

enum {
    Q32IIO_SET_SETTINGS = 1, /* q32IIOAction: take the settings record */
    Q32IIO_GET_SETTINGS = 2, /* q32IIOAction: fill the settings record */
    Q32IIO_BIND_WINDOW = 12, /* q32IIOAction: show the object in a control window */
    Q32II_ADD = 1,           /* q32IIAction: add an item */
    Q32II_SET = 3,           /* q32IIAction: replace an item's record and show its image */
    Q32II_GET = 4            /* q32IIAction: read an item's record */
};

/* Writes the width and height in pixels of the area in which the control
 * shows an image.  0 (nothing written) for a window that is not a
 * Q32IIO_CLASS control or a null address. */
Q32CLIPS_API int32_t Q32CALL q32IIOGetWH(void *control, int32_t a, int32_t b, int32_t c,
                                         int32_t *width, int32_t *height, int32_t flags);
/* A new object, or 0 on failure. */
Q32CLIPS_API IIOHandle Q32CALL q32CreateIIO(int32_t flags);
/* Action 1 (settings in), 2 (settings out), 12 (bind to the control window
 * given as data; param 1).  0 on failure, 1 on success. */
Q32CLIPS_API int32_t Q32CALL q32IIOAction(IIOHandle object, int32_t action, int32_t param,
                                          void *data);
/* Action 1 (add item), 3 (replace item's record, copy and show its image),
 * 4 (read item's record).  Actions 1 and 4 give the item number or -1;
 * action 3 gives 1, or -1 for an unknown object or item.  The image of
 * word 66 is copied during the call; a handle naming no image shows
 * nothing.  The image an item is added with (action 1) belongs to the
 * object from then on: q32DestroyIIO releases it.  The image of action 3
 * stays the caller's. */
Q32CLIPS_API int32_t Q32CALL q32IIAction(IIOHandle object, int32_t action, int32_t item,
                                         IIOItem *record);
/* Destroys an object, and releases the images its items were added with;
 * its control then shows nothing.  0 for an unknown handle. */
Q32CLIPS_API int32_t Q32CALL q32DestroyIIO(IIOHandle object);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) && UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(IIOSettings) == 84, "IIOSettings is 84 bytes");
static_assert(sizeof(IIOItem) == 284, "IIOItem is 284 bytes");
#endif

#endif
