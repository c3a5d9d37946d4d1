// The PNG encoder's compressor: one band of filtered rows into raw deflate
// that leaves the stream open (its last block not final) and ends on a byte
// boundary, as a sync flush does, so that bands join by concatenation into
// one stream.  Level 4, the default, deflates each band whole with
// libdeflate, which has no dictionary: a band's matches reach back to its
// own first byte only.  The other levels take zlib, primed with the 32 KiB
// before the band (none at 0): there libdeflate made larger files or took
// longer (docs/performance.md).
#ifndef Q32TEX_DEFLATE_BAND_H
#define Q32TEX_DEFLATE_BAND_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct libdeflate_compressor;
struct z_stream_s;

namespace q32tex {

class BandCompressor {
  public:
    // The bytes before a band that its deflate reads at this level (0 … 9,
    // zlib's scale): up to 32 KiB, or none.
    static size_t DictionaryBytes(int level);

    BandCompressor() = default;
    ~BandCompressor();
    BandCompressor(const BandCompressor &) = delete;
    BandCompressor &operator=(const BandCompressor &) = delete;

    // Deflates n bytes at level into out, primed with the dictionary's
    // bytes (the last DictionaryBytes(level) of them count); false when
    // the compressor cannot be had.
    bool Compress(int level, const uint8_t *dictionary, size_t dictionaryBytes, const uint8_t *data,
                  size_t n, std::vector<uint8_t> &out);

  private:
    // At libdeflate's own level l.
    bool Libdeflate(int l, const uint8_t *data, size_t n, std::vector<uint8_t> &out);
    bool Zlib(int level, const uint8_t *dictionary, size_t dictionaryBytes, const uint8_t *data,
              size_t n, std::vector<uint8_t> &out);

    libdeflate_compressor *compressor_ = nullptr;
    int compressorLevel_ = -1;
    z_stream_s *zlib_ = nullptr;
    int zlibLevel_ = -1;
};

// Turns a whole raw deflate stream into an open one: its last block's final
// bit cleared and an empty stored block after it, so that it ends on a byte
// boundary.  False when the stream does not parse to its end.
bool OpenDeflateStream(std::vector<uint8_t> &stream);

uint32_t Adler32(uint32_t adler, const uint8_t *data, size_t n);

} // namespace q32tex

#endif
