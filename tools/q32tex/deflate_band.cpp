// Bands of raw deflate, opened for joining.  libdeflate deflates a buffer
// into a whole stream whose last block is final; the stream is walked block
// by block (its Huffman codes decoded, nothing inflated) to find that
// block's header and the stream's last bit.  zlib's sync flush leaves its
// stream open itself.
#include "deflate_band.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>

namespace q32tex {

namespace {

// The level that libdeflate deflates, zlib's 4 (the default), with its own
// level 6: smaller files than zlib's 4 in half its time or less for every
// texture measured (docs/performance.md).  At 1 … 3 its files were up to
// 37 % larger than zlib's for a texture of noise, at 5 … 9 it took its
// slowest levels to come near zlib's sizes: the other levels take zlib.
constexpr int kLibdeflateLevel = 4;
constexpr int kLibdeflateOwnLevel = 6;
constexpr size_t kWindow = 32768;

// Bits of a byte buffer, least significant first, as deflate packs them.
// Reading past the end gives zeros and marks the reader short.
class BitReader {
  public:
    BitReader(const uint8_t *data, size_t n) : data_(data), n_(n) {}

    size_t Position() const { return next_ * 8 - size_t(have_); }
    bool Short() const { return Position() > n_ * 8; }

    uint32_t Peek(int k) {
        if (have_ < k && next_ + 8 <= n_) {
            // Eight bytes at once; those past the whole ones taken land
            // where the next refill puts them again, so OR keeps them.
            uint64_t word = 0;
            for (int i = 0; i < 8; ++i)
                word |= uint64_t(data_[next_ + size_t(i)]) << (8 * i);
            buf_ |= word << have_;
            next_ += size_t(63 - have_) / 8;
            have_ |= 56;
        }
        while (have_ < k) {
            const uint64_t byte = next_ < n_ ? data_[next_] : 0;
            buf_ |= byte << have_;
            ++next_;
            have_ += 8;
        }
        return uint32_t(buf_ & ((uint64_t(1) << k) - 1));
    }
    void Drop(int k) {
        buf_ >>= k;
        have_ -= k;
    }
    uint32_t Bits(int k) {
        if (k == 0)
            return 0;
        const uint32_t v = Peek(k);
        Drop(k);
        return v;
    }
    // To the next byte boundary, then past n bytes.
    void SkipBytes(size_t n) {
        const size_t byte = (Position() + 7) / 8;
        buf_ = 0;
        have_ = 0;
        next_ = byte + n;
    }

  private:
    const uint8_t *data_;
    size_t n_;
    size_t next_ = 0; // bytes taken into buf_
    uint64_t buf_ = 0;
    int have_ = 0;
};

// A canonical Huffman code: codes of up to kFast bits by one table look-up,
// longer ones bit by bit.
class Huffman {
  public:
    static constexpr int kFast = 10;

    // False for lengths that over-subscribe the code.
    bool Build(const uint8_t *lengths, int n) {
        count_.fill(0);
        for (int s = 0; s < n; ++s)
            ++count_[lengths[s]];
        count_[0] = 0;
        int left = 1;
        for (int len = 1; len <= 15; ++len) {
            left = left * 2 - count_[len];
            if (left < 0)
                return false;
        }
        std::array<uint16_t, 16> offset{};
        for (int len = 1; len < 15; ++len)
            offset[len + 1] = uint16_t(offset[len] + count_[len]);
        for (int s = 0; s < n; ++s)
            if (lengths[s])
                symbol_[offset[lengths[s]]++] = uint16_t(s);
        fast_.fill(0);
        uint32_t code = 0;
        int index = 0;
        for (int len = 1; len <= kFast; ++len, code <<= 1)
            for (int i = 0; i < count_[len]; ++i, ++code, ++index)
                for (uint32_t r = Reverse(code, len); r < (1u << kFast); r += 1u << len)
                    fast_[r] = uint16_t(symbol_[index] | (len << 9));
        return true;
    }

    // The next symbol; -1 for a code that is not in the table.
    int Decode(BitReader &in) const {
        const uint16_t e = fast_[in.Peek(kFast)];
        if (e) {
            in.Drop(e >> 9);
            return e & 0x1FF;
        }
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= 15; ++len) {
            code |= int(in.Bits(1));
            const int count = count_[len];
            if (code - first < count)
                return symbol_[index + code - first];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

  private:
    static uint32_t Reverse(uint32_t code, int len) {
        uint32_t r = 0;
        for (int i = 0; i < len; ++i, code >>= 1)
            r = (r << 1) | (code & 1);
        return r;
    }

    std::array<uint16_t, 16> count_{};
    std::array<uint16_t, 288> symbol_{};
    std::array<uint16_t, 1u << kFast> fast_{};
};

// The codes of a dynamic block's header; false when they do not parse.
bool ReadDynamicCodes(BitReader &in, Huffman &litlen, Huffman &dist) {
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
    const int nlit = int(in.Bits(5)) + 257, ndist = int(in.Bits(5)) + 1,
              ncode = int(in.Bits(4)) + 4;
    if (nlit > 286 || ndist > 30)
        return false;
    uint8_t lengths[320] = {};
    for (int i = 0; i < ncode; ++i)
        lengths[kOrder[i]] = uint8_t(in.Bits(3));
    Huffman lencode;
    if (!lencode.Build(lengths, 19))
        return false;
    std::fill(lengths, lengths + 19, 0);
    for (int i = 0; i < nlit + ndist;) {
        const int sym = lencode.Decode(in);
        if (sym < 0)
            return false;
        if (sym < 16) {
            lengths[i++] = uint8_t(sym);
            continue;
        }
        uint8_t value = 0;
        int repeat;
        if (sym == 16) {
            if (i == 0)
                return false;
            value = lengths[i - 1];
            repeat = 3 + int(in.Bits(2));
        } else {
            repeat = sym == 17 ? 3 + int(in.Bits(3)) : 11 + int(in.Bits(7));
        }
        if (i + repeat > nlit + ndist)
            return false;
        std::fill(lengths + i, lengths + i + repeat, value);
        i += repeat;
    }
    return lengths[256] != 0 && litlen.Build(lengths, nlit) && dist.Build(lengths + nlit, ndist);
}

// The symbols of a Huffman block up to its end code.
bool SkipSymbols(BitReader &in, const Huffman &litlen, const Huffman &dist) {
    static const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    for (;;) {
        const int sym = litlen.Decode(in);
        if (sym < 0 || sym > 285 || in.Short())
            return false;
        if (sym == 256)
            return true;
        if (sym < 256)
            continue;
        in.Bits(kLengthExtra[sym - 257]);
        const int d = dist.Decode(in);
        if (d < 0 || d >= 30)
            return false;
        in.Bits(kDistExtra[d]);
    }
}

const Huffman *FixedCodes(Huffman &dist) {
    static const Huffman litlen = [] {
        uint8_t lengths[288];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        Huffman h;
        h.Build(lengths, 288);
        return h;
    }();
    uint8_t five[30];
    std::fill(five, five + 30, 5);
    dist.Build(five, 30);
    return &litlen;
}

// Where the last block's header starts and where the stream ends, in bits.
bool WalkBlocks(const uint8_t *data, size_t n, size_t &lastHeader, size_t &end) {
    BitReader in(data, n);
    Huffman litlen, dist;
    for (bool final = false; !final;) {
        lastHeader = in.Position();
        final = in.Bits(1) != 0;
        const uint32_t type = in.Bits(2);
        if (type == 0) {
            in.SkipBytes(0);
            const uint32_t len = in.Bits(16), nlen = in.Bits(16);
            if (len != (~nlen & 0xFFFF))
                return false;
            in.SkipBytes(len);
        } else if (type == 1) {
            const Huffman *fixed = FixedCodes(dist);
            if (!SkipSymbols(in, *fixed, dist))
                return false;
        } else if (type != 2 || !ReadDynamicCodes(in, litlen, dist) ||
                   !SkipSymbols(in, litlen, dist)) {
            return false;
        }
        if (in.Short())
            return false;
    }
    end = in.Position();
    return (end + 7) / 8 == n;
}

} // namespace

size_t BandCompressor::DictionaryBytes(int level) {
    return level > 0 && level != kLibdeflateLevel ? kWindow : 0;
}

BandCompressor::~BandCompressor() {
    if (compressor_)
        libdeflate_free_compressor(compressor_);
    if (zlib_) {
        deflateEnd(zlib_);
        delete zlib_;
    }
}

bool BandCompressor::Compress(int level, const uint8_t *dictionary, size_t dictionaryBytes,
                              const uint8_t *data, size_t n, std::vector<uint8_t> &out) {
    level = std::clamp(level, 0, 9);
    if (level == kLibdeflateLevel)
        return Libdeflate(kLibdeflateOwnLevel, data, n, out);
    return Zlib(level, dictionary, level > 0 ? dictionaryBytes : 0, data, n, out);
}

bool BandCompressor::Libdeflate(int l, const uint8_t *data, size_t n, std::vector<uint8_t> &out) {
    if (l != compressorLevel_) {
        if (compressor_)
            libdeflate_free_compressor(compressor_);
        compressor_ = libdeflate_alloc_compressor(l);
        compressorLevel_ = compressor_ ? l : -1;
    }
    if (!compressor_)
        return false;
    // Room for the stream and the stored block that opens it.
    out.resize(libdeflate_deflate_compress_bound(compressor_, n) + 6);
    const size_t size = libdeflate_deflate_compress(compressor_, data, n, out.data(), out.size());
    if (size == 0)
        return false;
    out.resize(size);
    return OpenDeflateStream(out);
}

bool BandCompressor::Zlib(int level, const uint8_t *dictionary, size_t dictionaryBytes,
                          const uint8_t *data, size_t n, std::vector<uint8_t> &out) {
    if (!zlib_)
        zlib_ = new z_stream{};
    z_stream &z = *zlib_;
    if (level == zlibLevel_) {
        if (deflateReset(&z) != Z_OK)
            return false;
    } else {
        if (zlibLevel_ >= 0)
            deflateEnd(&z);
        z = z_stream{};
        zlibLevel_ = -1;
        if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        zlibLevel_ = level;
    }
    const size_t d = std::min(dictionaryBytes, kWindow);
    if (d > 0 && deflateSetDictionary(&z, dictionary + dictionaryBytes - d, uInt(d)) != Z_OK)
        return false;
    // A sync flush adds at most 5 bytes to the bound; the loop takes more
    // should zlib need it.
    out.resize(deflateBound(&z, uLong(n)) + 16);
    z.next_in = const_cast<uint8_t *>(data);
    z.avail_in = uInt(n);
    size_t done = 0;
    for (;;) {
        z.next_out = out.data() + done;
        z.avail_out = uInt(out.size() - done);
        const int rc = deflate(&z, Z_SYNC_FLUSH);
        done = out.size() - z.avail_out;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return false;
        if (z.avail_out != 0)
            break;
        out.resize(out.size() * 2);
    }
    out.resize(done);
    return z.avail_in == 0;
}

bool OpenDeflateStream(std::vector<uint8_t> &stream) {
    size_t lastHeader = 0, end = 0;
    if (stream.empty() || !WalkBlocks(stream.data(), stream.size(), lastHeader, end))
        return false;
    stream[lastHeader / 8] &= uint8_t(~(1u << (lastHeader % 8)));
    // An empty stored block: its three header bits (all 0) in what is left
    // of the last byte, or in a byte of its own, then 0000 FFFF on the
    // next boundary.
    const size_t used = end % 8;
    if (used)
        stream.back() &= uint8_t((1u << used) - 1);
    if (used == 0 || used > 5)
        stream.push_back(0);
    stream.insert(stream.end(), {0x00, 0x00, 0xFF, 0xFF});
    return true;
}

uint32_t Adler32(uint32_t adler, const uint8_t *data, size_t n) {
    return libdeflate_adler32(adler, data, n);
}

} // namespace q32tex
