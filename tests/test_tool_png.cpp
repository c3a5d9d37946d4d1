// The tool's PNG code: the encoder's files decode with libpng to the same
// pixels for every filter, level, thread count and band layout, in the same
// bytes for every thread count; masks of
// every PNG kind read as grey; a bomb header is refused before anything is
// allocated; a cancel stops a decode.
#include "tool_support.h"

#include <png.h>
#include <zlib.h>

#include <csignal>
#include <random>

namespace {

using namespace tooltest;
using q32tex::ImageView;
using q32tex::MaskUse;
using q32tex::PngFilter;
using q32tex::PngStatus;

// Runs WritePng with a sink that gathers the output in memory. The sink appends, so it does not
// matter how many pieces the encoder hands over, and it always reports success. A failed encode is
// recorded but does not stop the test: the caller gets whatever bytes arrived before the failure.
std::string Encode(const ImageView &image, const q32tex::PngWriteOptions &o) {
    std::string bytes, err;
    const bool ok = q32tex::WritePng(
        image, o,
        [&](const void *p, size_t n, std::string &) {
            bytes.append(static_cast<const char *>(p), n);
            return true;
        },
        err);
    EXPECT_TRUE(ok) << err;
    return bytes;
}

// Builds interleaved pixels row by row. The order of the calls to f (channel fastest, then x, then
// y) matters for a generator with state such as the noise below: another order would give another
// image.
Pixmap Image(int w, int h, int channels, const std::function<uint8_t(int, int, int)> &f) {
    Pixmap p;
    p.width = w;
    p.height = h;
    p.channels = channels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                p.pixels.push_back(f(x, y, c));
    return p;
}

TEST(PngEncoder, DecodesToTheSamePixels) {
    // A fixed seed gives the same pixels on each run. The cases below draw from this one generator
    // in turn, so a noise case added in the middle changes the noise of those after it.
    std::mt19937 rng(7);
    auto noise = [&rng](int, int, int) { return uint8_t(rng()); };
    // Rows that repeat every 160 (a texture's tile height), made of a few
    // smooth values so that the bands deflate small.
    auto tiled = [](int x, int y, int c) { return uint8_t((x * 3 + (y % 160) * 7 + c * 50) / 4); };
    // A period long enough to be cut into several bands.
    auto longTile = [](int x, int y, int c) {
        // Unsigned arithmetic wraps at 32 bits and the top byte is kept. Only y % 800 enters, so
        // row 800 equals row 0; the 1700 rows of its case hold two whole periods and 100 rows of a
        // third.
        return uint8_t((uint32_t(y % 800) * 2654435761u + uint32_t(x * 3 + c) * 40503u) >> 24);
    };
    // One image with the repeat hint given to the encoder; a repeatRows of 0 means that no hint is
    // given.
    struct Case {
        const char *name;
        Pixmap image;
        int repeatRows;
    };
    // The images cover one to four channels and sizes from a single pixel up to several megabytes.
    // The checks after the loop use cases[5], the hinted repeating image, so a case inserted
    // before it must move that index too.
    const Case cases[] = {
        {"1 x 1 grey", Image(1, 1, 1, noise), 0},
        {"7 x 5 RGB", Image(7, 5, 3, noise), 0},
        {"grey + alpha", Image(9, 4, 2, noise), 0},
        {"RGBA", Image(5, 6, 4, noise), 0},
        {"several bands", Image(1500, 800, 3, noise), 0},
        {"repeated rows, with the hint", Image(600, 1000, 3, tiled), 160},
        {"repeated rows, found without the hint", Image(600, 1000, 3, tiled), 0},
        // A wrong hint: the rows do not repeat, every band is deflated.
        {"a wrong hint", Image(600, 1000, 3, noise), 160},
        {"a long period", Image(600, 1700, 3, longTile), 0},
    };
    for (const Case &c : cases)
        for (PngFilter filter : {PngFilter::kNone, PngFilter::kSub, PngFilter::kUp,
                                 PngFilter::kAverage, PngFilter::kPaeth, PngFilter::kAuto})
            for (int level : {0, 4, 9}) {
                // Holds the file made with one thread for comparison with the one made with three.
                // The thread list must therefore start with 1.
                std::string oneThread;
                for (int threads : {1, 3}) {
                    // Level 9 is slow on big images, so it runs just on the small ones: RGBA has 5
                    // * 6 * 4 = 120 bytes and stays, while 600 * 1000 * 3 = 1,800,000 is skipped.
                    if (level == 9 && c.image.pixels.size() > 100000)
                        continue;
                    SCOPED_TRACE(std::string(c.name) + ", filter " + std::to_string(int(filter)) +
                                 ", level " + std::to_string(level) + ", threads " +
                                 std::to_string(threads));
                    q32tex::PngWriteOptions o;
                    o.filter = filter;
                    o.level = level;
                    o.threads = threads;
                    o.repeatRows = c.repeatRows;
                    const std::string bytes = Encode(c.image.View(), o);
                    const Pixmap back = DecodeBytes(bytes);
                    // With channels and width equal, equal pixel vectors also mean equal heights,
                    // so the height needs no check of its own.
                    ASSERT_EQ(back.channels, c.image.channels);
                    ASSERT_EQ(back.width, c.image.width);
                    EXPECT_TRUE(back.pixels == c.image.pixels);
                    // The file's bytes never depend on the threads.
                    if (threads == 1)
                        oneThread = bytes;
                    else
                        EXPECT_TRUE(bytes == oneThread);
                }
            }
    // Reused bands make the same file as bands deflated each on its own; the
    // period the hint names is the one the encoder finds without it.
    q32tex::PngWriteOptions o;
    // The Sub filter predicts a byte from the pixel to its left in the same row, so equal rows
    // filter to equal bytes wherever they stand. Filters that look at the row above would make a
    // row depend on its neighbour as well.
    o.filter = PngFilter::kSub;
    // The comma expression sets the hint first and then encodes, so the three files differ in
    // nothing but repeatRows.
    const std::string hinted = (o.repeatRows = 160, Encode(cases[5].image.View(), o));
    const std::string found = (o.repeatRows = 0, Encode(cases[5].image.View(), o));
    // A period of 1000 is the full height of the image, so no row has a partner one period earlier
    // and nothing can be reused.
    const std::string plain = (o.repeatRows = 1000, Encode(cases[5].image.View(), o));
    EXPECT_TRUE(DecodeBytes(hinted).pixels == DecodeBytes(plain).pixels);
    EXPECT_TRUE(found == hinted);
    // Without this check the test would also pass if the hint had no effect at all. The bytes must
    // differ while the decoded pixels stay the same.
    EXPECT_FALSE(plain == hinted);
}

TEST(PngEncoder, AMaskBecomesAlphaOrZero) {
    const Pixmap rgb = Image(33, 17, 3, [](int x, int y, int c) { return uint8_t(x * 7 + y + c); });
    const Pixmap grey = Image(33, 17, 1, [](int x, int y, int) { return uint8_t(x + y * 9); });
    // A checkerboard of 4 x 4 squares holding 9 or 0. The value 9 is deliberately not 255: a
    // nonzero mask byte counts as inside, and the alpha written for it must be 255 and not 9.
    const Pixmap mask =
        Image(33, 17, 1, [](int x, int y, int) { return uint8_t((x ^ y) & 4 ? 9 : 0); });
    for (const Pixmap *image : {&rgb, &grey})
        for (MaskUse use : {MaskUse::kAlpha, MaskUse::kZero}) {
            q32tex::PngWriteOptions o;
            o.mask = mask.pixels.data();
            o.maskUse = use;
            const Pixmap back = DecodeBytes(Encode(image->View(), o));
            // kAlpha adds one channel, so grey becomes 2 and RGB becomes 4; kZero keeps the
            // channel count.
            const int ch = image->channels, outCh = ch + (use == MaskUse::kAlpha);
            ASSERT_EQ(back.channels, outCh);
            // Mismatches are counted and checked once per image, so a broken encoder gives one
            // failure and not thousands.
            size_t wrong = 0;
            for (size_t i = 0; i < mask.pixels.size(); ++i) {
                const bool in = mask.pixels[i] != 0;
                // With kAlpha the colours outside the mask must survive unchanged and only the
                // alpha tells them apart. With kZero the same pixels must have all their channels
                // set to 0.
                for (int c = 0; c < ch; ++c)
                    wrong += back.pixels[i * outCh + c] !=
                             (in || use == MaskUse::kAlpha ? image->pixels[i * ch + c] : 0);
                if (use == MaskUse::kAlpha)
                    wrong += back.pixels[i * outCh + ch] != (in ? 255 : 0);
            }
            EXPECT_EQ(wrong, 0u) << ch << " channels, use " << int(use);
        }
}

// ---- reading ---------------------------------------------------------------

// A PNG of any kind, written with libpng; row(y) gives the packed row.
void WriteKind(const std::string &path, int w, int h, int type, int depth, bool interlaced,
               const std::function<std::vector<uint8_t>(int)> &row,
               const std::vector<png_color> &palette = {}, const std::vector<uint8_t> &alphas = {},
               const png_color_16 *transparent = nullptr) {
    // An ASSERT leaves only the function it stands in, which is why this helper returns void.
    // After a failed open the caller carries on, and its own read of the file is what stops the
    // test.
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, depth, type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    // tRNS has two forms: for a palette it is a list of alphas, one per entry from entry 0, and
    // for grey or RGB it is the one colour to be treated as transparent. A caller passes the form
    // that fits its colour type.
    if (!alphas.empty())
        png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    if (transparent)
        png_set_tRNS(png, info, nullptr, 0, transparent);
    // Writes the chunks that belong ahead of the image data, so the palette and transparency have
    // to be set by now.
    png_write_info(png, info);
    // All rows are kept until the write is done, because png_write_image goes over the whole image
    // once per Adam7 pass when the file is interlaced. The caller supplies plain rows in either
    // case.
    std::vector<std::vector<uint8_t>> rows;
    std::vector<png_bytep> pointers;
    for (int y = 0; y < h; ++y)
        rows.push_back(row(y));
    for (auto &r : rows)
        pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Samples packed at depth bits, most significant first.
std::vector<uint8_t> Pack(const std::vector<int> &samples, int depth) {
    // Rounds up to whole bytes: 13 samples of 2 bits are 26 bits, and (26 + 7) / 8 = 4 bytes. The
    // spare bits at the end stay 0.
    std::vector<uint8_t> out((samples.size() * size_t(depth) + 7) / 8);
    for (size_t i = 0; i < samples.size(); ++i) {
        const size_t bit = i * size_t(depth);
        // PNG stores 16-bit samples with the high byte first, whatever the byte order of the
        // machine.
        if (depth == 16) {
            out[i * 2] = uint8_t(samples[i] >> 8);
            out[i * 2 + 1] = uint8_t(samples[i]);
        } else if (depth == 8) {
            out[i] = uint8_t(samples[i]);
        } else {
            // Depths 1, 2 and 4 divide 8, so a sample never crosses a byte. At depth 2, sample 5
            // starts at bit 10: byte 1, shifted left by 8 - 2 - 2 = 4. A sample must fit its
            // depth, or its upper bits would be ORed into its neighbour.
            out[bit / 8] |= uint8_t(samples[i] << (8 - depth - bit % 8));
        }
    }
    return out;
}

class MaskFormats : public ToolTest {};

// For each kind of file the test writes it with libpng, reads it as a mask and compares it with a
// formula, then passes the same file to the tool's render command to see that the whole path
// accepts it.
TEST_F(MaskFormats, EveryKindReadsAsGreyCoverage) {
    // A width of 13 makes the packed rows end inside a byte at depths 1, 2 and 4 (13, 26 and 52
    // bits), so a reader that ignored the padding would go wrong.
    const int w = 13, h = 7;
    auto g = [](int x, int y) { return (x * 20 + y * 3) & 255; };
    auto a = [](int x, int y) { return (x * 3 + y * 40) & 255; };
    // Grey times alpha, rounded to the nearest value. At x = 5, y = 0 grey is 100 and alpha 15:
    // (1500 + 127) / 255 = 6, where plain division would give 5.
    auto cover = [](int grey, int alpha) { return (grey * alpha + 127) / 255; };
    // The grey level is the last of the five members; the palette index and the three colours
    // before it play no part in a grey file.
    const png_color_16 transparentGrey{0, 0, 0, 0, 60}; // grey 60 is transparent
    // samples gives the raw values of one pixel in file order, and expected gives the mask byte
    // that must come out. The last three members are passed to WriteKind and stay empty for kinds
    // that don't need them.
    struct Case {
        const char *name;
        int type, depth;
        bool interlaced;
        std::function<std::vector<int>(int x, int y)> samples; // of one pixel
        std::function<int(int x, int y)> expected;
        std::vector<png_color> palette = {};
        std::vector<uint8_t> alphas = {};
        const png_color_16 *transparent = nullptr;
    };
    // Red, green and blue are equal in each entry, so the expected grey is that value however the
    // reader weighs the three colours.
    const std::vector<png_color> greys = {
        {0, 0, 0}, {90, 90, 90}, {200, 200, 200}, {255, 255, 255}};
    // Low depths must stretch to the full range: 1 * 255, 3 * 85 and 15 * 17 all give 255. The
    // 16-bit grey case has 0x5A in its low byte and expects the high byte alone. At x = 12, y = 5
    // the sample is 255 * 256 + 90 = 65370; rounding to the nearest 8-bit value would give 254,
    // but 255 is required.
    const Case cases[] = {
        {"grey 1-bit", PNG_COLOR_TYPE_GRAY, 1, false,
         [](int x, int y) { return std::vector<int>{(x + y) % 2}; },
         [](int x, int y) { return (x + y) % 2 * 255; }},
        {"grey 2-bit", PNG_COLOR_TYPE_GRAY, 2, false,
         [](int x, int y) { return std::vector<int>{(x + y) % 4}; },
         [](int x, int y) { return (x + y) % 4 * 85; }},
        {"grey 4-bit", PNG_COLOR_TYPE_GRAY, 4, false,
         [](int x, int y) { return std::vector<int>{(x * y) % 16}; },
         [](int x, int y) { return (x * y) % 16 * 17; }},
        {"grey 8-bit", PNG_COLOR_TYPE_GRAY, 8, false,
         [&](int x, int y) { return std::vector<int>{g(x, y)}; }, g},
        {"grey 8-bit, interlaced", PNG_COLOR_TYPE_GRAY, 8, true,
         [&](int x, int y) { return std::vector<int>{g(x, y)}; }, g},
        {"grey 16-bit", PNG_COLOR_TYPE_GRAY, 16, false,
         [&](int x, int y) { return std::vector<int>{g(x, y) * 256 + 0x5A}; }, g},
        {"grey 8-bit, one grey transparent",
         PNG_COLOR_TYPE_GRAY,
         8,
         false,
         [&](int x, int y) { return std::vector<int>{x == 3 ? 60 : g(x, y)}; },
         [&](int x, int y) { return x == 3          ? 0
                                    : g(x, y) == 60 ? 0
                                                    : g(x, y); },
         {},
         {},
         &transparentGrey},
        {"grey + alpha 8-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false,
         [&](int x, int y) {
             return std::vector<int>{g(x, y), a(x, y)};
         },
         [&](int x, int y) { return cover(g(x, y), a(x, y)); }},
        {"grey + alpha 8-bit, interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 8, true,
         [&](int x, int y) {
             return std::vector<int>{g(x, y), a(x, y)};
         },
         [&](int x, int y) { return cover(g(x, y), a(x, y)); }},
        {"grey + alpha 16-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false,
         [&](int x, int y) {
             // Times 257 puts the same byte in both halves: 200 becomes 51400, or 0xC8C8. The step
             // down to 8 bits then gives the first value back exactly.
             return std::vector<int>{g(x, y) * 257, a(x, y) * 257};
         },
         [&](int x, int y) { return cover(g(x, y), a(x, y)); }},
        {"palette, entry 3 transparent",
         PNG_COLOR_TYPE_PALETTE,
         8,
         false,
         [](int x, int y) { return std::vector<int>{(x + 2 * y) % 4}; },
         [](int x, int y) {
             // Entry 3 is white but has alpha 0, so its coverage is 0. The 2-bit case below uses
             // the same palette without alphas and expects 255 there.
             const int grey[4] = {0, 90, 200, 0};
             return grey[(x + 2 * y) % 4];
         },
         greys,
         {255, 255, 255, 0}},
        {"palette 2-bit", PNG_COLOR_TYPE_PALETTE, 2, false,
         [](int x, int y) { return std::vector<int>{(x + y) % 4}; },
         [](int x, int y) {
             const int grey[4] = {0, 90, 200, 255};
             return grey[(x + y) % 4];
         },
         greys},
        {"RGB 8-bit", PNG_COLOR_TYPE_RGB, 8, false,
         [&](int x, int y) {
             return std::vector<int>{g(x, y), g(x, y), g(x, y)};
         },
         g},
        {"RGB 16-bit", PNG_COLOR_TYPE_RGB, 16, false,
         [&](int x, int y) {
             const int v = g(x, y) * 257;
             return std::vector<int>{v, v, v};
         },
         g},
        {"RGBA 8-bit", PNG_COLOR_TYPE_RGB_ALPHA, 8, false,
         [&](int x, int y) {
             return std::vector<int>{g(x, y), g(x, y), g(x, y), a(x, y)};
         },
         [&](int x, int y) { return cover(g(x, y), a(x, y)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Path("mask.png");
        WriteKind(
            file, w, h, c.type, c.depth, c.interlaced,
            [&](int y) {
                // Collects the samples of one row pixel by pixel before packing, since at low
                // depths several pixels share a byte.
                std::vector<int> row;
                for (int x = 0; x < w; ++x)
                    for (int s : c.samples(x, y))
                        row.push_back(s);
                return Pack(row, c.depth);
            },
            c.palette, c.alphas, c.transparent);
        q32tex::PngReadOptions o;
        o.purpose = q32tex::PngPurpose::kMask;
        Pixmap mask;
        std::string err;
        ASSERT_EQ(q32tex::ReadPng(file, mask, err, o), PngStatus::kOk) << err;
        ASSERT_EQ(mask.channels, 1);
        ASSERT_EQ(mask.width, w);
        size_t wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                wrong += mask.pixels[size_t(y * w + x)] != c.expected(x, y);
        EXPECT_EQ(wrong, 0u);

        // The tool takes it: the index image is 0 exactly outside the mask.
        const Result r = Run({"render", "--noise", "gradient", "--mask", file, "--index",
                              Path("i.png"), "--mask-fill", "black", "-o", Path("t.png")});
        ASSERT_EQ(r.code, 0) << r.err;
        const Pixmap index = ReadBack(Path("i.png"));
        ASSERT_EQ(index.width, w);
        size_t leaks = 0;
        // Counts one direction only: a nonzero index where the mask is 0. An index of 0 inside the
        // mask is not counted, as the noise itself may produce it.
        for (size_t i = 0; i < index.pixels.size(); ++i)
            leaks += mask.pixels[i] == 0 && index.pixels[i] != 0;
        EXPECT_EQ(leaks, 0u);
    }
}

// A header of width × height and colour type with one tiny IDAT: 74 bytes
// for 8-bit RGB.
std::string BombHeader(uint32_t w, uint32_t h, uint8_t type, bool interlaced = false) {
    // A chunk is the big-endian length, the name, the data and a CRC. The length counts the data
    // alone, while the CRC covers name and data; a wrong CRC could get the file refused for
    // another reason than its size.
    auto chunk = [](const char *name, const std::string &data) {
        std::string c;
        for (int s = 24; s >= 0; s -= 8)
            c += char(data.size() >> s);
        const std::string body = std::string(name, 4) + data;
        c += body;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()));
        for (int s = 24; s >= 0; s -= 8)
            c += char(crc >> s);
        return c;
    };
    std::string ihdr;
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8)
            ihdr += char(v >> s);
    // Bit depth 8, the colour type, then compression and filter method 0, and 1 for Adam7.
    ihdr += std::string{char(8), char(type), 0, 0, char(interlaced)};
    Bytef idat[64];
    // compress2 takes the room in the buffer through n and leaves the length used in it. Level 0
    // stores the six bytes, so the length is fixed: 2 for the header, 5 for the block, 6 of data
    // and 4 for the checksum, 17 in all.
    uLongf n = sizeof idat;
    const Bytef zeros[6] = {};
    compress2(idat, &n, zeros, sizeof zeros, 0);
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", ihdr) +
           chunk("IDAT", std::string(reinterpret_cast<char *>(idat), n)) + chunk("IEND", "");
}

class Bombs : public ToolTest {};

TEST_F(Bombs, HeadersAreRefusedBeforeAnythingIsAllocated) {
    // Colour type 2 is RGB, so the header claims 65535 * 65535 * 3 bytes, nearly 13 GB.
    const std::string bomb = BombHeader(65535, 65535, 2);
    ASSERT_EQ(bomb.size(), 74u);
    Spit(Path("bomb.png"), bomb);
    Spit(Path("grey.png"), BombHeader(65535, 65535, 0));
    // Within the host limit, but with no rows: the read fails at the first.
    Spit(Path("empty.png"), BombHeader(26000, 26000, 0));
    // Interlaced, the same: memory grows with the rows read, as without.
    Spit(Path("grey7.png"), BombHeader(26000, 26000, 0, true));
    // Colour type 6 is RGBA: 20000 * 20000 * 4 bytes would be 1.6 GB if the image were filled
    // before the missing rows are noticed.
    Spit(Path("rgba7.png"), BombHeader(20000, 20000, 6, true));
    Spit(Path("huge7.png"), BombHeader(50000, 50000, 6, true));
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer marks the shadow of every reservation, untouched or not.
    constexpr bool kReservesCost = true;
#else
    constexpr bool kReservesCost = false;
#endif
    // message need only be a part of the error output. reserves marks the run that the memory and
    // time bounds must leave out when reservations themselves cost something.
    const struct {
        Strings args;
        std::string message;
        bool reserves; // the header passes: the image's memory is reserved
    } cases[] = {
        {{"render", "--mask", Path("bomb.png"), "-o", Path("x.png")},
         "'" + Path("bomb.png") + "' is 65535x65535: larger than a host image can be",
         false},
        {{"render", "--mask", Path("grey.png"), "-o", Path("x.png")},
         "larger than a host image",
         false},
        {{"recolour", Path("bomb.png"), "--palette", "1", "-o", Path("x.png")},
         "is an 8-bit RGB image; an index image must be 8-bit grey",
         false},
        {{"render", "--mask", Path("empty.png"), "-o", Path("x.png")}, "cannot read '", true},
        {{"render", "--mask", Path("grey7.png"), "-o", Path("x.png")}, "cannot read '", false},
        {{"recolour", Path("grey7.png"), "--palette", "1", "-o", Path("x.png")},
         "cannot read '",
         false},
        {{"tile", Path("rgba7.png"), "--times", "1x1", "-o", Path("x.png")},
         "cannot read '",
         false},
        // tile's output size is checked with the header.
        {{"tile", Path("huge7.png"), "-o", Path("x.png")},
         "--times: 100000x100000 is larger than an image can be",
         false},
    };
    // The bounds are the growth over reading a 1 x 1 mask with the same
    // build (a sanitizer's own memory is no part of the read).
    auto cpu = [](const rusage &u) {
        // User and system time together, in seconds, so work done in the kernel for large
        // allocations counts as well.
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    };
    WriteGrey(Path("tiny.png"), 1, 1, [](int, int) { return uint8_t(255); });
    // The baseline writes t.png and not x.png, since each case below checks that x.png does not
    // exist.
    const Result base = Run({"render", "--mask", Path("tiny.png"), "-o", Path("t.png")});
    ASSERT_EQ(base.code, 0) << base.err;
    for (const auto &c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Result r = Run(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(Path("x.png")));
        // Just the cost bounds are skipped; exit code, message and absent output have been checked
        // by now.
        if (c.reserves && kReservesCost)
            continue;
        EXPECT_LT(cpu(r.usage), cpu(base.usage) + 0.1);
        // Linux gives ru_maxrss in KiB, so the allowance is 64 MiB. Reserved pages that were never
        // touched don't count, which lets the 26000 x 26000 header pass although it stands for 676
        // MB.
        EXPECT_LT(r.usage.ru_maxrss, base.usage.ru_maxrss + 64 * 1024) << "KiB";
    }
}

// Interlaced images read as the same image written plainly, at sizes where
// passes are empty, for every kind of pixel.
TEST_F(MaskFormats, InterlacedReadsAsPlain) {
    const std::vector<png_color> palette = {{0, 0, 0}, {250, 10, 10}, {10, 250, 10}, {9, 9, 250}};
    const struct {
        int type, samples;
    } kinds[] = {{PNG_COLOR_TYPE_GRAY, 1},
                 {PNG_COLOR_TYPE_GRAY_ALPHA, 2},
                 {PNG_COLOR_TYPE_RGB, 3},
                 {PNG_COLOR_TYPE_RGB_ALPHA, 4},
                 {PNG_COLOR_TYPE_PALETTE, 1}};
    // Adam7's second pass starts at column 4 and its third at row 4, so images below five pixels
    // in a direction leave passes empty. 8 x 8 is exactly one cell of the pattern, and 9 x 9 goes
    // one pixel past it.
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 1}, {1, 2}, {1, 9},  {9, 1},
                                         {5, 3}, {8, 8}, {9, 9}, {33, 17}};
    // Exact reads and masks of 8-bit files, exact reads of 16-bit ones kept
    // at 16 bits.
    const struct {
        q32tex::PngPurpose purpose;
        int depth;
    } reads[] = {{q32tex::PngPurpose::kExact, 8},
                 {q32tex::PngPurpose::kMask, 8},
                 {q32tex::PngPurpose::kExact, 16}};
    for (const auto &kind : kinds)
        for (const auto &[w, h] : sizes)
            for (const auto &read : reads) {
                const bool indexed = kind.type == PNG_COLOR_TYPE_PALETTE;
                // PNG allows palette indices of at most 8 bits, so there is no such file to write.
                if (indexed && read.depth == 16)
                    continue;
                SCOPED_TRACE("type " + std::to_string(kind.type) + ", " + std::to_string(w) + "x" +
                             std::to_string(h) + ", purpose " + std::to_string(int(read.purpose)) +
                             ", " + std::to_string(read.depth) + " bits");
                auto row = [&](int y) {
                    std::vector<uint8_t> r;
                    // x counts bytes here, not pixels, so the two halves of a 16-bit sample differ
                    // and a swap or loss of one would show. Palette bytes stay below 4, the number
                    // of entries.
                    for (int x = 0; x < w * kind.samples * read.depth / 8; ++x)
                        r.push_back(uint8_t(indexed ? (x + y) % 4 : x * 37 + y * 11));
                    return r;
                };
                Pixmap plain, interlaced;
                std::string err;
                q32tex::PngReadOptions o;
                o.purpose = read.purpose;
                o.keep16 = read.depth == 16;
                // The plain file is the reference for the interlaced one: both get the same rows
                // and the same read options, and only the Adam7 flag differs.
                for (auto [file, image, adam7] : {std::tuple{"plain.png", &plain, false},
                                                  std::tuple{"adam7.png", &interlaced, true}}) {
                    WriteKind(Path(file), w, h, kind.type, read.depth, adam7, row,
                              indexed ? palette : std::vector<png_color>{});
                    ASSERT_EQ(q32tex::ReadPng(Path(file), *image, err, o), PngStatus::kOk) << err;
                }
                EXPECT_EQ(interlaced.channels, plain.channels);
                EXPECT_EQ(interlaced.depth, read.depth);
                EXPECT_EQ(interlaced.width, w);
                EXPECT_EQ(interlaced.height, h);
                EXPECT_TRUE(interlaced.pixels == plain.pixels);
            }
}

// A FILE whose reads set the cancel flag once some bytes have gone by.
struct CancellingFile {
    std::string bytes;
    size_t at = 0;
    volatile std::sig_atomic_t flag = 0;
};

ssize_t CookieRead(void *cookie, char *buf, size_t n) {
    auto *c = static_cast<CancellingFile *>(cookie);
    // Cuts the request to what is left. At the end that is 0, which stdio takes as end of file.
    n = std::min(n, c->bytes.size() - c->at);
    std::memcpy(buf, c->bytes.data() + c->at, n);
    c->at += n;
    // Raising the flag from inside the read puts the cancel at a fixed place in the file, after
    // the header and before most of the pixels, with no timer or second thread.
    if (c->at > c->bytes.size() / 4)
        c->flag = 1;
    return ssize_t(n);
}

// A cookie's seek function must store the new absolute position back through offset and return 0
// for success.
int CookieSeek(void *cookie, off64_t *offset, int whence) {
    auto *c = static_cast<CancellingFile *>(cookie);
    c->at = size_t(whence == SEEK_SET ? *offset : off64_t(c->at) + *offset);
    *offset = off64_t(c->at);
    return 0;
}

TEST(PngReader, ACancelStopsADecode) {
    const Pixmap image = Image(200, 300, 1, [](int x, int y, int) { return uint8_t(x ^ y); });
    q32tex::PngWriteOptions w;
    w.level = 0; // stored: the file is read in many pieces
    CancellingFile file;
    file.bytes = Encode(image.View(), w);
    // The members are read, write, seek and close. There is no close function because the cookie
    // is a local variable that outlives the stream and needs no cleanup.
    cookie_io_functions_t io{CookieRead, nullptr, CookieSeek, nullptr};
    std::FILE *f = fopencookie(&file, "rb", io);
    ASSERT_NE(f, nullptr);
    q32tex::PngReadOptions o;
    o.purpose = q32tex::PngPurpose::kIndex;
    o.cancel = &file.flag;
    Pixmap out;
    std::string err;
    EXPECT_EQ(q32tex::DecodePng(f, "cookie", out, err, o), PngStatus::kCancelled) << err;
    // The status alone could be set after a full decode; unread bytes show that the work really
    // stopped early.
    EXPECT_LT(file.at, file.bytes.size());
    std::fclose(f);
}

} // namespace
