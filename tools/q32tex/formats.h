// Image files by the extension of their name: PNG (the tool's own encoder)
// or TIFF (libtiff), 8 or 16 bits a sample, or 32-bit float grey for
// heights.  '-' (standard output) and names without an extension are PNG;
// any other extension is refused before anything is rendered.
#ifndef Q32TEX_FORMATS_H
#define Q32TEX_FORMATS_H

#include "outputs.h"
#include "png_io.h"

#include <string>

namespace q32tex {

enum class ImageFormat { kPng, kTiff };

// The format of an output path; false with err for an extension that is
// neither .png nor .tif / .tiff (any case).
bool FormatOfPath(const std::string &path, ImageFormat &format, std::string &err);

// Pixels for a TIFF file: packed rows of channels samples (1 grey, 2 grey
// + alpha, 3 RGB, 4 RGBA), each 8 or 16 bits in host byte order, or
// 32-bit floats (one channel).
struct Raster {
    int width = 0, height = 0, channels = 0;
    int bits = 8;
    bool isFloat = false;
    const void *pixels = nullptr;
};

// A TIFF file into the sink: deflate at level (0: uncompressed) with the
// horizontal predictor (the floating-point one for floats).
bool WriteTiff(const Raster &raster, int level, const ByteSink &sink, std::string &err);

// One image output of a command and its format.
struct ImageOutput {
    int slot = -1;
    ImageFormat format = ImageFormat::kPng;
};

// Writes an 8- or 16-bit image (a PNG view: 16-bit samples high byte first)
// in the output's format; a mask in png is applied to TIFF files alike.
bool WriteImage(Outputs &outputs, const ImageOutput &out, const ImageView &image,
                const PngWriteOptions &png, std::string &err);

} // namespace q32tex

#endif
