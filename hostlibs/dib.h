// A top-down 24-bit DIB header, as the stand-ins draw their pixel rows.
#ifndef Q32_HOSTLIBS_DIB_H
#define Q32_HOSTLIBS_DIB_H

#include <windows.h>

inline BITMAPINFO TopDownDib24(LONG width, LONG height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height; // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    return bi;
}

#endif
