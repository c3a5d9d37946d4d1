/*
 * Reads grey and 8-bit RGB PNG files into packed 8-bit pixels and writes such pixels back through
 * libpng. readPng and writePng check their input, own the error text and turn results into
 * messages, while decode and encode hold the libpng calls. A libpng error goes through onError,
 * which stores its text in the caller's ErrorSink and jumps back to the setjmp of the running
 * decode or encode. That is why the sink, the strings and the file handle live in the outer
 * functions, beyond the reach of the jump.
 */
#include "png_io.h"

#include <png.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace q32tex {

namespace {

// libpng reports through longjmp; these functions keep only trivially
// destructible state between setjmp and the calls that may jump.
struct ErrorSink {
    char message[256];
};

// libpng requires that an error handler does not return, hence the jump at the end. The text is
// copied first, cut to 255 characters if longer, since the jump carries only the number 1.
void onError(png_structp png, png_const_charp msg) {
    auto *sink = static_cast<ErrorSink *>(png_get_error_ptr(png));
    if (sink)
        std::snprintf(sink->message, sizeof sink->message, "%s", msg ? msg : "PNG error");
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which prints to stderr; a warning alone does not fail a read
// or write.
void onWarning(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(std::FILE *f) const {
        if (f)
            std::fclose(f);
    }
};

// With kReadBad the explanation is in the sink, if libpng gave one; with kReadUnsupported it is in
// the what string.
enum ReadResult { kReadOk, kReadBad, kReadUnsupported };

// Decodes into a buffer sized by the caller-provided sink once the header is
// known.  No C++ object with a destructor lives across the setjmp.
ReadResult decode(std::FILE *file, ErrorSink *sink, Pixmap *out, std::string *what) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, sink, onError, onWarning);
    if (!png)
        return kReadBad;
    png_infop info = png_create_info_struct(png);
    // Set after setjmp, so volatile to survive the jump back.
    png_bytep *volatile rows = nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return kReadBad;
    }
    // Errors from the libpng calls below return here with 1. If that happens before the row table
    // exists, rows is still null and free does nothing.
    if (setjmp(png_jmpbuf(png))) {
        std::free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return kReadBad;
    }
    // Must precede png_read_info: a larger header then fails there, before memory for the pixels
    // is requested.
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    png_init_io(png, file);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    int channels = 0;
    // Grey of 1, 2 or 4 bits is widened to 8, so one sample is one byte: a row of 10 pixels at 4
    // bits takes 5 bytes in the file and 10 here.
    if (type == PNG_COLOR_TYPE_GRAY && depth <= 8) {
        channels = 1;
        if (depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
    } else if (type == PNG_COLOR_TYPE_RGB && depth == 8) {
        channels = 3;
    } else {
        *what = type == PNG_COLOR_TYPE_PALETTE ? "a palette image"
                : (type & PNG_COLOR_MASK_ALPHA) ? "an image with alpha"
                                                : "a 16-bit image";
        png_destroy_read_struct(&png, &info, nullptr);
        return kReadUnsupported;
    }
    png_set_interlace_handling(png);
    // Puts the expansion into effect, so the rows libpng delivers have the w × channels bytes that
    // the buffer is sized for.
    png_read_update_info(png, info);
    // Size is bounded by the user limits: at most 65535² · 3 bytes.
    out->width = int(w);
    out->height = int(h);
    out->channels = channels;
    // Caught here because an exception leaving the function would skip the release of the libpng
    // structures.
    try {
        out->pixels.resize(size_t(w) * h * size_t(channels));
    } catch (const std::bad_alloc &) {
        png_destroy_read_struct(&png, &info, nullptr);
        *what = "too large to hold in memory";
        return kReadUnsupported;
    }
    // Plain malloc, as a longjmp would bypass a vector's destructor. Asking for at least one entry
    // keeps a null result meaning failure only.
    rows = static_cast<png_bytep *>(std::malloc(sizeof(png_bytep) * (h ? h : 1)));
    if (!rows) {
        png_destroy_read_struct(&png, &info, nullptr);
        return kReadBad;
    }
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = out->pixels.data() + size_t(y) * w * size_t(channels);
    png_read_image(png, rows);
    // Reads on to the end of the file's chunks, so damage that libpng reports as an error after
    // the last row still rejects the image.
    png_read_end(png, nullptr);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return kReadOk;
}

bool encode(std::FILE *file, const Pixmap *image, ErrorSink *sink,
            const volatile std::sig_atomic_t *cancel, bool *cancelled) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, onError, onWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // The depth is fixed at 8, and writePng has already limited channels to 1 or 3, so anything
    // but 1 means RGB here.
    png_set_IHDR(png, info, png_uint_32(image->width), png_uint_32(image->height), 8,
                 image->channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = size_t(image->width) * size_t(image->channels);
    for (int y = 0; y < image->height; ++y) {
        // Polled before each row. Stopping leaves a partial PNG in the file, which the caller has
        // to deal with; the flag lets writePng tell this from a libpng failure.
        if (cancel && *cancel) {
            *cancelled = true;
            png_destroy_write_struct(&png, &info);
            return false;
        }
        png_write_row(png, image->pixels.data() + size_t(y) * stride);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool readPng(const std::string &path, Pixmap &out, std::string &err) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        err = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    unsigned char sig[8];
    if (std::fread(sig, 1, 8, file.get()) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
        err = "'" + path + "' is not a PNG file";
        return false;
    }
    // The 8 signature bytes were consumed by the check above, and libpng expects to read them
    // itself.
    std::rewind(file.get());
    ErrorSink sink{};
    std::string what;
    // Decoding goes into a local image, so out keeps its old contents on failure.
    Pixmap img;
    switch (decode(file.get(), &sink, &img, &what)) {
    case kReadOk:
        out = std::move(img);
        return true;
    case kReadUnsupported:
        err = "'" + path + "' is " + what + "; only grey or 8-bit RGB PNGs are read";
        return false;
    default:
        err = "cannot read '" + path + "': " + (sink.message[0] ? sink.message : "bad PNG");
        return false;
    }
}

bool writePng(std::FILE *file, const Pixmap &image, std::string &err,
              const volatile std::sig_atomic_t *cancel) {
    // encode reads height × stride bytes without further checks, so the buffer must match exactly:
    // a 4 × 2 RGB image needs 24 bytes. The sides are tested for being positive before the product
    // is formed.
    if ((image.channels != 1 && image.channels != 3) || image.width < 1 || image.height < 1 ||
        image.width > kMaxPngSide || image.height > kMaxPngSide ||
        image.pixels.size() != size_t(image.width) * image.height * size_t(image.channels)) {
        err = "cannot write a PNG of this size or format";
        return false;
    }
    ErrorSink sink{};
    bool cancelled = false;
    if (!encode(file, &image, &sink, cancel, &cancelled)) {
        err = cancelled ? "cancelled" : (sink.message[0] ? sink.message : "PNG write failed");
        return false;
    }
    // Output may still sit in the stdio buffer, so a full disk can show up only at this flush. The
    // file stays open for the caller.
    if (std::fflush(file) != 0 || std::ferror(file)) {
        err = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace q32tex
