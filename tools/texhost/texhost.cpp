// Demo host: opens the texture options dialog on a record and, when the
// user confirms, writes the rendered texture to a BMP file.
//
//   texhost [out=FILE.bmp] [width=N] [height=N] [field=value ...]
//
// Fields are the record's parameter names (xSize=20 hue=120 noiseType=2 …).
// Exit status: 0 written, 1 cancelled, 2 error.
#include "q32clipsext.h"
#include "q32host.h"
#include "q32params.h"
#include "q32txtur.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes a three-channel image as a 24-bit BMP; an image with another channel count or an empty
// side is refused before the file is created.
bool WriteBmp(const char *path, BufferHandle image) {
    int32_t w = 0, h = 0, u = 0;
    if (!buf32GetWHU(image, &w, &h, &u) || u != 3 || w <= 0 || h <= 0)
        return false;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    buf32GetMem(image, 0, 0, w, h, rgb.data());
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
    // gives 16.
    const uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u;
    const uint32_t bytes = stride * uint32_t(h);
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + bytes;
    ih.biSize = sizeof ih;
    ih.biWidth = w;
    ih.biHeight = h; // bottom-up
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    ih.biSizeImage = bytes;
    FILE *f = std::fopen(path, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&ih, sizeof ih, 1, f) == 1;
    // One buffer serves every row. Its padding bytes are zero from the start and the pixel loop
    // does not touch them.
    std::vector<uint8_t> row(stride, 0);
    // A positive biHeight means the bottom row comes first in the file, so the image is walked
    // from its last row up.
    for (int32_t y = h - 1; ok && y >= 0; --y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t *p = &rgb[(size_t(y) * w + x) * 3];
            // BMP stores blue, green, red, the reverse of the order in the buffer.
            row[3 * x] = p[2];
            row[3 * x + 1] = p[1];
            row[3 * x + 2] = p[0];
        }
        ok = std::fwrite(row.data(), 1, stride, f) == stride;
    }
    // fclose stands first so that the file is closed after a failed write too, and its own result
    // counts because it flushes the last bytes.
    return std::fclose(f) == 0 && ok;
}

// Looks the name up in the parameter table, exactly as spelled, and stores through the member
// pointer; false leaves the record unchanged.
bool SetField(TextureData *td, const std::string &name, long value) {
    for (const q32::ParamInfo &p : q32::kParams)
        if (name == p.name) {
            td->*p.field = int32_t(value);
            return true;
        }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    std::string out = "texture.bmp";
    int32_t width = 256, height = 256;
    TextureData *td = nullptr;
    if (!q32TextureDataAlloc(&td, 0, 1)) {
        std::fprintf(stderr, "texhost: no memory for the record\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const char *eq = std::strchr(argv[i], '=');
        if (!eq) {
            std::fprintf(stderr, "texhost: expected field=value, got \"%s\"\n", argv[i]);
            return 2;
        }
        // Splits at the first equals sign, so a path given to out may contain more of them.
        const std::string name(argv[i], size_t(eq - argv[i]));
        if (name == "out") {
            out = eq + 1;
            continue;
        }
        char *end = nullptr;
        const long value = std::strtol(eq + 1, &end, 10);
        // For empty text strtol also stops at the terminating zero, so that case needs its own
        // test; in 12x it stops at the x.
        if (!*(eq + 1) || *end) {
            std::fprintf(stderr, "texhost: \"%s\" is not a number\n", eq + 1);
            return 2;
        }
        if (name == "width")
            width = int32_t(value);
        else if (name == "height")
            height = int32_t(value);
        else if (!SetField(td, name, value)) {
            std::fprintf(stderr, "texhost: unknown field \"%s\"\n", name.c_str());
            return 2;
        }
    }

    // What a host does before it opens the dialog.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
    // The control classes must exist before a dialog that uses them is created, or its creation
    // fails; the same holds for the preview control registered next.
    InitCommonControlsEx(&icc);
    if (!q32ClipsRegister(GetModuleHandleA(nullptr))) {
        std::fprintf(stderr, "texhost: cannot register the preview control\n");
        return 2;
    }

    BufferHandle image = 0;
    GenerateRequest req = {};
    req.mode = Q32_MODE_DIALOG_RENDER;
    req.data = td;
    req.width = width;
    req.height = height;
    req.dest = &image;
    const int32_t ok = q32GenerateTexture(req);
    // Stays 1 unless the call below reports success, which turns it into 0 or 2 by the outcome of
    // WriteBmp.
    int status = 1;
    if (ok) {
        status = WriteBmp(out.c_str(), image) ? 0 : 2;
        // The failure format uses just the path; printf ignores the arguments left over.
        std::printf(status == 0 ? "texhost: wrote %s (%dx%d)\n" : "texhost: cannot write %s\n",
                    out.c_str(), int(width), int(height));
        // The image belongs to this program once the call succeeds, so it is freed whether or not
        // the file could be written.
        buf32Free(image);
    } else {
        std::printf("texhost: cancelled\n");
    }
    // Freed last, since the request points to the record while the dialog runs.
    q32TextureDataFree(td);
    return status;
}
