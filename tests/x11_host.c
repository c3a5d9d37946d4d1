/* A host that includes X11's headers and the global heap's in one unit: they
 * must not clash (X11's Xmd.h, which Xproto.h brings, has a BOOL of its
 * own).  Built as C and as C++ where libx11-dev is installed; the run uses
 * both headers' names. */
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include "q32global.h"

#include <stdio.h>

int main(void) {
    const BOOL x11 = xTrue; /* X11's own BOOL */
    const Bool alsoX11 = True;
    HGLOBAL mem = GlobalAlloc(GHND, 16);
    const unsigned char *bytes = (const unsigned char *)GlobalLock(mem);
    const int ok = sizeof x11 == 1 && x11 == alsoX11 && bytes && bytes[15] == 0 &&
                   GlobalSize(mem) == 16 && GlobalUnlock(mem) == 0 && GlobalFree(mem) == NULL;
    if (!ok)
        fprintf(stderr, "x11_host: the global heap's calls or X11's BOOL went wrong\n");
    return ok ? 0 : 1;
}
