// q32tex's PNG reader for masks, index images and exact reads: any bytes are
// read or refused, within the pixel limit, and what is read has the size and
// channels it claims.
#include "fuzz_support.h"
#include "png_io.h"

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    q32tex::PngReadOptions options;
    options.purpose = q32tex::PngPurpose(data[0] % 3);
    // The tool's host limit holds; the pixel limit is smaller than the
    // tool's (the machine's memory), so that every input stays cheap.
    options.maxPixels = uint64_t(1) << 22;
    std::FILE *file = fmemopen(const_cast<uint8_t *>(data + 1), size - 1, "rb");
    if (!file)
        return 0;
    q32tex::Pixmap image;
    std::string err;
    const q32tex::PngStatus status = q32tex::DecodePng(file, "fuzz", image, err, options);
    std::fclose(file);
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
