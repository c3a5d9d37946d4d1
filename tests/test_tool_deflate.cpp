// The PNG encoder's bands: opened for joining, they inflate one after the
// other to the bytes they were made of, at every level (libdeflate's streams
// whatever blocks they hold, stored, fixed or dynamic, and wherever their
// last bit falls; zlib's primed with the bytes before them); a stream that
// does not parse is refused.
#include "deflate_band.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Raw inflate of a whole stream; empty when it does not end.
Bytes Inflate(const Bytes &stream, size_t expected) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return {};
    Bytes out(expected + 1);
    z.next_in = const_cast<uint8_t *>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return rc == Z_STREAM_END && z.avail_in == 0 ? out : Bytes{};
}

// Inputs of every kind: nothing, a byte, noise (stored blocks), runs of one
// value (short fixed blocks), smooth rows (dynamic blocks), of many sizes so
// that the streams end on every bit of a byte.
std::vector<Bytes> Inputs() {
    std::mt19937 rng(11);
    std::vector<Bytes> inputs = {{}, {42}};
    for (int i = 0; i < 60; ++i) {
        Bytes b(1 + rng() % (i < 40 ? 600 : 90000));
        const int kind = i % 3;
        for (size_t j = 0; j < b.size(); ++j)
            b[j] = kind == 0   ? uint8_t(rng())
                   : kind == 1 ? uint8_t(7)
                               : uint8_t((j * 3 + j / 97) / 5);
        inputs.push_back(std::move(b));
    }
    return inputs;
}

TEST(DeflateBands, JoinedBandsInflateToTheirBytes) {
    const std::vector<Bytes> inputs = Inputs();
    for (int level = 0; level <= 9; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        q32tex::BandCompressor compressor;
        Bytes joined, expected, band;
        for (const Bytes &in : inputs) {
            // The bytes so far are the dictionary (where the level takes one).
            ASSERT_TRUE(compressor.Compress(level, expected.data(), expected.size(), in.data(),
                                            in.size(), band));
            ASSERT_GE(band.size(), 4u);
            EXPECT_EQ(Bytes(band.end() - 4, band.end()), (Bytes{0x00, 0x00, 0xFF, 0xFF}));
            joined.insert(joined.end(), band.begin(), band.end());
            expected.insert(expected.end(), in.begin(), in.end());
        }
        joined.insert(joined.end(), {0x03, 0x00}); // a final empty fixed block
        EXPECT_TRUE(Inflate(joined, expected.size()) == expected);
    }
}

TEST(DeflateBands, StreamsThatDoNotParseAreRefused) {
    Bytes whole(5000);
    for (size_t i = 0; i < whole.size(); ++i)
        whole[i] = uint8_t(i % 251 + i / 1000);
    q32tex::BandCompressor compressor;
    Bytes open;
    ASSERT_TRUE(compressor.Compress(4, nullptr, 0, whole.data(), whole.size(), open));
    // The same stream before it was opened: its final block is the last.
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes final(deflateBound(&z, uLong(whole.size())));
    z.next_in = whole.data();
    z.avail_in = uInt(whole.size());
    z.next_out = final.data();
    z.avail_out = uInt(final.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    final.resize(final.size() - z.avail_out);
    deflateEnd(&z);
    Bytes check = final;
    ASSERT_TRUE(q32tex::OpenDeflateStream(check)) << "zlib's own stream opens too";

    const struct {
        const char *name;
        Bytes stream;
    } cases[] = {
        {"empty", {}},
        {"cut short", Bytes(final.begin(), final.end() - 1)},
        {"bytes after the end",
         [&] {
             Bytes b = final;
             b.push_back(0);
             return b;
         }()},
        {"an open stream: no final block", open},
        {"block type 3", {0x07, 0x00}},
        {"stored, length not matched by its complement", {0x01, 0x02, 0x00, 0x00, 0x00, 'a', 'b'}},
    };
    for (const auto &c : cases) {
        Bytes s = c.stream;
        EXPECT_FALSE(q32tex::OpenDeflateStream(s)) << c.name;
    }
}

} // namespace
