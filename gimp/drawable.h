// The texture as it lands on a GIMP drawable: over the bounding box of the
// selection, through the selection as the mask, alpha kept, grey drawables
// in their own terms.
#ifndef Q32GIMP_DRAWABLE_H
#define Q32GIMP_DRAWABLE_H

#include "library.h"

#include <libgimp/gimp.h>

namespace q32gimp {

// The pipe on which GIMP talks to the plug-in (argv[3] of a plug-in run),
// watched during a render: anything GIMP sends unasked while the plug-in
// renders is its quit request after a cancel, or a hang-up.
void SetWireFd(int fd);

// GIMP's quit_proc.  GIMP's quit can also arrive while the plug-in waits on
// GIMP before the texture is merged (a progress update, a tile transfer);
// libgimp then ends the process there, and this says so as a cancel seen
// between rows does.
void OnGimpQuit();

// The threads a render takes: GIMP's own number of threads.
int RenderThreads();

// Renders the settings into the selection of the drawable as one undo step,
// with a progress bar, the bands on RenderThreads() threads and written to
// the shadow as they come.  A cancel or a failure leaves the drawable
// untouched.  Ok also when the selection misses the drawable (nothing to do).
RenderStatus ApplyTexture(gint32 drawable, const Settings &s);

// The 8-bit format of the drawable's type in its own colour space, as
// previews show it.
const Babl *PreviewFormat(gint32 drawable);

} // namespace q32gimp

#endif
