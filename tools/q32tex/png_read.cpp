#include "png_io.h"

#include "inputs.h"
#include "quoted.h"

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
    // The first six passes of an interlaced image, each a small image.
    std::vector<uint8_t> passes[6];
    Pixmap *out = nullptr;
    std::string what;    // why the content is refused
    std::string refusal; // the whole message of a refusal by PngReadOptions::refuse
    PngStatus status = PngStatus::kBadContent;
    // The bytes come from one of these.
    std::FILE *file = nullptr;
    InputFile *input = nullptr;
    const PngReadOptions *options = nullptr;
    int readError = 0; // errno of a read that failed
    bool cancelled = false;
};

void OnError(png_structp png, png_const_charp msg) {
    auto *state = static_cast<DecodeState *>(png_get_error_ptr(png));
    if (state)
        std::snprintf(state->message, sizeof state->message, "%s", msg ? msg : "PNG error");
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

bool Cancelled(const PngReadOptions &o) {
    return o.cancel && *o.cancel;
}

// Up to n bytes from the state's file or input; 0 at the end, or after a
// failure or a cancel (noted in the state).
size_t ReadSome(DecodeState *state, void *data, size_t n) {
    if (state->input) {
        size_t got = 0;
        const InputStatus s = state->input->Read(data, n, got);
        state->cancelled = s == InputStatus::kCancelled;
        if (s == InputStatus::kFailed)
            state->readError = state->input->Error();
        return s == InputStatus::kOk ? got : 0;
    }
    const size_t got = std::fread(data, 1, n, state->file);
    if (got == 0 && std::ferror(state->file))
        state->readError = errno ? errno : EIO;
    state->cancelled = got == 0 && Cancelled(*state->options);
    return got;
}

// libpng's reads.  Jumps back into Decode: no object with a destructor here.
void ReadData(png_structp png, png_bytep data, size_t n) {
    auto *state = static_cast<DecodeState *>(png_get_io_ptr(png));
    for (size_t at = 0; at < n;) {
        const size_t got = ReadSome(state, data + at, n - at);
        if (got == 0)
            png_error(png, state->cancelled ? "cancelled" : "unexpected end of the file");
        at += got;
    }
}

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
    if (options.refuse)
        state->refusal = options.refuse(w, h);
    return !state->refusal.empty();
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
    bool interlaced, toGrey; // toGrey: a grey + alpha mask made grey
    int channels;            // kept, as out has them
    size_t pixelBytes;       // of a kept pixel: 2 a sample at 16 bits
    size_t stride, decodedStride;
};

enum class RowsRead { kOk, kCancelled, kNoMemory };

// One row from libpng into dst, its first count pixels, made grey when
// asked.  libpng writes a whole row of the image: a shorter one (a pass of
// an interlaced image) goes through state->row.  May jump back into Decode.
void ReadRow(png_structp png, DecodeState *state, const Rows &r, uint8_t *dst, size_t count) {
    const bool whole = count == r.w && !r.toGrey;
    png_read_row(png, whole ? dst : state->row.data(), nullptr);
    if (r.toGrey)
        Coverage(state->row.data(), dst, count);
    else if (!whole)
        std::memcpy(dst, state->row.data(), count * r.pixelBytes);
}

// The even rows of an interlaced image come from its first six passes:
// scatters row y of them into dst.
void ScatterPasses(const DecodeState *state, const Rows &r, png_uint_32 y, uint8_t *dst) {
    const size_t px = r.pixelBytes;
    for (int p = 0; p < 6; ++p) {
        const png_uint_32 start = PNG_PASS_START_ROW(p), step = PNG_PASS_ROW_OFFSET(p);
        const size_t cols = PNG_PASS_COLS(r.w, p);
        if (y < start || (y - start) % step != 0 || cols == 0)
            continue;
        const uint8_t *src = state->passes[p].data() + (y - start) / step * cols * px;
        const size_t x0 = PNG_PASS_START_COL(p), dx = PNG_PASS_COL_OFFSET(p);
        for (size_t i = 0; i < cols; ++i)
            std::memcpy(dst + (x0 + i * dx) * px, src + i * px, px);
    }
}

// Reads the rows into state->out; memory grows with the rows the file
// holds, not with its header.  May jump back into Decode: no object with a
// destructor here.
RowsRead ReadRows(png_structp png, DecodeState *state, const PngReadOptions &options,
                  const Rows &r) {
    Pixmap &out = *state->out;
    if (r.interlaced) {
        // Passes 1 … 6 (the even rows) as the small images they are, grown
        // row by row.
        for (int p = 0; p < 6; ++p) {
            const size_t bytes = size_t(PNG_PASS_COLS(r.w, p)) * r.pixelBytes;
            const png_uint_32 rows = bytes ? PNG_PASS_ROWS(r.h, p) : 0;
            for (png_uint_32 k = 0; k < rows; ++k) {
                if (Cancelled(options))
                    return RowsRead::kCancelled;
                if (!Size(state->passes[p], bytes * (k + 1), false))
                    return RowsRead::kNoMemory;
                ReadRow(png, state, r, state->passes[p].data() + bytes * k, PNG_PASS_COLS(r.w, p));
            }
        }
    }
    // Rows go into the final buffer as they come, the odd rows of an
    // interlaced image straight from its last pass: memory reserved but not
    // touched until a row arrives.
    if (!Size(out.pixels, r.stride * r.h, true))
        return RowsRead::kNoMemory;
    for (png_uint_32 y = 0; y < r.h; ++y) {
        if (Cancelled(options))
            return RowsRead::kCancelled;
        out.pixels.resize(r.stride * (y + 1));
        uint8_t *dst = out.pixels.data() + r.stride * y;
        if (r.interlaced && y % 2 == 0)
            ScatterPasses(state, r, y, dst);
        else
            ReadRow(png, state, r, dst, r.w);
    }
    for (std::vector<uint8_t> &pass : state->passes)
        std::vector<uint8_t>().swap(pass);
    return RowsRead::kOk;
}

// Decodes into state->out.  No C++ object with a destructor is created
// between setjmp and the calls that may jump.
void Decode(DecodeState *state, const PngReadOptions *options) {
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
        state->status = state->cancelled ? PngStatus::kCancelled : PngStatus::kBadContent;
        return;
    }
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    png_set_chunk_malloc_max(png, png_alloc_size_t(8) << 20);
    png_set_read_fn(png, state, ReadData);
    png_set_sig_bytes(png, 8); // read by DecodeFrom
    png_read_info(png, info);
    Rows r{};
    r.w = png_get_image_width(png, info);
    r.h = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    // The passes of an interlaced image are read one by one (ReadRows).
    r.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (Refused(state, *options, r.w, r.h, type, depth)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    SetTransforms(png, info, *options, type, depth);
    png_read_update_info(png, info);
    const int decoded = png_get_channels(png, info);
    r.toGrey = options->purpose == PngPurpose::kMask && decoded == 2;
    r.channels = r.toGrey ? 1 : decoded;
    const int sampleBytes = png_get_bit_depth(png, info) == 16 ? 2 : 1;
    r.pixelBytes = size_t(r.channels) * size_t(sampleBytes);
    r.stride = size_t(r.w) * r.pixelBytes;
    r.decodedStride = size_t(r.w) * size_t(decoded) * size_t(sampleBytes);

    Pixmap &out = *state->out;
    out.width = int(r.w);
    out.height = int(r.h);
    out.channels = r.channels;
    out.depth = 8 * sampleBytes;
    out.pixels.clear();
    RowsRead read = Size(state->row, r.toGrey || r.interlaced ? r.decodedStride : 0, false)
                        ? ReadRows(png, state, *options, r)
                        : RowsRead::kNoMemory;
    if (read == RowsRead::kOk)
        png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    state->status = read == RowsRead::kOk          ? PngStatus::kOk
                    : read == RowsRead::kCancelled ? PngStatus::kCancelled
                                                   : PngStatus::kBadContent;
    if (read == RowsRead::kNoMemory)
        state->what = SizeText(r.w, r.h) + ": too large to hold in memory";
}

// The signature, then the image; name stands for the file in messages.
PngStatus DecodeFrom(DecodeState &state, const std::string &name, Pixmap &out, std::string &err,
                     const PngReadOptions &options) {
    state.options = &options;
    unsigned char sig[8];
    size_t got = 0;
    for (size_t n; got < 8 && (n = ReadSome(&state, sig + got, 8 - got)) > 0;)
        got += n;
    if (state.cancelled) {
        err = "cancelled";
        return PngStatus::kCancelled;
    }
    if (!state.readError && (got != 8 || png_sig_cmp(sig, 0, 8) != 0)) {
        err = Quoted(name) + " is not a PNG file";
        return PngStatus::kBadContent;
    }
    Pixmap image;
    state.out = &image;
    if (!state.readError)
        Decode(&state, &options);
    if (state.readError) {
        err = "cannot read " + Quoted(name) + ": " + std::strerror(state.readError);
        return PngStatus::kReadFailed;
    }
    switch (state.status) {
    case PngStatus::kOk: out = std::move(image); return PngStatus::kOk;
    case PngStatus::kCancelled: err = "cancelled"; return PngStatus::kCancelled;
    default:
        if (!state.refusal.empty())
            err = state.refusal;
        else if (!state.what.empty())
            err = Quoted(name) + " is " + state.what;
        else
            err = "cannot read " + Quoted(name) + ": " +
                  (state.message[0] ? state.message : "not a valid PNG");
        return state.status;
    }
}

} // namespace

PngStatus DecodePng(std::FILE *file, const std::string &name, Pixmap &out, std::string &err,
                    const PngReadOptions &options) {
    auto state = std::make_unique<DecodeState>();
    state->file = file;
    return DecodeFrom(*state, name, out, err, options);
}

PngStatus ReadPng(const std::string &path, Pixmap &out, std::string &err,
                  const PngReadOptions &options) {
    InputFile input(options.cancel);
    switch (input.Open(path)) {
    case InputStatus::kOk: break;
    case InputStatus::kCancelled: err = "cancelled"; return PngStatus::kCancelled;
    default: err = input.ErrorText(); return PngStatus::kReadFailed;
    }
    auto state = std::make_unique<DecodeState>();
    state->input = &input;
    return DecodeFrom(*state, path, out, err, options);
}

} // namespace q32tex
