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

// Why an image with this header is refused (in state->what), or false.
bool Refused(DecodeState *state, const PngReadOptions &options, png_uint_32 w, png_uint_32 h,
             int type, int depth) {
    const uint64_t pixels = uint64_t(w) * h;
    if (options.purpose == PngPurpose::kIndex && (type != PNG_COLOR_TYPE_GRAY || depth != 8)) {
        state->what = Describe(type, depth) +
                      "; an index image must be 8-bit grey (as 'render --index' writes it)";
        return true;
    }
    if (options.purpose != PngPurpose::kExact && pixels * 3 > kHostImageBytes) {
        state->what = SizeText(w, h) + ": larger than a host image can be (width x height x 3 <= " +
                      std::to_string(kHostImageBytes) + " bytes)";
        return true;
    }
    if (pixels > options.maxPixels) {
        state->what =
            SizeText(w, h) + ": more pixels than this machine's memory holds for a render";
        return true;
    }
    return false;
}

// Transforms to 8 bits per channel; a mask goes to grey (+ alpha).  May
// jump back into Decode: no object with a destructor here.
void SetTransforms(png_structp png, png_infop info, const PngReadOptions &options, int type,
                   int depth) {
    if (options.purpose == PngPurpose::kIndex)
        return;
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (depth == 16 && !(options.keep16 && options.purpose == PngPurpose::kExact))
        png_set_strip_16(png);
    if (options.purpose == PngPurpose::kMask && (type & PNG_COLOR_MASK_COLOR))
        png_set_rgb_to_gray(png, PNG_ERROR_ACTION_NONE, -1, -1);
}

// The rows as libpng delivers them once its transforms are set.
struct Rows {
    png_uint_32 w, h;
    int passes;
    bool interlaced, toGrey; // toGrey: a grey + alpha mask made grey
    size_t stride, decodedStride;
};

// Reads the rows into state->out, sized for them; false after a cancel.
// May jump back into Decode: no object with a destructor here.
bool ReadRows(png_structp png, DecodeState *state, const PngReadOptions &options, const Rows &r) {
    Pixmap &out = *state->out;
    if (!r.interlaced) {
        // Rows go into the final buffer as they come: memory reserved but
        // not touched until a row arrives.
        for (png_uint_32 y = 0; y < r.h; ++y) {
            if (Cancelled(options))
                return false;
            out.pixels.resize(r.stride * (y + 1));
            uint8_t *dst = out.pixels.data() + r.stride * y;
            png_read_row(png, r.toGrey ? state->row.data() : dst, nullptr);
            if (r.toGrey)
                Coverage(state->row.data(), dst, r.w);
        }
        return true;
    }
    // Interlaced passes fill the whole image; a grey + alpha mask is made
    // grey in place afterwards.
    for (int pass = 0; pass < r.passes; ++pass)
        for (png_uint_32 y = 0; y < r.h; ++y) {
            if (Cancelled(options))
                return false;
            png_read_row(png, out.pixels.data() + r.decodedStride * y, nullptr);
        }
    if (r.toGrey) {
        Coverage(out.pixels.data(), out.pixels.data(), size_t(r.w) * r.h);
        out.pixels.resize(r.stride * r.h);
        out.pixels.shrink_to_fit();
    }
    return true;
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
    Rows r{};
    r.w = png_get_image_width(png, info);
    r.h = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    r.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (Refused(state, *options, r.w, r.h, type, depth)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    SetTransforms(png, info, *options, type, depth);
    r.passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int decoded = png_get_channels(png, info);
    r.toGrey = options->purpose == PngPurpose::kMask && decoded == 2;
    const int channels = r.toGrey ? 1 : decoded;
    const int sampleBytes = png_get_bit_depth(png, info) == 16 ? 2 : 1;
    r.stride = size_t(r.w) * size_t(channels) * size_t(sampleBytes);
    r.decodedStride = size_t(r.w) * size_t(decoded) * size_t(sampleBytes);

    Pixmap &out = *state->out;
    out.width = int(r.w);
    out.height = int(r.h);
    out.channels = channels;
    out.depth = 8 * sampleBytes;
    out.pixels.clear();
    if (!Size(out.pixels, r.interlaced ? r.decodedStride * r.h : r.stride * r.h, !r.interlaced) ||
        !Size(state->row, r.toGrey && !r.interlaced ? r.decodedStride : 0, false)) {
        state->what = SizeText(r.w, r.h) + ": too large to hold in memory";
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    if (!ReadRows(png, state, *options, r)) {
        state->status = PngStatus::kCancelled;
        png_destroy_read_struct(&png, &info, nullptr);
        return;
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
