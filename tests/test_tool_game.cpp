// q32tex for game and 3D pipelines: the same bytes on any number of
// threads, heights at full precision (16-bit PNG, float TIFF) against the
// index image, normal maps that tile with their texture, outputs by
// extension, warnings for flat records, recolouring on threads.
#include "tool_support.h"

#include "q32ext.h"

#include <tiffio.h>

#include <cmath>

namespace {

using namespace tooltest;

// Fixture of the tests below: they run q32tex with argument lists, then read back the files it
// wrote and compare them with each other, with fixed values or with a direct q32NormalMap call. Ok
// runs a command that must succeed, With puts option lists together, and paths made by Path name
// the files. Several tests write the same path again on a later run, so a file has to be read
// before the run that replaces it.
class Game : public ToolTest {
  protected:
    // Runs q32tex and expects success.
    Result Ok(const Strings &args) {
        const Result r = Run(args);
        // EXPECT and not ASSERT, because gtest's fatal checks need a function returning void. A
        // failed run is therefore reported with its arguments and error text, and the test goes on
        // to read its outputs.
        EXPECT_EQ(r.code, 0) << Joined(args) << "\n" << r.err;
        return r;
    }
    // The first list is taken by value, so a caller can extend the same base several times without
    // changing it. The order is kept: a's arguments come first, then b's.
    static Strings With(Strings a, const Strings &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

Pixmap Read16(const std::string &path) {
    Pixmap p;
    std::string err;
    q32tex::PngReadOptions o;
    // Keeps two bytes a sample, high byte first, which is why callers join pixels[2 * i] << 8 with
    // pixels[2 * i + 1]. The byte index is twice the sample index.
    o.keep16 = true;
    EXPECT_EQ(q32tex::ReadPng(path, p, err, o), q32tex::PngStatus::kOk) << err;
    return p;
}

// A TIFF's rows as libtiff reads them, with its sample layout.
struct Tiff {
    uint32_t width = 0, height = 0;
    uint16_t channels = 0, bits = 0, format = 0;
    std::vector<uint8_t> bytes;
    // The index counts samples, not bytes, and must be below bytes.size() / 4. The copy through
    // memcpy reads the four bytes as a float without an aliasing cast.
    float Float(size_t i) const {
        float f;
        std::memcpy(&f, &bytes[4 * i], 4);
        return f;
    }
};

Tiff ReadTiff(const std::string &path) {
    Tiff t;
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(tif, nullptr) << path;
    // A file that does not open gives a Tiff of zeros with no bytes, so callers check its layout
    // or compare its bytes before trusting an index into it.
    if (!tif)
        return t;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height);
    // The defaulted getter fills in the TIFF default when a tag is absent. libtiff writes through
    // these pointers as uint16_t, so the field types must stay 16 bits wide.
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &t.channels);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &t.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &t.format);
    // The scanline size is in bytes and already covers the samples of a pixel, so rows lie in the
    // buffer without gaps.
    const size_t row = size_t(TIFFScanlineSize(tif));
    t.bytes.resize(row * t.height);
    for (uint32_t y = 0; y < t.height; ++y)
        EXPECT_EQ(TIFFReadScanline(tif, &t.bytes[row * y], y, 0), 1);
    TIFFClose(tif);
    return t;
}

// Records of both paths, with patterns, a tile smaller than the image, a
// mask and a seed.
const struct Record {
    const char *name;
    Strings args;
    // The table is static and cannot know the test's directory, so it holds only a flag; the loops
    // add --mask with the path of the mask they wrote.
    bool masked;
    bool emboss = false; // whole levels only
} kRecords[] = {
    {"default emboss", {}, false, true},
    {"emboss cells",
     {"--amplitude", "120", "--x-size", "5", "--y-size", "3", "--pattern", "0"},
     false,
     true},
    {"turbulence, small tile",
     {"--noise", "turbulence", "--amplitude", "120", "--x-size", "8", "--y-size", "6",
      "--max-random", "8"},
     false},
    {"turbulence, masked",
     {"--noise", "turbulence", "--amplitude", "120", "--x-size", "8", "--y-size", "6",
      "--max-random", "8", "--pattern", "none"},
     true},
    {"emboss, masked, seeded",
     {"--amplitude", "90", "--x-size", "3", "--y-size", "3", "--pattern", "bricks", "--seed", "11"},
     true,
     true},
    {"gradient, pattern, seeded",
     {"--noise", "gradient", "--x-size", "12", "--y-size", "12", "--pattern", "radial", "--seed",
      "3"},
     false},
    {"difference noise",
     {"--noise", "diff", "--amplitude", "60", "--x-size", "10", "--y-size", "10", "--max-random",
      "12", "--pattern", "0"},
     false},
};

TEST_F(Game, TheBytesDoNotDependOnTheThreads) {
    // The mask has the size of the render, 150 x 110, in cells of 7 x 5 pixels. Along the top row
    // x = 0 gives 0, x = 7 and x = 14 give 255, and x = 21 gives 3 % 3 = 0 again.
    WriteGrey(Path("m.png"), 150, 110,
              [](int x, int y) { return uint8_t((x / 7 + y / 5) % 3 ? 255 : 0); });
    for (const Record &rec : kRecords) {
        SCOPED_TRACE(rec.name);
        // Declared inside the record loop so that each record starts with empty references.
        std::string first[3];
        for (const char *threads : {"1", "2", "7"}) {
            Strings args = With({"render", "--threads", threads, "--size", "150x110", "-o",
                                 Path("c.png"), "--index", Path("i.png"), "--table", Path("t.tab")},
                                rec.args);
            if (rec.masked)
                args = With(args, {"--mask", Path("m.png")});
            Ok(args);
            // Whole files are compared, not decoded pixels, so the encoded PNG bytes must not
            // depend on the thread count either.
            const std::string now[3] = {Slurp(Path("c.png")), Slurp(Path("i.png")),
                                        Slurp(Path("t.tab"))};
            for (int k = 0; k < 3; ++k) {
                // The run on 1 thread fills the reference and is compared with itself; the runs on
                // 2 and 7 threads are then held against it.
                if (first[k].empty())
                    first[k] = now[k];
                EXPECT_EQ(now[k], first[k]) << threads << " threads, output " << k;
            }
        }
    }
}

TEST_F(Game, HeightsHoldTheIndexAtFullPrecision) {
    WriteGrey(Path("m.png"), 150, 110,
              [](int x, int y) { return uint8_t((x / 7 + y / 5) % 3 ? 255 : 0); });
    for (const Record &rec : kRecords) {
        SCOPED_TRACE(rec.name);
        Strings base = With({"render", "--size", "150x110"}, rec.args);
        if (rec.masked)
            base = With(base, {"--mask", Path("m.png")});
        // The 16-bit PNG and the float TIFF come from two runs with the same base arguments, so
        // both can be held against the one index image.
        Ok(With(base, {"--index", Path("i.png"), "--height", Path("h.png")}));
        Ok(With(base, {"--height", Path("h.tif")}));
        const Pixmap index = ReadBack(Path("i.png")), h16 = Read16(Path("h.png"));
        const Tiff f = ReadTiff(Path("h.tif"));
        ASSERT_EQ(h16.depth, 16);
        ASSERT_EQ(h16.channels, 1);
        ASSERT_EQ(f.format, SAMPLEFORMAT_IEEEFP);
        ASSERT_EQ(f.bits, 32);
        // One height for each index pixel, which keeps f.Float(i) inside the buffer in the loop
        // below.
        ASSERT_EQ(f.width * f.height, index.pixels.size());
        bool fraction = false; // a height between two levels somewhere
        for (size_t i = 0; i < index.pixels.size(); ++i) {
            // The high byte is the index level and the low byte the fraction of a level. Level 100
            // and a half is 0x6480 = 25728, and 25728 >> 8 is 100.
            const int h = h16.pixels[2 * i] << 8 | h16.pixels[2 * i + 1];
            ASSERT_EQ(h >> 8, index.pixels[i]) << i;
            // The float height is the level over 256: 100.5 levels are 0.392578125, and times 256
            // the floor is 100. Scaling by a power of two is exact, so no rounding can lift a
            // value to the next level before the floor.
            ASSERT_EQ(int(std::floor(256.0 * double(f.Float(i)))), index.pixels[i]) << i;
            fraction |= (h & 255) != 0;
        }
        // The noise paths keep the fraction; the emboss path whole levels.
        EXPECT_EQ(fraction, !rec.emboss);
    }
    // Stretched, the texture's own range fills the whole: 0 … 65535, 0 … 1.
    const Strings turbulence = {
        "render", "--noise", "turbulence", "--amplitude",    "120", "--x-size", "16", "--y-size",
        "16",     "--size",  "128x128",    "--height-range", "full"};
    Ok(With(turbulence, {"--height", Path("full.png")}));
    Ok(With(turbulence, {"--height", Path("full.tif")}));
    const Pixmap full = Read16(Path("full.png"));
    const Tiff ff = ReadTiff(Path("full.tif"));
    // The extremes start at the opposite ends, so the first sample replaces them. The PNG has two
    // bytes a sample, hence half its byte count as the loop's limit, and the same i indexes the
    // TIFF.
    int lo = 65535, hi = 0;
    float flo = 1, fhi = 0;
    for (size_t i = 0; i < full.pixels.size() / 2; ++i) {
        const int h = full.pixels[2 * i] << 8 | full.pixels[2 * i + 1];
        lo = std::min(lo, h);
        hi = std::max(hi, h);
        flo = std::min(flo, ff.Float(i));
        fhi = std::max(fhi, ff.Float(i));
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 65535);
    // Compared exactly, without a tolerance: the stretch has to land on 0 and 1 themselves, not
    // near them.
    EXPECT_EQ(flo, 0.0f);
    EXPECT_EQ(fhi, 1.0f);
}

// Component c of pixel (x, y) of an 8-bit RGB image.
int At(const Pixmap &p, int x, int y, int c) {
    return p.pixels[3 * (size_t(y) * size_t(p.width) + size_t(x)) + size_t(c)];
}

TEST_F(Game, NormalMapsTileWithTheirTexture) {
    // One tile of a seamless texture, its normal map tiled 2 x 2, is the
    // normal map of the texture at twice the size: the differences wrap.
    const Strings rec = {"--noise",  "turbulence", "--amplitude",  "100", "--x-size",  "16",
                         "--y-size", "16",         "--max-random", "8",   "--pattern", "none"};
    Ok(With({"render", "--size", "128x128", "--normal", Path("n1.png")}, rec));
    Ok(With({"render", "--size", "256x256", "--normal", Path("n2.png")}, rec));
    Ok({"tile", Path("n1.png"), "-o", Path("n1x4.png")});
    EXPECT_EQ(ReadBack(Path("n1x4.png")).pixels, ReadBack(Path("n2.png")).pixels);
    // The tool makes the normals of one tile and copies them: they are
    // those of the whole height image, wrapped.
    Ok(With({"render", "--size", "256x256", "--height", Path("h2.tif")}, rec));
    const Tiff heights = ReadTiff(Path("h2.tif"));
    std::vector<uint8_t> whole(3 * 256 * 256);
    Q32NormalRequest q{};
    // The braces zero the request, so fields not set here are 0. Both strides are in bytes: 4 for
    // a float height and 3 for an RGB pixel, times 256 columns. The heights vector must outlive
    // the call, as the request only points into it.
    q.size = sizeof q;
    q.heights = reinterpret_cast<const float *>(heights.bytes.data());
    q.heightStride = 4 * 256;
    q.width = q.height = q.w = q.h = 256;
    // The run that made n2.png gives no --normal-strength, so the comparison below also ties the
    // tool's default to what strength 8 gives here.
    q.strength = 8.0f;
    q.flags = Q32_NORMAL_WRAP;
    q.rgb = whole.data();
    q.rgbStride = 3 * 256;
    ASSERT_EQ(q32NormalMap(&q), 1);
    EXPECT_EQ(whole, ReadBack(Path("n2.png")).pixels);
    // Not a whole number of tiles: the differences stop at the border, so
    // its first column is not the tile's.
    Ok(With({"render", "--size", "100x128", "--normal", Path("n3.png")}, rec));
    const Pixmap one = ReadBack(Path("n1.png")), cut = ReadBack(Path("n3.png"));
    // Only column 0 is compared, where a wrapped difference reaches over to the far edge and a
    // stopped one cannot. Both images are 128 rows high. One differing row is enough, since some
    // rows may agree by chance.
    int differ = 0;
    for (int y = 0; y < 128; ++y)
        differ += At(one, 0, y, 0) != At(cut, 0, y, 0);
    EXPECT_GT(differ, 0);
    // DirectX's green is OpenGL's turned over; 16 bits hold the 8 above.
    Ok(With({"render", "--size", "128x128", "--normal", Path("dx.png"), "--normal-y", "down"},
            rec));
    Ok(With({"render", "--size", "128x128", "--normal", Path("n16.png"), "--normal-bits", "16"},
            rec));
    const Pixmap dx = ReadBack(Path("dx.png")), deep = Read16(Path("n16.png"));
    ASSERT_EQ(deep.depth, 16);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            ASSERT_EQ(At(dx, x, y, 0), At(one, x, y, 0));
            // 128 stands for no slope, so turning green over is 256 - g: 200 becomes 56 and 128
            // stays. The tolerance of 1 allows for rounding.
            ASSERT_NEAR(At(dx, x, y, 1), 256 - At(one, x, y, 1), 1);
            const size_t i = 3 * (size_t(y) * 128 + size_t(x));
            // An 8-bit v matches v * 257 at 16 bits, so that 255 becomes 65535. Both sides are
            // divided by 256: v = 200 gives 51400 / 256, about 200.78. The tolerance of 1.0 is
            // thus one 8-bit step. Red alone is checked.
            ASSERT_NEAR(deep.pixels[2 * i] + deep.pixels[2 * i + 1] / 256.0,
                        At(one, x, y, 0) * 257 / 256.0, 1.0);
        }
    // A flat height faces straight out; the strength tilts the slopes.
    Ok({"render", "--noise", "turbulence", "--amplitude", "0", "--pattern", "none", "--size",
        "32x32", "--normal", Path("flat.png")});
    const Pixmap flat = ReadBack(Path("flat.png"));
    // Amplitude 0 without a pattern leaves nothing to slope, so x and y sit at the middle value
    // 128 and z is full.
    for (size_t i = 0; i < flat.pixels.size(); i += 3)
        ASSERT_EQ((std::vector<uint8_t>(&flat.pixels[i], &flat.pixels[i] + 3)),
                  (std::vector<uint8_t>{128, 128, 255}));
    Ok(With(
        {"render", "--size", "128x128", "--normal", Path("soft.png"), "--normal-strength", "0.5"},
        rec));
    const Pixmap soft = ReadBack(Path("soft.png"));
    long tilt = 0, softTilt = 0;
    for (size_t i = 0; i < soft.pixels.size(); i += 3) {
        // Blue is 255 where the surface faces straight out and falls as it tilts, so the sum of
        // what is missing measures the slope of the whole map.
        tilt += 255 - one.pixels[i + 2];
        softTilt += 255 - soft.pixels[i + 2];
    }
    // Less than a quarter of the default's tilt is asked for, a bound and not an exact ratio,
    // because blue does not fall in proportion to the strength.
    EXPECT_LT(softTilt * 4, tilt);
}

TEST_F(Game, OutputsByExtension) {
    const Strings rec = {"render", "--noise",  "turbulence", "--amplitude", "110",  "--x-size",
                         "8",      "--y-size", "8",          "--size",      "70x50"};
    Ok(With(rec, {"-o", Path("c.png"), "--index", Path("i.png")}));
    // The upper-case .TIF is deliberate: the extension must be recognised whatever its case.
    Ok(With(rec, {"-o", Path("c.TIF"), "--index", Path("i.tiff")}));
    const Tiff colour = ReadTiff(Path("c.TIF")), index = ReadTiff(Path("i.tiff"));
    EXPECT_EQ(colour.channels, 3);
    EXPECT_EQ(colour.bits, 8);
    EXPECT_EQ(colour.bytes, ReadBack(Path("c.png")).pixels);
    EXPECT_EQ(index.channels, 1);
    EXPECT_EQ(index.bytes, ReadBack(Path("i.png")).pixels);
    // With a mask: an alpha channel, as the PNG has it.
    WriteGrey(Path("m.png"), 70, 50, [](int x, int) { return uint8_t(x < 30 ? 0 : 255); });
    Ok(With(rec, {"--mask", Path("m.png"), "-o", Path("a.png")}));
    Ok(With(rec, {"--mask", Path("m.png"), "-o", Path("a.tif")}));
    EXPECT_EQ(ReadTiff(Path("a.tif")).bytes, ReadBack(Path("a.png")).pixels);
    // Any other extension is refused before anything is written; '-' and
    // names without one are PNG.
    for (const char *name : {"x.jpg", "x.exr", "x.png.bak"}) {
        // The good name comes along with the bad one, so the check after the loop can show that no
        // output was written before all names were looked at. In x.png.bak the last extension
        // decides.
        const Result r = Run(With(rec, {"-o", Path("ok.png"), "--normal", Path(name)}));
        EXPECT_EQ(r.code, 2) << name;
        EXPECT_NE(r.err.find("q32tex writes .png, .tif and .tiff files"), std::string::npos)
            << r.err;
    }
    EXPECT_FALSE(Exists(Path("ok.png")));
    const Result out = Ok(With(rec, {"-o", "-"}));
    // A PNG file starts with the byte 0x89 and then the letters PNG, hence the offset of 1.
    EXPECT_EQ(out.out.substr(1, 3), "PNG");
    Ok(With(rec, {"-o", Path("plain")}));
    EXPECT_EQ(ReadBack(Path("plain")).pixels, ReadBack(Path("c.png")).pixels);
    // recolour and tile write TIFF too; a 16-bit PNG tiles at 16 bits.
    Ok({"recolour", Path("i.png"), "--palette", "oak", "-o", Path("r.tif")});
    EXPECT_EQ(ReadTiff(Path("r.tif")).channels, 3);
    Ok(With(rec, {"--height", Path("h.png")}));
    Ok({"tile", Path("h.png"), "--times", "3x2", "-o", Path("h3.png")});
    const Pixmap h = Read16(Path("h.png")), h3 = Read16(Path("h3.png"));
    ASSERT_EQ(h3.depth, 16);
    ASSERT_EQ(h3.width, 210);
    // 3 x 2 copies of 70 x 50 make 210 x 100. Pixel (150, 60) must equal (10, 10) of the source,
    // both bytes of it.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 210; ++x)
            ASSERT_EQ(std::memcmp(&h3.pixels[2 * (size_t(y) * 210 + x)],
                                  &h.pixels[2 * (size_t(y % 50) * 70 + x % 70)], 2),
                      0);
    Ok({"tile", Path("h.png"), "-o", Path("h2.tif")});
    const Tiff h2 = ReadTiff(Path("h2.tif"));
    EXPECT_EQ(h2.bits, 16);
    // The PNG sample is high byte first, while the left side takes the TIFF's low byte first, as
    // libtiff hands it over on a little-endian host: 0x1234 is 34 12 in h2 and 12 34 in h.
    EXPECT_EQ(h2.bytes[0] | h2.bytes[1] << 8, h.pixels[0] << 8 | h.pixels[1]); // host order
}

TEST_F(Game, FlatRecordsWarnWithTheOptionThatChangesThem) {
    const struct {
        Strings args;
        const char *warning; // "" for none
    } cases[] = {
        {{},
         "q32tex: warning: no noise: amplitude 0 makes every draw of the emboss grid 128, "
         "so pattern 9 (grid) shows alone (--amplitude changes it)"},
        {{"--noise", "turbulence", "--amplitude", "100", "--pattern", "none"},
         "q32tex: warning: the texture is one colour: xSize 1 and ySize 1 put every pixel on a "
         "lattice point, where the noise is 0 and there is no pattern (--x-size and --y-size "
         "changes it)"},
        {{"--noise", "turbulence", "--amplitude", "100", "--x-size", "1", "--y-size", "16"},
         "q32tex: warning: xSize 1 puts every column on a lattice plane"},
        {{"--noise", "turbulence", "--amplitude", "100", "--x-size", "16", "--y-size", "16",
          "--keys", "0:10,20,30/255:10,20,30", "--hue", "0"},
         "q32tex: warning: the texture is one colour (10,20,30): every grey level it reaches "
         "has that colour"},
        {{"--noise", "turbulence", "--amplitude", "100", "--x-size", "16", "--y-size", "16"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Joined(c.args));
        for (const char *threads : {"1", "4"}) {
            // Ok also states that a warning does not change the exit code: a flat record still
            // renders.
            const Result r = Ok(With(
                {"render", "--threads", threads, "--size", "64x64", "-o", Path("f.png")}, c.args));
            EXPECT_TRUE(Exists(Path("f.png")));
            if (*c.warning)
                EXPECT_EQ(r.err.rfind(c.warning, 0), 0u) << r.err;
            else
                EXPECT_EQ(r.err, "");
        }
    }
}

TEST_F(Game, RecolourOnThreadsIsTheExportsRecolouring) {
    // The table is written by the same render as the index image, because the second way of
    // recolouring below reads it back.
    Ok({"render", "--noise", "turbulence", "--amplitude", "140", "--x-size", "9", "--size",
        "301x77", "--index", Path("i.png"), "--table", Path("t.tab")});
    // A named palette with a hue, a table file, and forced numbers that do not fit in 16 bits:
    // 70000 and 65600 are both above 65535. The 77 rows do not divide evenly by 6 threads; 12 each
    // would leave 5.
    for (const Strings &how :
         {Strings{"--palette", "glacier", "--hue", "120"}, Strings{"--table", Path("t.tab")},
          Strings{"--force", "--palette", "70000", "--hue", "65600"}}) {
        SCOPED_TRACE(Joined(how));
        Ok(With({"recolour", Path("i.png"), "--threads", "1", "-o", Path("one.png")}, how));
        Ok(With({"recolour", Path("i.png"), "--threads", "6", "-o", Path("six.png")}, how));
        // Pixels are compared here, not file bytes, so this checks the colours alone.
        EXPECT_EQ(ReadBack(Path("one.png")).pixels, ReadBack(Path("six.png")).pixels);
    }
}

} // namespace
