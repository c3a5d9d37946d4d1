// Seamless tiling as q32tex offers it: the sizes --seamless picks and
// refuses, the wrap of every record that tiles measured on its own tile, what
// info tells, and seeds that give independent textures.
#include "tool_support.h"

#include <cmath>
#include <cstdio>

namespace {

using namespace tooltest;

class Seamless : public ToolTest {};

// Runs one render per row of the table. A row that expects code 0 is judged by the size of the PNG
// read back, so by what was really written; a row that expects code 2 is judged by a fragment of
// the error text and by the absence of an output file.
TEST_F(Seamless, SizesAcceptedAndRefused) {
    // The mask is 100 pixels a side, and the row that uses it gives no --size: the refusal names
    // 100x100, so the size under test there comes from the mask, and 100 is no multiple of 128.
    WriteGrey(Path("m.png"), 100, 100, [](int, int) { return uint8_t(255); });
    const Strings gradient = {"--noise",  "gradient", "--x-size",     "8",
                              "--y-size", "8",        "--max-random", "16"}; // a tile of 128
    // Its own tile is 8 x 16 = 128 wide and 8 x 8 = 64 high. One tile of 1024x512 needs maxRandom
    // 64, since 64 x 16 = 1024 and 64 x 8 = 512. At 1000 wide, 1000 / 16 = 62.5 falls between 62
    // and 63, which give 992x496 and 1008x504. A square cannot be one tile unless ySize becomes
    // 16.
    const Strings plain = {"--noise",  "turbulence", "--amplitude",  "100", "--x-size",  "16",
                           "--y-size", "8",          "--max-random", "8",   "--pattern", "none"};
    // Both lists are taken by value, so appending to a leaves gradient and plain as they were for
    // the next row. The extra options come after the base ones.
    auto with = [](Strings a, Strings b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The sizes follow from the tile, maxRandom x xSize by maxRandom x ySize. With 3, 5 and 30 a
    // tile is 90x150, and 270x300 holds 3 x 2 of them. For wood at 1000x1000 the width lies
    // between 3 x 256 = 768 and 4 x 256 = 1024, the height between 31 x 32 = 992 and 32 x 32 =
    // 1024, which gives the two sizes in the message.
    const struct {
        Strings args;
        int code;
        std::string expected; // "WxH" written, or part of the message
    } cases[] = {
        {{"--preset", "wood"}, 0, "256x256"},   // tile 256 x 32: 8 tiles down
        {{"--preset", "clouds"}, 0, "256x256"}, // one tile
        {gradient, 0, "256x256"},               // two tiles a side
        {{"--noise", "gradient", "--x-size", "3", "--y-size", "5", "--max-random", "30"},
         0,
         "270x300"},
        {{"--preset", "wood", "--size", "512x64"}, 0, "512x64"},
        {{"--preset", "wood", "--size", "1000x1000"},
         2,
         "1000x1000 is not a whole number of 256x32 tiles; the nearest sizes that are: "
         "768x992 and 1024x1024"},
        {with(gradient, {"--mask", Path("m.png")}), 2, "100x100 is not a whole number of 128x128"},
        {{"--preset", "marble"}, 2, "pattern 1 (wave) does not repeat with the tile"},
        {with(gradient, {"--pattern", "blocks"}), 2, "pattern 14 (blocks) does not repeat"},
        {{}, 2, "the emboss path lays one random grid"},
        {{"--noise", "gradient", "--x-size", "0"}, 2, "xSize 0 gives no tile"},
        {{"--noise", "gradient", "--coor-type", "3", "--x-size", "8", "--y-size", "16"},
         2,
         "xSize (8) is a multiple of ySize (16)"},
        {{"--noise", "gradient", "--coor-type", "3", "--x-size", "16", "--y-size", "8"},
         0,
         "640x320"},
        {{"--force", "--noise", "gradient", "--max-random", "1000", "--x-size", "100"},
         2,
         "larger than an image can be"},
        // Without a pattern one tile becomes the whole image.
        {with(plain, {"--size", "1024x512"}), 0, "1024x512"},
        {with(plain, {"--size", "1000x1000"}), 2,
         "1000x1000 cannot be one tile of xSize 16 by ySize 8 (a tile is maxRandom x 16 by 8 x "
         "maxRandom); the nearest sizes that can: 992x496 and 1008x504 (--seamless=repeat "
         "repeats the record's own tile)"},
        {with(plain, {"--size", "1024x1024"}), 2, "; or --y-size 16 for 1024x1024"},
        {with(plain, {"--seamless=repeat", "--size", "1000x1000"}), 2,
         "1000x1000 is not a whole number of 128x64 tiles"},
        {with(plain, {"--seamless=repeat", "--size", "1024x512"}), 0, "1024x512"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Joined(c.args));
        // The plain --seamless comes first and the row's options after it, so a row with
        // --seamless=repeat passes both forms and expects the later one to hold: its 1000x1000 is
        // refused for the 128x64 tile, not for failing to be one tile.
        Strings args = {"render", "--seamless", "-o", Path("s.png")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = Run(args);
        ASSERT_EQ(r.code, c.code) << r.err;
        if (c.code == 0) {
            const Pixmap p = ReadBack(Path("s.png"));
            EXPECT_EQ(std::to_string(p.width) + "x" + std::to_string(p.height), c.expected);
        } else {
            EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
            EXPECT_FALSE(Exists(Path("s.png")));
        }
        // All rows write to the same s.png. Without this removal, a refused row after a successful
        // one would find the earlier image, and the check that nothing was written would fail.
        unlink(Path("s.png").c_str());
    }
}

TEST_F(Seamless, TheTileCommandRepeatsAnImage) {
    // One tile of wood, tiled 2 x 8, is wood rendered at that size.
    ASSERT_EQ(
        Run({"render", "--preset", "wood", "--seamless", "--size", "256x32", "-o", Path("one.png")})
            .code,
        0);
    Result r = Run({"tile", Path("one.png"), "--times", "2x8", "-o", Path("tiled.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    // This render goes without --seamless. Its pixels match the tiled ones only if the texture
    // itself repeats every 256 columns and 32 rows, so equality checks the tile command and the
    // tile size together.
    ASSERT_EQ(Run({"render", "--preset", "wood", "--size", "512x256", "-o", Path("big.png")}).code,
              0);
    EXPECT_TRUE(ReadBack(Path("tiled.png")).pixels == ReadBack(Path("big.png")).pixels);
    // Any PNG, alpha kept; the default is 2 x 2.
    WriteGrey(Path("g.png"), 3, 2, [](int x, int y) { return uint8_t(x * 10 + y); });
    r = Run({"tile", Path("g.png"), "-o", Path("g2.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    const Pixmap g2 = ReadBack(Path("g2.png"));
    ASSERT_EQ(g2.width, 6);
    ASSERT_EQ(g2.height, 4);
    // The remainders take each output pixel back to its source pixel: (4, 3) comes from (1, 1),
    // whose grey is 1 x 10 + 1 = 11. The six source pixels all differ, so a shifted or swapped
    // copy shows.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(g2.pixels[size_t(y * 6 + x)], (x % 3) * 10 + y % 2);
    r = Run({"tile", Path("g.png"), "--times", "30000x1", "-o", Path("x.png")});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("90000x2 is larger than an image can be"), std::string::npos) << r.err;
}

// The largest step between neighbours across the wrap edges of one tile
// (the last column to the first, the last row to the first: the middle
// lines of the image rolled by half) and the largest step anywhere else.
struct Wrap {
    int across = 0, inside = 0;
};

Wrap MeasureWrap(const Pixmap &g) {
    Wrap w;
    const int W = g.width, H = g.height;
    // The remainders send column W to column 0 and row H to row 0, so the loop below treats the
    // step over the edge like any other step between neighbours.
    auto at = [&](int x, int y) { return int(g.pixels[size_t(y % H) * W + size_t(x % W)]); };
    // Looks only right and down from each pixel, which meets each neighbouring pair once, wrap
    // pairs included. The two directions are sorted separately: in the last row of a middle column
    // the step down counts as across, while the step right counts as inside.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int dx = std::abs(at(x + 1, y) - at(x, y));
            const int dy = std::abs(at(x, y + 1) - at(x, y));
            (x == W - 1 ? w.across : w.inside) = std::max(x == W - 1 ? w.across : w.inside, dx);
            (y == H - 1 ? w.across : w.inside) = std::max(y == H - 1 ? w.across : w.inside, dy);
        }
    return w;
}

TEST_F(Seamless, OneTileTheWholeImageRepeatsNothingInside) {
    // 512 x 512 as one tile (maxRandom 32) against the record's tile of 128
    // x 128 repeated: both wrap without a step, only the first holds no copy.
    const Strings plain = {"render",   "--noise",    "turbulence", "--amplitude", "100",
                           "--x-size", "16",         "--y-size",   "16",          "--max-random",
                           "8",        "--pattern",  "none",       "--size",      "512x512",
                           "--index",  Path("i.png")};
    for (const char *mode : {"--seamless", "--seamless=repeat"}) {
        SCOPED_TRACE(mode);
        Strings args = plain;
        args.push_back(mode);
        const Result r = Run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const Pixmap g = ReadBack(Path("i.png"));
        const Wrap w = MeasureWrap(g);
        EXPECT_LE(w.across, w.inside);
        int same = 0; // pixels equal to the one a tile of 128 further on
        // x ends at 384 = 512 - 128, so that the partner 128 columns further on is still in the
        // same row. That makes 512 x 384 = 196608 pairs.
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 384; ++x)
                same +=
                    g.pixels[size_t(y) * 512 + size_t(x)] == g.pixels[size_t(y) * 512 + x + 128];
        // Unrelated pixels can share a level by chance, so anything below a tenth of the pairs,
        // 19660, is tolerated; with repeated tiles every pair must match.
        if (std::string(mode) == "--seamless")
            EXPECT_LT(same, 512 * 384 / 10);
        else
            EXPECT_EQ(same, 512 * 384);
    }
}

TEST_F(Seamless, NothingAtTheWrapIsSteeperThanInside) {
    // The gallery's base records (tiles of 128), over every pattern that
    // tiles and every coordinate type that uses the third coordinate, then
    // every shipped preset that tiles; each rendered as exactly one tile,
    // so that no copy of the tile edge lies inside the image.
    const char *const bases[3] = {
        "--noise gradient --x-size 8 --y-size 8 --max-random 16 --palette 5",
        "--noise diff --amplitude 40 --x-size 16 --y-size 16 --max-random 8 --palette 9",
        "--noise turbulence --amplitude 100 --shift 35 --hi-freq 3 --x-size 16 --y-size 16 "
        "--max-random 8 --palette 15",
    };
    auto split = [](const std::string &s) {
        Strings out;
        std::istringstream in(s);
        for (std::string w; in >> w;)
            out.push_back(w);
        return out;
    };
    std::vector<std::pair<std::string, Strings>> records;
    for (const char *base : bases)
        for (int kind = 0; kind <= 16; ++kind)
            for (const char *coor : {"1", "2", "3", "4"}) {
                if (kind == 1 || kind == 14)
                    continue; // these do not repeat with the tile (see the tiling test)
                Strings a = split(base);
                // Each base has xSize x maxRandom = 128, as 8 x 16 or 16 x 8, and the same for
                // ySize, so this size is exactly one tile.
                a.insert(a.end(), {"--pattern", std::to_string(kind), "--coor-type", coor, "--size",
                                   "128x128"});
                records.push_back({Joined(a), a});
            }
    for (const std::string &name : ListDir(Q32TEX_PRESETS)) {
        const std::string preset = std::string(Q32TEX_PRESETS) + "/" + name;
        // The tool itself is asked whether a preset tiles and how large its tile is, so a new
        // preset in the directory joins the test without an entry here.
        const Result info = Run({"info", "--preset", preset, "--json"});
        ASSERT_EQ(info.code, 0) << info.err;
        if (info.out.find("\"tiles\": true") == std::string::npos)
            continue;
        int w = 0, h = 0;
        // The scan starts at the quoted key "tile", whose closing quote keeps it from matching
        // "tiles". Both numbers must be read; for wood they are 256 and 32, which become --size
        // 256x32.
        ASSERT_EQ(std::sscanf(info.out.c_str() + info.out.find("\"tile\": "),
                              "\"tile\": {\"width\": %d, \"height\": %d}", &w, &h),
                  2);
        records.push_back(
            {name, {"--preset", preset, "--size", std::to_string(w) + "x" + std::to_string(h)}});
    }
    int presets = 0;
    for (const auto &[name, args] : records) {
        SCOPED_TRACE(name);
        Strings run = {"render", "--seamless", "--index", Path("i.png")};
        run.insert(run.end(), args.begin(), args.end());
        const Result r = Run(run);
        ASSERT_EQ(r.code, 0) << r.err;
        const Wrap w = MeasureWrap(ReadBack(Path("i.png")));
        // The limit is the image's own steepest inner step, so smooth and rough records are judged
        // alike without a fixed tolerance.
        EXPECT_LE(w.across, w.inside);
        // Adds one for a name holding .preset. The names built from options have none, so this
        // counts the files alone.
        presets += name.find(".preset") != std::string::npos;
        std::printf("wrap %3d inside %3d  %s\n", w.across, w.inside, name.c_str());
    }
    // Presets that do not tile are skipped silently above, so without this bound a listing with no
    // tiling preset would pass unnoticed.
    EXPECT_GE(presets, 5); // the shipped presets that tile were all measured
}

class Info : public ToolTest {};

TEST_F(Info, TellsTheTileTheOctavesAndTheKeys) {
    // Fragments that must occur in the output, once for plain text and once for --json. The
    // numbers follow from the tile: wood at 1000x1000 holds 1000 / 256 = 3.91 by 1000 / 32 = 31.25
    // copies, and with maxRandom 40 and xSize 16 a side of 1024 holds 1024 / 640 = 1.60. The row
    // with no options describes the default record.
    const struct {
        Strings args;
        std::vector<std::string> text, json;
    } cases[] = {
        {{"--preset", "wood"},
         {"tile      256x32 pixels (maxRandom 4 x xSize 64 by ySize 8 x maxRandom 4)",
          "tiles     yes: any whole number of tiles; --seamless renders 256x256",
          "octaves   2: octaves 1 ... 2 summed",
          "palette 8 (Oak), hue 0, 10 keys:", "          0:198,146,84"},
         {"\"tile\": {\"width\": 256, \"height\": 32}", "\"tiles\": true", "\"why\": null",
          "\"seamlessSize\": {\"width\": 256, \"height\": 256}", "\"octaves\": 2",
          "\"palette\": \"Oak\"", "{\"level\": 0, \"r\": 198, \"g\": 146, \"b\": 84}"}},
        {{"--preset", "wood", "--size", "1000x1000", "--seed", "3"},
         {"size      1000x1000: 1000x1000 is not a whole number of 256x32 tiles",
          "period    maxRandom 4: the tile repeats; 1000x1000 holds 3.91 x 31.25 copies",
          "seed      3: its own noise basis and emboss draws"},
         {"\"size\": {\"width\": 1000, \"height\": 1000, \"seamless\": false}", "\"seed\": 3",
          "\"period\": {\"maxRandom\": 4, \"across\": 3.91, \"down\": 31.25}"}},
        {{"--noise", "turbulence", "--x-size", "16", "--y-size", "16", "--amplitude", "100",
          "--pattern", "none", "--size", "1024x1024"},
         {"period    maxRandom 40: the tile repeats; 1024x1024 holds 1.60 x 1.60 copies",
          "seamless  1024x1024 with maxRandom 64: one tile is the whole image (1 copy)"},
         {"\"seamless\": {\"width\": 1024, \"height\": 1024, \"maxRandom\": 64", "\"unique\": true",
          "\"flat\": null"}},
        {{"--noise", "turbulence", "--x-size", "16", "--y-size", "16", "--amplitude", "100",
          "--pattern", "none", "--size", "1280x1280", "--seamless=repeat"},
         {"seamless  1280x1280 with maxRandom 40: 2 x 2 copies of the 640x640 tile"},
         {"\"across\": 2, \"down\": 2, \"unique\": false"}},
        {{"--noise", "gradient", "--x-size", "8", "--y-size", "8", "--size", "1024x1024"},
         {"period    maxRandom 40: the tile repeats; 1024x1024 holds 3.20 x 3.20 copies",
          "seamless  no: 1024x1024 is not a whole number of 320x320 tiles",
          "          pattern 9 (grid) is laid out on the record's tile of 320x320, which stays "
          "the period"},
         {"\"why\": \"1024x1024 is not a whole number"}},
        {{"--size", "64x64"},
         {"warning   no noise: amplitude 0 makes every draw of the emboss grid 128, so pattern 9 "
          "(grid) shows alone (--amplitude changes it)"},
         {"\"flat\": {\"kind\": \"noNoise\", \"reason\": \"amplitude 0 makes every draw"}},
        {{},
         {"tiles     no: the emboss path lays one random grid",
          "octaves   none: the emboss path (hiFreq 2 is the emboss distance)",
          "palette 12 (Default), hue 40, 26 keys:"},
         {"\"tiles\": false", "\"seamlessSize\": null", "\"octaves\": 0", "\"hue\": 40"}},
        {{"--noise", "turbulence", "--hi-freq", "2000", "--force", "--keys", "0:1,2,3/255:4,5,6"},
         {"octaves   1024: octaves 1 ... 1024 summed", "hue 40, 2 keys:"},
         {"\"octaves\": 1024", "\"palette\": null"}},
        {{"--noise", "gradient", "--pattern", "wave"},
         {"noise     gradient, pattern 1 (wave)", "octaves   1: gradient noise, no octave sum",
          "tiles     no: pattern 1 (wave) does not repeat with the tile"},
         {"\"pattern\": \"wave\"", "\"why\": \"pattern 1 (wave) does not repeat"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Joined(c.args));
        for (bool json : {false, true}) {
            Strings args = {"info"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            if (json)
                args.push_back("--json");
            const Result r = Run(args);
            ASSERT_EQ(r.code, 0) << r.err;
            for (const std::string &line : json ? c.json : c.text)
                EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
        }
    }
}

// Pearson correlation of two grey images.
double Correlation(const Pixmap &a, const Pixmap &b) {
    // The means need a pass of their own, because the sums below use distances from them. The
    // pixel count comes from a, so b must have at least as many pixels.
    double ma = 0, mb = 0;
    const size_t n = a.pixels.size();
    for (size_t i = 0; i < n; ++i) {
        ma += a.pixels[i];
        mb += b.pixels[i];
    }
    ma /= double(n);
    mb /= double(n);
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = a.pixels[i] - ma, y = b.pixels[i] - mb;
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    // Lies between -1 and 1. For an image of one level the divisor is 0 and the result is not a
    // number; then the comparison with 0.2 in the caller is false, and the test fails instead of
    // passing.
    return ab / std::sqrt(aa * bb);
}

class Seeds : public ToolTest {
  protected:
    // Renders the record at 512x512 and returns the index image. The options in more go last,
    // after those of the record. Every call writes the same g.png, so the result is read into
    // memory before the next call replaces the file.
    Pixmap Grey(const std::string &record, const Strings &more) {
        std::istringstream in(record);
        Strings args = {"render", "--size", "512x512", "--index", Path("g.png")};
        for (std::string w; in >> w;)
            args.push_back(w);
        args.insert(args.end(), more.begin(), more.end());
        const Result r = Run(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return ReadBack(Path("g.png"));
    }
};

TEST_F(Seeds, SeedsGiveIndependentTextures) {
    // Records without a background pattern (a pattern stays where it is for
    // every seed, so images with one share it), seeds 0 … 4 pair by pair.
    // The period must give the seeds room: at maxRandom 2 … 8 a basis of so
    // few gradients cannot make independent textures (the README's table).
    const char *const records[] = {
        "--noise turbulence --amplitude 100 --x-size 16 --y-size 16 --max-random 40 --pattern 0",
        "--noise gradient --x-size 16 --y-size 16 --max-random 16 --pattern 0",
        "--noise gradient --coor-type 4 --x-size 16 --y-size 16 --max-random 40 --pattern 0",
        "--noise diff --amplitude 40 --x-size 16 --y-size 16 --max-random 40 --pattern 0",
        "--noise emboss --amplitude 100 --x-size 4 --y-size 4 --max-random 32 --pattern 0",
    };
    for (const char *record : records) {
        SCOPED_TRACE(record);
        std::vector<Pixmap> seeds;
        for (const char *seed : {"0", "1", "2", "3", "4"})
            seeds.push_back(Grey(record, {"--seed", seed}));
        // Five seeds give 10 pairs. The absolute value counts an inverted copy, with a correlation
        // near -1, as dependent too.
        for (size_t a = 0; a < seeds.size(); ++a)
            for (size_t b = a + 1; b < seeds.size(); ++b)
                EXPECT_LT(std::fabs(Correlation(seeds[a], seeds[b])), 0.2) << a << " " << b;
        // Seed 0 is the record's own texture, on one thread or many.
        EXPECT_EQ(seeds[0].pixels, Grey(record, {"--threads", "1"}).pixels);
    }
    // At the shortest period seeds still differ, where shifting a coordinate
    // gave seed 2 the texture of seed 0.
    const char *shortest = "--noise turbulence --amplitude 100 --x-size 16 --y-size 16 "
                           "--max-random 2 --pattern 0";
    EXPECT_NE(Grey(shortest, {}).pixels, Grey(shortest, {"--seed", "2"}).pixels);
    // The largest seed is taken, one more is refused; a seed that cannot
    // change anything is refused.
    const char *plain = "--noise turbulence --amplitude 90 --x-size 8 --y-size 8";
    // 4294967295 is 2^32 - 1, the largest value of 32 unsigned bits; the first refused row below
    // is one more.
    EXPECT_NE(Grey(plain, {"--seed", "4294967295"}).pixels, Grey(plain, {}).pixels);
    for (const Strings &args :
         {Strings{"--seed", "4294967296"}, Strings{"--seed", "-1"},
          Strings{"--seed", "1", "--noise", "emboss", "--amplitude", "0"},
          Strings{"--seed", "1", "--noise", "turbulence", "--amplitude", "0"}}) {
        SCOPED_TRACE(Joined(args));
        Strings run = {"render", "-o", Path("x.png")};
        run.insert(run.end(), args.begin(), args.end());
        const Result r = Run(run);
        EXPECT_EQ(r.code, 2);
        // args[1] is the seed. The rows with seed 1 are in range but have amplitude 0, where no
        // noise is left to change; the other two fail on the number itself, and the message names
        // the option.
        EXPECT_NE(r.err.find(args[1] == "1" ? "a seed would change nothing" : "--seed: "),
                  std::string::npos)
            << r.err;
    }
}

} // namespace
