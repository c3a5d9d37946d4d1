/*
 * Chooses PNG or TIFF from a path's extension and writes an image in the chosen format. PNG goes
 * straight to Outputs. For TIFF, the pixels are first copied into a new buffer with the mask
 * applied, then libtiff encodes them row by row into a MemoryFile, which its callbacks receive as
 * their handle. The sink gets the finished bytes in one call, after the TIFF is closed, so a
 * failed encoding passes it nothing.
 */
#include "formats.h"

#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace q32tex {

// The format is set to PNG before any check, so it has a value even when the call fails.
bool FormatOfPath(const std::string &path, ImageFormat &format, std::string &err) {
    format = ImageFormat::kPng;
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.rfind('.');
    // Only the last path component counts: "a.tif/out" has no extension and ".tif" is a bare name,
    // so both give PNG. "out." has an empty extension and is refused.
    if (path == "-" || dot == std::string::npos || dot == 0)
        return true;
    std::string ext = base.substr(dot + 1);
    for (char &c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "png")
        return true;
    if (ext == "tif" || ext == "tiff") {
        format = ImageFormat::kTiff;
        return true;
    }
    err = "'" + path + "': q32tex writes .png, .tif and .tiff files, no other extension";
    return false;
}

namespace {

// A TIFF file in memory: libtiff seeks back to write its directory.
struct MemoryFile {
    std::string data;
    // Offset of the next write; a seek may put it past the end of data.
    toff_t at = 0;
};

tmsize_t ReadNothing(thandle_t, void *, tmsize_t) {
    return 0;
}

// Grows data only when the write ends past it, so going back overwrites in place: with 108 bytes
// held, 4 bytes at offset 4 leave the size at 108. A gap left by a seek fills with zeros.
tmsize_t WriteAt(thandle_t h, void *p, tmsize_t n) {
    auto *f = static_cast<MemoryFile *>(h);
    if (f->at + toff_t(n) > f->data.size())
        f->data.resize(size_t(f->at) + size_t(n));
    std::memcpy(&f->data[size_t(f->at)], p, size_t(n));
    f->at += toff_t(n);
    return n;
}

toff_t SeekTo(thandle_t h, toff_t off, int whence) {
    auto *f = static_cast<MemoryFile *>(h);
    const toff_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? f->data.size() : 0;
    f->at = base + off;
    return f->at;
}

// The MemoryFile belongs to WriteTiff, which still reads it after TIFFClose.
int CloseNothing(thandle_t) {
    return 0;
}

toff_t SizeOf(thandle_t h) {
    return static_cast<MemoryFile *>(h)->data.size();
}

int MapNothing(thandle_t, void **, toff_t *) {
    return 0;
}

void UnmapNothing(thandle_t, void *, toff_t) {}

// libtiff's messages go nowhere: a failure is reported by its result.
void Quiet(const char *, const char *, va_list) {}

// TIFFSetField is variadic, so the casts give each value the type its tag expects. The first
// failure stops the chain.
bool SetFields(TIFF *tif, const Raster &r, int level) {
    const bool colour = r.channels >= 3;
    const uint16_t format = r.isFloat ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT;
    bool ok =
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(r.width)) &&
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(r.height)) &&
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(r.channels)) &&
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(r.bits)) &&
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, format) &&
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK) &&
        TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (r.channels == 2 || r.channels == 4) {
        const uint16_t alpha[1] = {EXTRASAMPLE_UNASSALPHA};
        ok = ok && TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), alpha);
    }
    // The compression comes first because libtiff knows the quality and predictor tags only once
    // the deflate codec is set.
    if (level > 0)
        ok = ok && TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
             TIFFSetField(tif, TIFFTAG_ZIPQUALITY, level) &&
             TIFFSetField(tif, TIFFTAG_PREDICTOR,
                          r.isFloat ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);
    else
        ok = ok && TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    const size_t row = size_t(r.width) * size_t(r.channels) * size_t(r.bits / 8);
    // Strips of about 256 KiB before compression, at least one row each: 1024 RGB pixels of 8 bits
    // make 3072 bytes a row, so 85 rows. WriteTiff's shape check keeps row above zero.
    const uint32_t rows = uint32_t(std::max<size_t>(1, (size_t(256) << 10) / row));
    return ok && TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
}

} // namespace

bool WriteTiff(const Raster &r, int level, const ByteSink &sink, std::string &err) {
    const bool shape =
        r.width >= 1 && r.height >= 1 && r.pixels &&
        (r.isFloat ? r.bits == 32 && r.channels == 1
                   : (r.bits == 8 || r.bits == 16) && r.channels >= 1 && r.channels <= 4);
    if (!shape) {
        err = "cannot write a TIFF of this size or format";
        return false;
    }
    // These handlers are global to libtiff, so they stay in place for the whole process.
    TIFFSetErrorHandler(Quiet);
    TIFFSetWarningHandler(Quiet);
    MemoryFile file;
    // 'w' with big TIFF only where the file needs it.
    const size_t row = size_t(r.width) * size_t(r.channels) * size_t(r.bits / 8);
    // Classic TIFF has 32-bit offsets, so its limit is 4 GiB; the switch comes at 3 GiB of raw
    // pixels, whatever they compress to. 40000 × 40000 RGB at 8 bits is 4.8 GB and takes BigTIFF.
    const bool big = row * size_t(r.height) > (size_t(3) << 30);
    TIFF *tif = TIFFClientOpen("q32tex", big ? "w8" : "w", &file, ReadNothing, WriteAt, SeekTo,
                               CloseNothing, SizeOf, MapNothing, UnmapNothing);
    bool ok = tif && SetFields(tif, r, level);
    // libtiff's predictor works in place: each row goes through a copy.
    std::vector<uint8_t> copy(row);
    for (int y = 0; ok && y < r.height; ++y) {
        std::memcpy(copy.data(), static_cast<const uint8_t *>(r.pixels) + row * size_t(y), row);
        ok = TIFFWriteScanline(tif, copy.data(), uint32_t(y), 0) == 1;
    }
    // TIFFClose returns no result, so a failure to write the directory has to be caught here.
    ok = ok && TIFFWriteDirectory(tif);
    if (tif)
        TIFFClose(tif);
    if (!ok) {
        err = "cannot encode the TIFF image";
        return false;
    }
    return sink(file.data.data(), file.data.size(), err);
}

namespace {

// The view's pixels as a TIFF takes them: 16-bit samples in host order,
// and the mask applied as the PNG would have it (an alpha channel, or the
// pixels outside it zeroed).
std::vector<uint8_t> TiffPixels(const ImageView &v, const PngWriteOptions &png, int &channels) {
    const bool masked = png.mask && png.maskUse != MaskUse::kNone;
    const bool alpha = masked && png.maskUse == MaskUse::kAlpha;
    const size_t sample = size_t(v.depth / 8), in = size_t(v.channels);
    channels = v.channels + (alpha ? 1 : 0);
    const size_t pixels = size_t(v.width) * size_t(v.height);
    std::vector<uint8_t> out(pixels * size_t(channels) * sample);
    for (size_t i = 0; i < pixels; ++i) {
        const bool inside = !masked || png.mask[i] != 0;
        for (size_t c = 0; c < size_t(channels); ++c) {
            uint16_t value = 0;
            // With an alpha channel, pixels outside the mask keep their colour and only alpha
            // becomes 0; otherwise their samples stay 0. The view's 16-bit samples are big-endian:
            // bytes 12 34 become 0x1234.
            if (c < in && (inside || alpha))
                value =
                    sample == 2
                        ? uint16_t(v.pixels[2 * (i * in + c)] << 8 | v.pixels[2 * (i * in + c) + 1])
                        : v.pixels[i * in + c];
            else if (c == in)
                value = inside ? (sample == 2 ? 65535 : 255) : 0;
            if (sample == 2)
                std::memcpy(&out[2 * (i * size_t(channels) + c)], &value, 2);
            else
                out[i * size_t(channels) + c] = uint8_t(value);
        }
    }
    return out;
}

} // namespace

bool WriteImage(Outputs &outputs, const ImageOutput &out, const ImageView &image,
                const PngWriteOptions &png, std::string &err) {
    if (out.format == ImageFormat::kPng)
        return outputs.WritePng(out.slot, image, png, err);
    Raster r;
    r.width = image.width;
    r.height = image.height;
    r.bits = image.depth;
    // TiffPixels also sets r.channels, one more than the image's when the mask becomes alpha. r
    // points into this buffer, so it must outlive the callback.
    const std::vector<uint8_t> pixels = TiffPixels(image, png, r.channels);
    r.pixels = pixels.data();
    return outputs.WriteWith(
        out.slot,
        [&](const ByteSink &sink, std::string &e) { return WriteTiff(r, png.level, sink, e); },
        err);
}

} // namespace q32tex
