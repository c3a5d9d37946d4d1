#include "png_io.h"

#include <png.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace q32tex {

namespace {

// libpng reports through longjmp.  Everything the decoder changes after
// setjmp lives in this state, outside the frame that calls setjmp.
struct DecodeState {
    char message[256] = {};
    std::vector<uint8_t> row; // one decoded row before it is made grey
    Pixmap *out = nullptr;
    std::string what; // why the content is refused
    PngStatus status = PngStatus::kBadContent;
};

void OnError(png_structp png, png_const_charp msg) {
    auto *state = static_cast<DecodeState *>(png_get_error_ptr(png));
    if (state)
        std::snprintf(state->message, sizeof state->message, "%s", msg ? msg : "PNG error");
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(std::FILE *f) const {
        if (f)
            std::fclose(f);
    }
};

std::string Describe(int type, int depth) {
    const std::string bits = std::to_string(depth) + "-bit ";
    switch (type) {
    case PNG_COLOR_TYPE_GRAY: return "a " + bits + "grey image";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "a " + bits + "grey image with alpha";
    case PNG_COLOR_TYPE_PALETTE: return "a palette image";
    case PNG_COLOR_TYPE_RGB: return "an " + bits + "RGB image";
    case PNG_COLOR_TYPE_RGB_ALPHA: return "an " + bits + "RGBA image";
    default: return "an image of colour type " + std::to_string(type);
    }
}

// Grey times alpha, rounded: a transparent pixel is outside the mask.
void Coverage(const uint8_t *ga, uint8_t *grey, size_t n) {
    for (size_t i = 0; i < n; ++i)
        grey[i] = uint8_t((unsigned(ga[2 * i]) * ga[2 * i + 1] + 127) / 255);
}

bool Cancelled(const PngReadOptions &o) {
    return o.cancel && *o.cancel;
}

std::string SizeText(png_uint_32 w, png_uint_32 h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

// Sizes a buffer; false instead of std::bad_alloc, which must not leave the
// decoder with its libpng state alive.
bool Size(std::vector<uint8_t> &v, size_t n, bool reserveOnly) {
    try {
        if (reserveOnly)
            v.reserve(n);
        else
            v.resize(n);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// Decodes into state->out.  No C++ object with a destructor is created
// between setjmp and the calls that may jump.
void Decode(std::FILE *file, DecodeState *state, const PngReadOptions *options) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, OnError, OnWarning);
    if (!png) {
        state->what = "cannot start the PNG decoder";
        state->status = PngStatus::kReadFailed;
        return;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        state->status = PngStatus::kReadFailed;
        return;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        state->status = PngStatus::kBadContent;
        return;
    }
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    png_set_chunk_malloc_max(png, png_alloc_size_t(8) << 20);
    png_init_io(png, file);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const uint64_t pixels = uint64_t(w) * h;

    if (options->purpose == PngPurpose::kIndex && (type != PNG_COLOR_TYPE_GRAY || depth != 8)) {
        state->what = Describe(type, depth) +
                      "; an index image must be 8-bit grey (as 'render --index' writes it)";
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    if (options->purpose != PngPurpose::kExact && pixels * 3 > kHostImageBytes) {
        state->what = SizeText(w, h) + ": larger than a host image can be (width x height x 3 <= " +
                      std::to_string(kHostImageBytes) + " bytes)";
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    if (pixels > options->maxPixels) {
        state->what =
            SizeText(w, h) + ": more pixels than this machine's memory holds for a render";
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }

    // Transforms to 8 bits per channel; a mask goes to grey (+ alpha).
    if (options->purpose != PngPurpose::kIndex) {
        if (type == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        if (type == PNG_COLOR_TYPE_GRAY && depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png);
        if (depth == 16)
            png_set_strip_16(png);
        if (options->purpose == PngPurpose::kMask && (type & PNG_COLOR_MASK_COLOR))
            png_set_rgb_to_gray(png, PNG_ERROR_ACTION_NONE, -1, -1);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int decoded = png_get_channels(png, info);
    const bool toGrey = options->purpose == PngPurpose::kMask && decoded == 2;
    const int channels = toGrey ? 1 : decoded;
    const size_t stride = size_t(w) * size_t(channels);
    const size_t decodedStride = size_t(w) * size_t(decoded);

    Pixmap &out = *state->out;
    out.width = int(w);
    out.height = int(h);
    out.channels = channels;
    out.pixels.clear();
    if (!Size(out.pixels, interlaced ? decodedStride * h : stride * h, !interlaced) ||
        !Size(state->row, toGrey && !interlaced ? decodedStride : 0, false)) {
        state->what = SizeText(w, h) + ": too large to hold in memory";
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    if (!interlaced) {
        // Rows go into the final buffer as they come: memory reserved but
        // not touched until a row arrives.
        for (png_uint_32 y = 0; y < h; ++y) {
            if (Cancelled(*options)) {
                state->status = PngStatus::kCancelled;
                png_destroy_read_struct(&png, &info, nullptr);
                return;
            }
            out.pixels.resize(stride * (y + 1));
            uint8_t *dst = out.pixels.data() + stride * y;
            png_read_row(png, toGrey ? state->row.data() : dst, nullptr);
            if (toGrey)
                Coverage(state->row.data(), dst, w);
        }
    } else {
        // Interlaced passes fill the whole image; a grey + alpha mask is
        // made grey in place afterwards.
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < h; ++y) {
                if (Cancelled(*options)) {
                    state->status = PngStatus::kCancelled;
                    png_destroy_read_struct(&png, &info, nullptr);
                    return;
                }
                png_read_row(png, out.pixels.data() + decodedStride * y, nullptr);
            }
        if (toGrey) {
            Coverage(out.pixels.data(), out.pixels.data(), size_t(w) * h);
            out.pixels.resize(stride * h);
            out.pixels.shrink_to_fit();
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    state->status = PngStatus::kOk;
}

} // namespace

PngStatus DecodePng(std::FILE *file, const std::string &name, Pixmap &out, std::string &err,
                    const PngReadOptions &options) {
    unsigned char sig[8];
    if (std::fread(sig, 1, 8, file) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
        if (std::ferror(file)) {
            err = "cannot read '" + name + "': " + std::strerror(errno);
            return PngStatus::kReadFailed;
        }
        err = "'" + name + "' is not a PNG file";
        return PngStatus::kBadContent;
    }
    std::rewind(file);
    auto state = std::make_unique<DecodeState>();
    Pixmap image;
    state->out = &image;
    Decode(file, state.get(), &options);
    switch (state->status) {
    case PngStatus::kOk: out = std::move(image); return PngStatus::kOk;
    case PngStatus::kCancelled: err = "cancelled"; return PngStatus::kCancelled;
    default:
        if (std::ferror(file)) {
            err = "cannot read '" + name + "': " + std::strerror(errno);
            return PngStatus::kReadFailed;
        }
        if (!state->what.empty())
            err = "'" + name + "' is " + state->what;
        else
            err = "cannot read '" + name +
                  "': " + (state->message[0] ? state->message : "not a valid PNG");
        return state->status;
    }
}

PngStatus ReadPng(const std::string &path, Pixmap &out, std::string &err,
                  const PngReadOptions &options) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rbe"));
    if (!file) {
        err = "cannot open '" + path + "': " + std::strerror(errno);
        return PngStatus::kReadFailed;
    }
    return DecodePng(file.get(), path, out, err, options);
}

} // namespace q32tex
