// PNG files of the tool.  Reading goes through libpng with the header checked
// before anything is allocated, and memory that grows with the rows the file
// holds (also for interlaced images); writing is the tool's own encoder: one fixed
// filter, the rows deflated in bands on several threads and joined into one
// zlib stream.  Errors come back as text, never as a crash or a longjmp into
// C++.
#ifndef Q32TEX_PNG_IO_H
#define Q32TEX_PNG_IO_H

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace q32tex {

// Packed rows of 8-bit channels (16-bit with depth 16: two bytes a sample,
// the high byte first, as PNG stores them), top row first, that someone
// else owns.
struct ImageView {
    int width = 0, height = 0;
    int channels = 0; // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
    const uint8_t *pixels = nullptr;
    int depth = 8; // bits a sample: 8 or 16
    size_t RowBytes() const { return size_t(width) * size_t(channels) * size_t(depth / 8); }
};

struct Pixmap {
    int width = 0, height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;
    int depth = 8;
    ImageView View() const { return {width, height, channels, pixels.data(), depth}; }
    size_t RowBytes() const { return View().RowBytes(); }
};

// Largest width or height read or written.
constexpr int kMaxPngSide = 65535;
// The host's image limit: a 24-bit image of width × height holds at most
// this many bytes.
constexpr uint64_t kHostImageBytes = 0x7FFFFFFF;

// ---- reading ---------------------------------------------------------------

enum class PngPurpose {
    kExact, // the channels as stored: grey, grey + alpha, RGB or RGBA, 8 bits
    kMask,  // any PNG, made 8-bit grey; alpha multiplies the grey (coverage)
    kIndex, // 8-bit grey only, anything else refused before decoding
};

enum class PngStatus { kOk, kReadFailed, kBadContent, kCancelled };

struct PngReadOptions {
    PngPurpose purpose = PngPurpose::kExact;
    // Refused before decoding: more pixels than this, or (kMask, kIndex) a
    // size whose 24-bit image would exceed kHostImageBytes.
    uint64_t maxPixels = kHostImageBytes;
    // kExact: 16-bit samples stay 16 bits (Pixmap depth 16), else 8.
    bool keep16 = false;
    // Polled after every row; set: the read stops with kCancelled.  ReadPng
    // also waits for the bytes of a FIFO or a slow device only until it is
    // set.
    const volatile std::sig_atomic_t *cancel = nullptr;
    // Called with the header's size before anything is allocated: a
    // non-empty text refuses the image (kBadContent, the text as err).
    std::function<std::string(uint32_t width, uint32_t height)> refuse;
};

// err names the file and says what is wrong.
PngStatus ReadPng(const std::string &path, Pixmap &out, std::string &err,
                  const PngReadOptions &options = {});
// The same from an open file; name stands for it in messages.
PngStatus DecodePng(std::FILE *file, const std::string &name, Pixmap &out, std::string &err,
                    const PngReadOptions &options = {});

// ---- writing ---------------------------------------------------------------

// kAuto: the one of NONE, SUB and PAETH that compresses a sample of the
// image best, for the whole image.
enum class PngFilter { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4, kAuto = 5 };

// What a mask does to the written pixels: nothing, an alpha channel (0 where
// the mask is 0, else 255), or every channel 0 where the mask is 0.
enum class MaskUse { kNone, kAlpha, kZero };

// Worker threads for WritePng, started ahead of the image (while a render
// runs), so that their start and their memory are ready when the rows are.
// 0 threads: one for each processor the process may run on, at most 8; on
// one processor none (the writer deflates alone).  One WritePng at a time.
class PngThreads {
  public:
    explicit PngThreads(int threads = 0);
    ~PngThreads();
    PngThreads(const PngThreads &) = delete;
    PngThreads &operator=(const PngThreads &) = delete;
    int Count() const;
    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
    friend bool WritePng(const struct ImageView &, const struct PngWriteOptions &,
                         const std::function<bool(const void *, size_t, std::string &)> &,
                         std::string &);
};

// Default level: see docs/performance.md, the tool's own work.
constexpr int kDefaultCompression = 4;

struct PngWriteOptions {
    int level = kDefaultCompression; // zlib level 0 … 9
    PngFilter filter = PngFilter::kAuto;
    // A hint: rows r and r + repeatRows are likely alike (a texture's tile
    // height); alike bands are deflated once.  0: the encoder looks for a
    // period of the rows itself.
    int repeatRows = 0;
    int threads = 0;               // 0: one for each processor; at most 8
    const uint8_t *mask = nullptr; // width × height bytes, with maskUse
    MaskUse maskUse = MaskUse::kNone;
    const volatile std::sig_atomic_t *cancel = nullptr; // polled between bands
    PngThreads *pool = nullptr;           // threads to use instead of new ones (threads ignored)
    std::function<void()> afterFirstBand; // test hook
};

// Receives the file's bytes in order; false stops the write (err from it).
using ByteSink = std::function<bool(const void *data, size_t size, std::string &err)>;

// False with err ("cancelled" after a cancel) when the image cannot be
// written or the sink fails.
bool WritePng(const ImageView &image, const PngWriteOptions &options, const ByteSink &sink,
              std::string &err);

} // namespace q32tex

#endif
