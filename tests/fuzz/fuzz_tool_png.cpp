// q32tex's PNG reader for masks, index images and exact reads: any bytes are
// read or refused, within the pixel limit, and what is read has the size and
// channels it claims.  The pixel limit lets through headers whose whole
// image is far larger than what an input of max_len bytes can hold, and the
// memory of each read is held to what its rows can need: a reader whose
// memory follows the header instead of the rows (the interlaced bombs of the
// corpus) fails at once.
#include "fuzz_support.h"
#include "png_io.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Peak resident memory of the process in KiB since the last ResetPeak
// (VmHWM), or 0 when /proc does not tell.
long PeakKiB() {
    std::FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
    return kib;
}

void ResetPeak() {
    if (std::FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The pixels an IHDR right after the signature declares, 0 without one.
uint64_t DeclaredPixels(const uint8_t *png, size_t size) {
    if (size < 24 || std::memcmp(png + 12, "IHDR", 4) != 0)
        return 0;
    auto word = [png](size_t at) {
        return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 |
               png[at + 3];
    };
    return uint64_t(word(16)) * word(20);
}

// Headers of more pixels than this have their reads' memory measured
// (resetting the peak costs a walk of the process's pages).
constexpr uint64_t kMeasuredPixels = uint64_t(1) << 22;

// What one read may add: the rows of an input of max_len bytes (16 KiB
// inflate to well under 32 MiB), and the sanitizer's marks of a reservation
// of the largest image (2^28 RGBA pixels, 1 GiB: 128 MiB of shadow).
constexpr long kMaxGrowthKiB = 192 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    q32tex::PngReadOptions options;
    options.purpose = q32tex::PngPurpose(data[0] % 3);
    // The tool's host limit holds; 2^28 pixels (16384 x 16384) are 256 MiB
    // of grey, 1 GiB of RGBA.
    options.maxPixels = uint64_t(1) << 28;
    std::FILE *file = fmemopen(const_cast<uint8_t *>(data + 1), size - 1, "rb");
    if (!file)
        return 0;
    q32tex::Pixmap image;
    std::string err;
    const bool measured = DeclaredPixels(data + 1, size - 1) > kMeasuredPixels;
    if (measured)
        ResetPeak();
    const long before = measured ? PeakKiB() : 0;
    const q32tex::PngStatus status = q32tex::DecodePng(file, "fuzz", image, err, options);
    std::fclose(file);
    if (measured)
        FUZZ_CHECK(PeakKiB() - before < kMaxGrowthKiB);
    if (status != q32tex::PngStatus::kOk) {
        FUZZ_CHECK(!err.empty());
        return 0;
    }
    const uint64_t pixels = uint64_t(image.width) * uint64_t(image.height);
    FUZZ_CHECK(pixels <= options.maxPixels);
    FUZZ_CHECK(image.pixels.size() == pixels * uint64_t(image.channels));
    if (options.purpose != q32tex::PngPurpose::kExact)
        FUZZ_CHECK(image.channels == 1);
    FUZZ_CHECK(image.channels >= 1 && image.channels <= 4);
    return 0;
}
