// q32tex end to end: runs the built tool and checks its files against the
// library's own results.
#include "q32preset.h"
#include "tool_support.h"

#include <signal.h>

namespace {

using namespace tooltest;

// Starts the q32tex binary as a child process and judges it by its exit code, its error text and
// the files it leaves. Where a picture is checked, the reference comes from calling the library
// inside the test process or from a second run of the tool that has to agree. Files go through
// Path() into dir_, and several tests demand an exact or empty listing of that directory, so a
// test must start with it empty. The last tests interrupt the child with signals and need the
// order start, wait for a sign of life, signal, reap.
class Tool : public ToolTest {};

// ---- render ---------------------------------------------------------------

struct RenderCase {
    const char *name;
    // Added after the output options in the command line; a --size in here stops the loop below
    // from adding its own.
    Strings args;
    // Has to set the same fields as args, starting from the defaults of a fresh Rec. A field
    // changed in only one of the two makes the pixel comparison fail.
    std::function<void(Rec &)> same; // the same record, made in the test
    // The size both renders must have. 256 by 256 also means that no --size is passed, so the
    // first case checks the size the tool picks by itself.
    int w, h;
};

TEST_F(Tool, RenderMatchesTheLibrary) {
    const RenderCase cases[] = {
        {"defaults", {}, [](Rec &) {}, 256, 256},
        {"gradient bricks palette 7",
         {"--noise", "gradient", "--pattern", "4", "--palette", "7", "--x-size", "3",
          "--max-random", "50"},
         [](Rec &r) { // a palette without --hue renders unshifted
             // The option takes a name or a number and the record holds the number: gradient is 0
             // here, turbulence is 2 further down, and the diff case passes 1 directly.
             r.td->noiseType = 0;
             r.td->backImage = 4;
             r.td->hue = 0;
             r.Palette(7);
             r.td->xSize = 3;
             r.td->maxRandom = 50;
         },
         200,
         120},
        {"turbulence, keys, no blend",
         {"--noise=turbulence", "--amplitude", "150", "--shift", "20", "--hi-freq", "5", "--keys",
          "0:0,0,64/128:255,128,0/255:255,255,255", "--better-quality", "0", "--hue", "0",
          "--pattern", "0", "--coor-type", "3"},
         [](Rec &r) {
             r.td->noiseType = 2;
             r.td->amplitude = 150;
             r.td->shift = 20;
             r.td->hiFreq = 5;
             // A key in the record is the level, the three colour values in the order of the
             // option text, and a closing 0. So 0:0,0,64 becomes {0, 0, 0, 64, 0}, and
             // 128:255,128,0 becomes {128, 255, 128, 0, 0}.
             r.Keys({{0, 0, 0, 64, 0}, {128, 255, 128, 0, 0}, {255, 255, 255, 255, 0}});
             r.td->betterQuality = 0;
             r.td->hue = 0;
             r.td->backImage = 0;
             r.td->coorType = 3;
         },
         97,
         61},
        {"diff noise, every field",
         {"--noise",     "1",  "--x-size",         "2",  "--y-size",      "4",
          "--coor-type", "4",  "--shift",          "60", "--amplitude",   "80",
          "--hi-freq",   "3",  "--dnoise-fact",    "30", "--dnoise-bias", "10",
          "--xyz-coor",  "70", "--max-random",     "32", "--hue",         "200",
          "--pattern",   "13", "--better-quality", "1"},
         [](Rec &r) {
             *r.td = TextureData{
                 1, 1, 2, 4, 4, 60, 80, 3, 30, 10, 70, 32, 200, 13, r.td->colorCount, r.td->colors};
         },
         128,
         160},
        {"emboss beyond the dialog range with --force",
         {"--force", "--amplitude", "300", "--hi-freq", "-1", "--size", "64x64"},
         [](Rec &r) {
             // Both values are outside the ranges the tool accepts without --force. The library
             // still renders them, so the forced run has to hand them on unclamped to match.
             r.td->amplitude = 300;
             r.td->hiFreq = -1;
         },
         64,
         64},
    };
    for (const RenderCase &c : cases) {
        SCOPED_TRACE(c.name);
        Strings args = {"render",      "-o",      Path("t.png"), "--index",
                        Path("i.png"), "--table", Path("t.tab")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Adds the size in the form WIDTHxHEIGHT, such as 200x120, unless the case is 256 by 256
        // or names a size already. The forced case carries 64x64 in its own arguments, and a
        // second --size would no longer test the command line as written there.
        if (c.w != 256 || c.h != 256) {
            bool sized = false;
            for (const std::string &a : c.args)
                sized |= a == "--size";
            if (!sized) {
                args.push_back("--size");
                args.push_back(std::to_string(c.w) + "x" + std::to_string(c.h));
            }
        }
        const Result r = Run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        // A new record for each case, so that no field set by an earlier case reaches this one.
        Rec rec;
        c.same(rec);
        // The reference is rendered in this process from the record alone; the tool's command line
        // has no part in it. Equal bytes therefore show both that the options were parsed into the
        // right fields and that the files were written without loss.
        const LibraryRender lib = RenderInTest(rec.td, c.w, c.h);
        const Pixmap colour = ReadBack(Path("t.png")), index = ReadBack(Path("i.png"));
        EXPECT_EQ(colour.channels, 3);
        EXPECT_EQ(colour.width, c.w);
        EXPECT_EQ(colour.height, c.h);
        EXPECT_TRUE(colour.pixels == lib.colour.pixels);
        EXPECT_EQ(index.channels, 1);
        EXPECT_TRUE(index.pixels == lib.index.pixels);
        // The table file is 768 raw bytes without a header. The length is passed explicitly
        // because a table may hold zero bytes, at which a string built from the pointer alone
        // would end.
        EXPECT_EQ(Slurp(Path("t.tab")),
                  std::string(reinterpret_cast<const char *>(lib.table), 768));
    }
}

TEST_F(Tool, MaskGivesTheSizeAndHidesWhatLiesOutside) {
    // A chessboard of 30-pixel squares, 5 across and 3 down. The square at the top left has (0 +
    // 0) % 2 = 0 and is outside; its right neighbour has 1 and is inside with the value 200, which
    // also shows that a mask need not hold 255 to count.
    WriteGrey(Path("mask.png"), 150, 90,
              [](int x, int y) { return uint8_t((x / 30 + y / 30) % 2 ? 200 : 0); });
    const Pixmap mask = ReadBack(Path("mask.png"));
    // Alpha by default: transparent outside the mask; black with --mask-fill.
    // The emboss path leaves its grids outside the mask, which must not show.
    for (const char *noise : {"gradient", "emboss"})
        for (const char *fill : {"alpha", "black"}) {
            SCOPED_TRACE(std::string(noise) + " " + fill);
            const Result r =
                Run({"render", "--noise", noise, "--mask", Path("mask.png"), "--mask-fill", fill,
                     "-o", Path("m.png"), "--index", Path("i.png")});
            ASSERT_EQ(r.code, 0) << r.err;
            Rec rec;
            rec.td->noiseType = std::string(noise) == "gradient" ? 0 : 3;
            // Width and height are 0 because the library takes them from the mask, as the tool
            // must: the picture has to come out 150 by 90 although no size is given.
            const LibraryRender lib = RenderInTest(rec.td, 0, 0, &mask);
            const Pixmap got = ReadBack(Path("m.png")), index = ReadBack(Path("i.png"));
            const bool alpha = std::string(fill) == "alpha";
            ASSERT_EQ(got.width, 150);
            ASSERT_EQ(got.height, 90);
            // Only the alpha form needs a fourth channel; with a black fill the picture stays
            // plain RGB. The loop below uses this count as its stride, so a wrong one has to stop
            // the test here.
            ASSERT_EQ(got.channels, alpha ? 4 : 3);
            ASSERT_EQ(index.channels, 1);
            // Mismatches are counted over all 13500 pixels and reported once, instead of one
            // failure for every differing byte.
            size_t wrong = 0;
            for (size_t i = 0; i < mask.pixels.size(); ++i) {
                const bool in = mask.pixels[i] != 0;
                // With alpha, the colours outside the mask must still be the library's, and only
                // the alpha byte hides them. With the black fill the same pixels must be 0.
                for (int c = 0; c < 3; ++c)
                    wrong += got.pixels[i * got.channels + c] !=
                             (in || alpha ? lib.colour.pixels[i * 3 + c] : 0);
                if (alpha)
                    wrong += got.pixels[i * 4 + 3] != (in ? 255 : 0);
                // The index image has no alpha channel, so outside the mask it must be 0 under
                // both kinds of fill.
                wrong += index.pixels[i] != (in ? lib.index.pixels[i] : 0);
            }
            EXPECT_EQ(wrong, 0u);
        }

    // A mask and a size contradict each other even if they happen to agree, so the tool refuses
    // the pair as a usage error with code 2 instead of preferring one.
    const Result clash =
        Run({"render", "--mask", Path("mask.png"), "--size", "10x10", "-o", Path("n.png")});
    EXPECT_EQ(clash.code, 2);
    EXPECT_NE(clash.err.find("the mask gives the size"), std::string::npos) << clash.err;
}

// ---- presets --------------------------------------------------------------

TEST_F(Tool, PresetRoundTrip) {
    // Options and values alternate, so the list can be appended to a command as it is. Noise is
    // given by name and the colours as keys, the two forms whose saved text is checked below.
    const Strings fields = {"--noise",
                            "diff",
                            "--x-size",
                            "2",
                            "--y-size",
                            "3",
                            "--coor-type",
                            "2",
                            "--shift",
                            "40",
                            "--amplitude",
                            "120",
                            "--hi-freq",
                            "4",
                            "--dnoise-fact",
                            "25",
                            "--dnoise-bias",
                            "5",
                            "--xyz-coor",
                            "33",
                            "--max-random",
                            "64",
                            "--hue",
                            "300",
                            "--pattern",
                            "7",
                            "--better-quality",
                            "0",
                            "--keys",
                            "0:10,20,30/100:200,100,0/255:255,255,255"};
    Strings save = {"render", "--save-preset", Path("a.preset"), "-o", Path("a.png")};
    save.insert(save.end(), fields.begin(), fields.end());
    ASSERT_EQ(Run(save).code, 0);
    const std::string text = Slurp(Path("a.preset"));
    // The noise type is saved under its field name but with its readable value. The keys, one
    // option split by slashes, become one line for each key.
    EXPECT_NE(text.find("noiseType = diff\n"), std::string::npos) << text;
    EXPECT_NE(text.find("key = 100:200,100,0\n"), std::string::npos) << text;

    // Loading and saving again gives the same file; rendering gives the same image.
    const Result again = Run({"render", "--preset", Path("a.preset"), "--save-preset",
                              Path("b.preset"), "-o", Path("b.png")});
    ASSERT_EQ(again.code, 0) << again.err;
    // Text that survives loading and saving byte for byte shows that the loader drops or rounds
    // nothing the file holds. The pixel comparison after it covers what the file might have failed
    // to record in the first place.
    EXPECT_EQ(Slurp(Path("b.preset")), text);
    EXPECT_TRUE(ReadBack(Path("a.png")).pixels == ReadBack(Path("b.png")).pixels);

    // Options after a preset override it.
    ASSERT_EQ(Run({"render", "--preset", Path("a.preset"), "--hue", "10", "--save-preset",
                   Path("c.preset")})
                  .code,
              0);
    EXPECT_NE(Slurp(Path("c.preset")).find("hue = 10\n"), std::string::npos);
    // This run has no -o: saving a preset counts as output enough, so it must succeed without
    // writing an image.
    EXPECT_FALSE(Exists(Path("c.png")));
}

TEST_F(Tool, PresetErrorsNameTheLine) {
    // The expected messages begin with the line number that follows the file name. Comments and
    // blank lines count: in the second text the faulty line comes after one of each and is
    // reported as 3. The last text is wrong only as a whole, so its message is matched without a
    // number.
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"xSize = 2\nwobble = 3\n", ":2: unknown field 'wobble'"},
        {"# comment\n\nhue 40\n", ":3: expected 'field = value'"},
        {"maxRandom = 0\n", ":1: 0 is out of range 1..256"},
        {"key = 0:1,2,3\nkey = 255:1,2\n", ":2: '255:1,2' is not a key"},
        {"palette = 60\n", ":1: 60 is out of range 1..53"},
        {"palette = 3\nkey = 0:0,0,0\n", "either 'palette' or 'key' lines"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the tool reads it. Opening it again for the next case discards the
        // previous text.
        std::ofstream(Path("bad.preset")) << c.text;
        const Result r = Run({"render", "--preset", Path("bad.preset"), "-o", Path("x.png")});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(Path("x.png")));
    }
}

// ---- recolour -------------------------------------------------------------

TEST_F(Tool, RecolourEqualsARenderWithoutBlending) {
    // Better quality is off, so a pixel's colour is just the table entry its index byte selects.
    // Only then can the index image and a palette or table rebuild the picture exactly; blended
    // colours could not be recovered from one index byte.
    ASSERT_EQ(Run({"render",      "--noise",   "turbulence",  "--amplitude",
                   "140",         "--pattern", "5",           "--palette",
                   "20",          "--hue",     "100",         "--better-quality",
                   "0",           "--size",    "180x140",     "-o",
                   Path("r.png"), "--index",   Path("i.png"), "--table",
                   Path("r.tab")})
                  .code,
              0);
    const Pixmap rendered = ReadBack(Path("r.png"));

    // Palette and hue must repeat those of the render, since the index image carries levels and no
    // colours.
    Result r =
        Run({"recolour", Path("i.png"), "--palette", "20", "--hue", "100", "-o", Path("p.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(ReadBack(Path("p.png")).pixels == rendered.pixels);

    // The same picture by the other route: the 768 bytes that the render saved hold its final
    // colours, hue included, so no --hue is given.
    r = Run({"recolour", Path("i.png"), "--table", Path("r.tab"), "-o", Path("t.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(ReadBack(Path("t.png")).pixels == rendered.pixels);

    // Hue 360 is the grey ramp: every channel equals the index byte.
    r = Run({"recolour", Path("i.png"), "--palette", "20", "--hue", "360", "-o", Path("g.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    const Pixmap grey = ReadBack(Path("g.png")), index = ReadBack(Path("i.png"));
    // Guards the loop below, which reads three bytes of the grey picture for one byte of the index
    // image.
    ASSERT_EQ(grey.pixels.size(), index.pixels.size() * 3);
    bool ramp = true;
    for (size_t i = 0; i < index.pixels.size(); ++i)
        for (int c = 0; c < 3; ++c)
            ramp &= grey.pixels[i * 3 + c] == index.pixels[i];
    EXPECT_TRUE(ramp);
}

// ---- bad input ------------------------------------------------------------

TEST_F(Tool, BadInputGivesOneLineAndNoFile) {
    // Tables on both sides of the required 768 bytes: 3 bytes are too few and 769 are one too
    // many. The long one must be refused, not cut to length.
    std::ofstream(Path("short.tab")) << "abc";
    std::ofstream(Path("long.tab")) << std::string(769, 'x');
    std::ofstream(Path("text.png")) << "not a png";
    WriteGrey(Path("idx.png"), 8, 8, [](int x, int) { return uint8_t(x * 30); });
    WriteGrey(Path("cut.png"), 64, 64, [](int x, int y) { return uint8_t(x * y); });
    const std::string whole = Slurp(Path("cut.png"));
    // The first half of a valid PNG still has the right signature, so it passes the test that
    // text.png fails and breaks only while being decoded. That is why its expected message is
    // "cannot read" and not "is not a PNG file".
    std::ofstream(Path("cut.png"), std::ios::binary) << whole.substr(0, whole.size() / 2);
    const std::string out = Path("x.png");
    struct Case {
        Strings args;
        // 2 stands for input that is wrong in itself: a bad option, a value out of range, a file
        // with the wrong content. 1 stands for a well-formed request that could not be carried
        // out, such as a file that cannot be opened or written, or a size beyond the library.
        int code;
        // Matched as a part of the error line. For 60000x60000 the limit is on bytes: 60000 x
        // 60000 x 3 = 10800000000, above 2147483647, although each side alone is allowed. Palette
        // 54 with --force gets another message, because force lifts the range check but cannot
        // supply a palette.
        const char *message;
    } cases[] = {
        {{"render", "--wobble", "3", "-o", out}, 2, "unknown option '--wobble'"},
        {{"render", "--x-size", "101", "-o", out}, 2, "--x-size: 101 is out of range 0..100"},
        {{"render", "--max-random", "0", "-o", out}, 2, "--max-random: 0 is out of range 1..256"},
        {{"render", "--hue", "12a", "-o", out}, 2, "'12a' is not a whole number"},
        {{"render", "--shift", "99999999999", "-o", out}, 2, "is not a whole number"},
        {{"render", "--noise", "plasma", "-o", out}, 2, "'plasma' is not a noise type"},
        {{"render", "--noise", "4", "-o", out}, 2, "--noise: 4 is out of range 0..3"},
        {{"render", "-o"}, 2, "option '--output' needs a value"},
        {{"render", "--hue", "40"}, 2, "no output"},
        {{"render", "stray", "-o", out}, 2, "unexpected argument 'stray'"},
        {{"render", "--size", "0x10", "-o", out}, 2, "--size: 0x10 is out of range"},
        {{"render", "--size", "big", "-o", out}, 2, "is not WIDTHxHEIGHT"},
        {{"render", "--keys", "0:1,2,3/300:1,2,3", "-o", out}, 2, "level 300 is out of range"},
        {{"render", "--keys", "0:1,2,256", "-o", out}, 2, "colour 256 is out of range"},
        {{"render", "--palette", "54", "-o", out}, 2, "--palette: 54 is out of range 1..53"},
        {{"render", "--force", "--palette", "54", "-o", out}, 2, "there is no palette 54"},
        {{"render", "--palette", "3", "--keys", "0:0,0,0", "-o", out}, 2, "use one"},
        {{"render", "--mask", Path("text.png"), "-o", out}, 2, "is not a PNG file"},
        {{"render", "--mask", Path("none.png"), "-o", out}, 1, "cannot open"},
        {{"render", "--preset", Path("none.preset"), "-o", out}, 1, "cannot open"},
        {{"render", "--size", "60000x60000", "-o", out},
         1,
         "60000x60000 is larger than the library renders"},
        // The host image of one thread: the same, not a failed allocation.
        {{"render", "--threads", "1", "--size", "60000x60000", "-o", out},
         1,
         "60000x60000 is larger than the library renders: width x height x 3 stays within "
         "2147483647 bytes (error 1001)"},
        {{"render", "-o", Path("no/such/dir.png")}, 1, "cannot write"},
        {{"render", "-o", dir_}, 1, "is a directory"},
        {{"recolour", Path("idx.png"), "-o", out}, 2, "give either --palette or --table"},
        {{"recolour", Path("idx.png"), "--palette", "1", "--table", Path("short.tab"), "-o", out},
         2,
         "give either"},
        {{"recolour", Path("idx.png"), "--table", Path("short.tab"), "-o", out},
         2,
         "holds 3 bytes; a colour table is 768"},
        {{"recolour", Path("idx.png"), "--table", Path("long.tab"), "-o", out},
         2,
         "holds more than 768 bytes"},
        {{"recolour", Path("idx.png"), "--palette", "2", "--hue", "361", "-o", out},
         2,
         "--hue: 361 is out of range 0..360"},
        {{"recolour", Path("text.png"), "--palette", "2", "-o", out}, 2, "is not a PNG file"},
        {{"recolour", Path("cut.png"), "--palette", "2", "-o", out}, 2, "cannot read '"},
        {{"recolour", Path("idx.png"), "--palette", "oak", "--hue", "x", "-o", out},
         2,
         "'x' is not a whole number"},
        {{"recolour", "--palette", "2", "-o", out}, 2, "no index image"},
        {{"palettes", "--hue", "-1", "-o", out}, 2, "--hue: -1 is out of range 0..360\n"},
        {{"palettes"}, 2, "no output"},
        {{"gallery", "--presets", Path("nodir"), "-o", out}, 1, "cannot open the preset directory"},
        {{"sculpt"}, 2, "unknown command 'sculpt'"},
    };
    for (const Case &c : cases) {
        std::string joined;
        for (const std::string &a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const Result r = Run(c.args);
        EXPECT_EQ(r.code, c.code);
        // rfind with position 0 can only match at the start, so this asks for the program's name
        // as a prefix. Together with the single newline below, it holds the error to exactly one
        // line.
        EXPECT_EQ(r.err.rfind("q32tex: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(out));
    }
    // Nothing but the inputs is left, no temporary file either.
    Strings left = ListDir(dir_);
    // A directory is listed in no fixed order, so the names are sorted before they are compared
    // with the sorted list.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (Strings{"cut.png", "idx.png", "long.tab", "short.tab", "text.png"}));
}

TEST_F(Tool, HelpForEveryCommand) {
    for (const char *command : {"render", "recolour", "info", "tile", "palettes", "gallery"}) {
        SCOPED_TRACE(command);
        const std::string usage = std::string("usage: q32tex ") + command;
        // Both ways of asking must succeed and print to standard output, beginning with the
        // command's own usage line.
        for (const Strings &args : {Strings{command, "--help"}, Strings{"help", command}}) {
            const Result r = Run(args);
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.out.rfind(usage, 0), 0u) << r.out;
            std::istringstream lines(r.out);
            for (std::string line; std::getline(lines, line);)
                EXPECT_LE(line.size(), 80u) << line;
        }
    }
    // The field table: each option, then its range, default and meaning in
    // one column for all rows, wrapped within it.
    const Result r = Run({"render", "--help"});
    // 0 means not known yet: the first row sets the column, and every later row has to start its
    // range at the same place.
    size_t column = 0;
    for (const q32::ParamInfo &p : q32::kParams) {
        SCOPED_TRACE(p.name);
        // The newline before and the space after keep the search to a row of the table and to the
        // whole option name; an option whose name merely begins with this one does not match.
        const size_t at = r.out.find(std::string("\n  --") + p.option + " ");
        ASSERT_NE(at, std::string::npos) << r.out;
        std::istringstream lines(r.out.substr(at + 1));
        std::string line;
        std::getline(lines, line);
        const std::string range = std::to_string(p.min) + ".." + std::to_string(p.max);
        // Two spaces part the option from its range, so the text column begins 2 after the match.
        const size_t start = line.find("  " + range);
        ASSERT_NE(start, std::string::npos) << line;
        if (!column)
            column = start + 2;
        ASSERT_EQ(start + 2, column) << line;
        std::string text = line.substr(column);
        // Gathers the wrapped lines of one row. A line belongs to it when its first non-blank
        // character stands exactly in the text column. The next option starts further left, and a
        // blank line gives npos, so both end the row.
        while (std::getline(lines, line) && line.find_first_not_of(' ') == column)
            text += " " + line.substr(column);
        const std::string meaning = std::string(": ") + p.meaning;
        // Needed before the subtraction below: the sizes are unsigned, so a text shorter than the
        // meaning would wrap round to a huge position.
        ASSERT_GE(text.size(), meaning.size()) << text;
        EXPECT_EQ(text.substr(text.size() - meaning.size()), meaning);
    }
    const Result version = Run({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string("q32tex ") + Q32TXTUR_VERSION_STRING + "\n");
}

// True when text holds word with no letter, digit or '-' on either side.
bool HasWord(const std::string &text, const std::string &word) {
    // Counting '-' as part of a word keeps options apart: --hue is not found in --hue-x. The cast
    // is needed because isalnum is undefined for negative char values.
    auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
    // After a refused match the search goes on one character later. In "--hue-x --hue" the first
    // hit fails because '-' follows it, and the second is accepted at the end of the text.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        if ((at == 0 || !part(text[at - 1])) &&
            (at + word.size() == text.size() || !part(text[at + word.size()])))
            return true;
    return false;
}

// The man page and the bash completion know every option of every command
// and every pattern name, the completion every palette name, and the man
// page gives each field option the field's meaning.
TEST_F(Tool, ManPageAndCompletionKnowEveryOption) {
    const std::string man = Slurp(Q32TEX_SOURCES "/q32tex.1");
    const std::string completion = Slurp(Q32TEX_SOURCES "/q32tex.bash-completion");
    ASSERT_FALSE(man.empty());
    ASSERT_FALSE(completion.empty());
    for (const char *command : {"render", "recolour", "info", "tile", "palettes", "gallery"}) {
        // The options are read from the tool's own help, so a newly added one is demanded of the
        // man page and the completion without a change here.
        const Result help = Run({command, "--help"});
        std::istringstream lines(help.out);
        for (std::string line; std::getline(lines, line);) {
            // Options are the words "--name" at the start of a help line.
            std::istringstream words(line);
            for (std::string w; words >> w;) {
                if (w.size() == 3 && w[0] == '-' && w[2] == ',')
                    continue; // "-o, --output"
                // The first word that is no long option ends the line, so options mentioned in
                // running text are not collected. The length test also drops a bare "--".
                if (w.rfind("--", 0) != 0 || w.size() < 3)
                    break;
                // Cuts off what is joined to the name: "--output," and "--output=FILE" both leave
                // --output. Without either sign find_first_of gives npos and the word stays whole.
                w = w.substr(0, w.find_first_of(",="));
                SCOPED_TRACE(std::string(command) + " " + w);
                std::string roff;
                // The page's source writes each hyphen of an option as a backslash and a hyphen,
                // so --x-size has to be looked up as \-\-x\-size.
                for (char c : w)
                    roff += c == '-' ? "\\-" : std::string(1, c);
                EXPECT_NE(man.find(roff), std::string::npos);
                EXPECT_TRUE(HasWord(completion, w));
            }
        }
    }
    for (const q32::ParamInfo &p : q32::kParams) {
        std::string roff = ".BI \\-\\-";
        for (const char *c = p.option; *c; ++c)
            roff += *c == '-' ? "\\-" : std::string(1, *c);
        // An entry runs from its .BI line to the next .TP line. For the last entry there may be no
        // next one; end is then npos, the largest value, and puts no limit on the search.
        const size_t at = man.find(roff + " \""), end = man.find("\n.TP\n", at);
        ASSERT_NE(at, std::string::npos) << roff;
        const size_t meaning = man.find(std::string("\n") + p.meaning + ".\n", at);
        // One comparison covers two failures. A meaning that stands only in a later entry lies
        // beyond end, and a missing one gives npos, which is not less than any end.
        EXPECT_LT(meaning, end) << p.option << " lacks its meaning: " << p.meaning;
    }
    for (const char *pattern : q32::kPatternNames) {
        EXPECT_TRUE(HasWord(completion, pattern)) << pattern;
        EXPECT_TRUE(HasWord(man, pattern)) << pattern;
    }
    // Palettes are numbered from 1, so the last number is included.
    for (int n = 1; n <= q32::kPaletteCount; ++n) {
        std::string name;
        // Derives the name a user types from the display name: apostrophes are dropped, spaces
        // become hyphens and letters become lower case, so "White Marble" would give white-marble.
        // PaletteByName must lead back to the same number, which also rules out two palettes with
        // one typed name.
        for (const char *p = q32::PaletteName(n); *p; ++p)
            if (*p != '\'')
                name += *p == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(*p)));
        EXPECT_TRUE(HasWord(completion, name)) << name;
        EXPECT_EQ(q32preset::PaletteByName(name), n) << name;
    }
    // The page renders without warnings where man is there.
    if (std::system("command -v man >/dev/null 2>&1") == 0) {
        int status = -1;
        // The order of the redirections matters: errors are first sent to where output goes now,
        // the captured pipe, and only then is the page itself discarded. The other way round both
        // would be lost and the check would pass on any page.
        const std::string warnings = Capture(
            "MANWIDTH=80 man --warnings -l '" Q32TEX_SOURCES "/q32tex.1' 2>&1 >/dev/null", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(warnings, "");
    }
}

// The completion offers what a user types, with stand-ins for the two
// helpers of the bash-completion package.
TEST_F(Tool, CompletionOffersCommandsOptionsAndNames) {
    const struct {
        const char *line; // the words typed, the last one being completed
        // The expected words, separated by spaces. The test sorts them itself, so their order here
        // is free.
        const char *offered;
    } cases[] = {
        {"q32tex ren", "render"},
        {"q32tex render --pat", "--pattern"},
        {"q32tex render --pattern ra", "ramp-x ramp-y radial"},
        {"q32tex render --palette white", "white-marble"},
        {"q32tex render --mask-fill ", "alpha black"},
        {"q32tex info --j", "--json"},
        {"q32tex recolour --pal", "--palette"},
        {"q32tex gallery --pre", "--presets"},
        {"q32tex t", "tile"},
        {"q32tex tile --t", "--times"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        Spit(Path("complete.sh"),
             std::string("_init_completion() { words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD;"
                         " cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]}; }\n"
                         "_filedir() { :; }\n"
                         "complete() { :; }\n"
                         ". '" Q32TEX_SOURCES "/q32tex.bash-completion'\n"
                         "COMP_WORDS=(") +
                 c.line + (std::string(c.line).back() == ' ' ? " ''" : "") +
                 ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n_q32tex\n"
                 "printf '%s\\n' \"${COMPREPLY[@]}\" | sort | tr '\\n' ' '\n");
        const std::string out = Capture("bash '" + Path("complete.sh") + "'");
        std::istringstream want(c.offered);
        std::vector<std::string> expected;
        for (std::string w; want >> w;)
            expected.push_back(w);
        std::sort(expected.begin(), expected.end());
        // A space follows every word, the last one too, because tr turns each newline of the
        // sorted list into a space.
        std::string joined;
        for (const std::string &w : expected)
            joined += w + " ";
        EXPECT_EQ(out, joined);
    }
}

TEST_F(Tool, OptionSpellings) {
    const Result plain = Run({"render", "--size", "32x16", "-o", Path("a.png")});
    ASSERT_EQ(plain.code, 0) << plain.err;
    // Covers a value joined by '=', a value stuck to the short option, and the pattern given by
    // name. The last must equal the plain run, so grid has to render what a run without --pattern
    // renders.
    for (const Strings &args :
         {Strings{"render", "--size=32x16", "-o" + Path("b.png")},
          Strings{"render", "--size", "32x16", "--output=" + Path("b.png")},
          Strings{"render", "--pattern", "grid", "--size", "32x16", "-o", Path("b.png")}}) {
        SCOPED_TRACE(Joined(args));
        const Result r = Run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(Slurp(Path("b.png")), Slurp(Path("a.png")));
        // Removes the picture so that the next spelling has to write its own; a leftover file
        // would let a misread -o pass unnoticed.
        unlink(Path("b.png").c_str());
    }
}

TEST_F(Tool, MessagesSayWhy) {
    Spit(Path("escape.preset"), "\x1b[31mred = 1\n");
    // Longer than what an error repeats: of the 500 letters the message may show 200, followed by
    // three dots.
    Spit(Path("long.preset"), std::string(500, 'w') + " = 1\n");
    Spit(Path("hue.preset"), "hue = 400\n");
    // Looks like a hexadecimal number but is read as width 0 and height 5, so the expected
    // complaint is about the range and not the form.
    Spit(Path("size.preset"), "size = 0x5\n");
    WriteGrey(Path("idx.png"), 8, 8, [](int x, int) { return uint8_t(x); });
    // Ends in a newline, as do the messages that must come without it. "0..9" followed at once by
    // a newline therefore proves that the hint is absent where --force would not help.
    const std::string hint = " (--force passes it on)\n";
    const struct {
        Strings args;
        int code;
        std::string message;
    } cases[] = {
        {{"render", "--force", "--noise", "turbulence", "--max-random", "0", "-o", Path("x.png")},
         1,
         "q32tex: maxRandom 0 is outside 1 ... 65534: nothing rendered\n"},
        {{"render", "--force", "--noise", "gradient", "--x-size", "-1", "-o", Path("x.png")},
         1,
         "q32tex: xSize -1 is below 0: nothing rendered\n"},
        {{"render", "--keys", "0:0,0,0/255:9,9,9", "--force", "--noise", "diff", "--max-random",
          "65535", "-o", Path("x.png")},
         1,
         "maxRandom 65535 is outside"},
        {{"render", "--preset", Path("escape.preset"), "-o", Path("x.png")},
         2,
         ":1: unknown field '\\x1b[31mred'\n"},
        {{"render", "--preset", Path("long.preset"), "-o", Path("x.png")},
         2,
         ":1: unknown field '" + std::string(200, 'w') + "...'\n"},
        {{"render", "--pattern", "swirl", "-o", Path("x.png")}, 2, "'swirl' is not a pattern"},
        {{"render", "--mask-fill", "black", "-o", Path("x.png")},
         2,
         "--mask-fill goes with --mask"},
        // "--force passes it on" where it does, and only there.
        {{"render", "--x-size", "101", "-o", Path("x.png")},
         2,
         "--x-size: 101 is out of range 0..100" + hint},
        {{"render", "--keys", "0:1,2,3/300:1,2,3", "-o", Path("x.png")},
         2,
         "level 300 is out of range 0..255" + hint},
        {{"render", "--preset", Path("hue.preset"), "-o", Path("x.png")},
         2,
         "hue.preset:1: 400 is out of range 0..360" + hint},
        {{"recolour", Path("idx.png"), "--palette", "54", "-o", Path("x.png")},
         2,
         "--palette: 54 is out of range 1..53" + hint},
        {{"render", "--compression", "10", "-o", Path("x.png")},
         2,
         "--compression: 10 is out of range 0..9\n"},
        {{"render", "--palette", "54", "-o", Path("x.png")}, 2, "54 is out of range 1..53\n"},
        {{"render", "--keys", "0:1,2,256", "-o", Path("x.png")},
         2,
         "colour 256 is out of range 0..255\n"},
        {{"render", "--preset", Path("size.preset"), "-o", Path("x.png")},
         2,
         "0x5 is out of range 1..65535 on each side\n"},
        // A value that is an option is no value; a mistyped option is named.
        {{"render", "-o", "--help"},
         2,
         "option '--output' needs a value; '--help' is an option (for a value that begins with "
         "'-', write --output=VALUE)"},
        {{"render", "--x-sise", "5", "-o", Path("x.png")},
         2,
         "unknown option '--x-sise' (did you mean '--x-size'?)"},
        {{"render", "--hu=5", "-o", Path("x.png")},
         2,
         "unknown option '--hu=5' (did you mean '--hue'?)"},
        {{"render", "--wobble", "-o", Path("x.png")},
         2,
         "unknown option '--wobble' (see q32tex render --help)"},
        // A preset name that is neither a file nor shipped lists the shipped.
        {{"render", "--preset", "nope", "-o", Path("x.png")},
         1,
         "--preset: there is no file 'nope' and no shipped preset of that name (shipped: agate, "},
        // File names are escaped like other echoed text.
        {{"render", "--mask", Path("\x1b[31m\a.png"), "-o", Path("x.png")},
         1,
         "cannot open '" + Path("\\x1b[31m\\x07.png") + "': No such file or directory\n"},
        {{"render", "-o", Path("no/\x1b]0;title\a/x.png")},
         1,
         "cannot write '" + Path("no/\\x1b]0;title\\x07/x.png") + "': No such file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Result r = Run(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Checks the raw bytes: the escape and bell characters put into preset text and file names
        // may reach the terminal only in their spelled-out form, such as \x1b.
        EXPECT_EQ(r.err.find_first_of("\x1b\a"), std::string::npos);
        EXPECT_FALSE(Exists(Path("x.png")));
    }
}

TEST_F(Tool, PresetsByNameAndSavedAsTheyWereGiven) {
    // A shipped preset by name, as by its path.
    ASSERT_EQ(Run({"render", "--preset", "wood", "--size", "64x64", "-o", Path("a.png")}).code, 0);
    ASSERT_EQ(Run({"render", "--preset", std::string(Q32TEX_PRESETS) + "/wood.preset", "--size",
                   "64x64", "-o", Path("b.png")})
                  .code,
              0);
    EXPECT_EQ(Slurp(Path("a.png")), Slurp(Path("b.png")));
    // An unchanged palette is saved by name, with the size and the seed.
    Result r = Run({"render", "--noise", "gradient", "--x-size", "4", "--palette", "white-marble",
                    "--hue", "10", "--size", "64x32", "--seed", "4", "--pattern", "radial",
                    "--save-preset", Path("p.preset")});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = Slurp(Path("p.preset"));
    // The newlines on both sides pin a whole line, so "hue = 10" cannot match "hue = 100" or the
    // end of a longer field name. The pattern radial is stored by its number, 5.
    for (const char *line : {"\nhue = 10\n", "\nbackImage = 5\n", "\nseed = 4\n",
                             "\nsize = 64x32\n", "\npalette = white-marble\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    // Key lines would fix the colours and conflict with the palette line, since a preset may hold
    // only one of the two.
    EXPECT_EQ(text.find("key ="), std::string::npos) << text;
    // The preset renders what the options rendered, at its size.
    ASSERT_EQ(
        Run({"render", "--noise", "gradient", "--x-size", "4", "--palette", "white-marble", "--hue",
             "10", "--size", "64x32", "--seed", "4", "--pattern", "radial", "-o", Path("c.png")})
            .code,
        0);
    ASSERT_EQ(Run({"render", "--preset", Path("p.preset"), "-o", Path("d.png")}).code, 0);
    EXPECT_EQ(Slurp(Path("c.png")), Slurp(Path("d.png")));

    // Installed, the tool finds its presets beside its binary:
    // PREFIX/bin/q32tex and PREFIX/share/q32txtur/presets.
    const std::string prefix = root_ + "/prefix";
    // The copy goes below root_ and not into dir_. The layout matters because the tool looks for
    // its presets relative to the place it is run from.
    ASSERT_EQ(std::system(("mkdir -p '" + prefix + "/bin' '" + prefix +
                           "/share/q32txtur/presets' && cp '" Q32TEX_EXE "' '" + prefix + "/bin/'")
                              .c_str()),
              0);
    Spit(prefix + "/share/q32txtur/presets/special.preset", "hue = 123\n");
    RunOptions installed;
    installed.exe = prefix + "/bin/q32tex";
    r = Run({"render", "--preset", "special", "--save-preset", Path("s.preset")}, installed);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(Slurp(Path("s.preset")).find("\nhue = 123\n"), std::string::npos);
    // The source tree has a wood preset but this prefix does not. The list in the message must
    // name only special, which shows where the tool looked.
    r = Run({"render", "--preset", "wood", "-o", Path("w.png")}, installed);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("--preset: there is no file 'wood' and no shipped preset of that name "
                         "(shipped: special)"),
              std::string::npos)
        << r.err;
    // Without presets in its prefix it looks nowhere else: not in the tree
    // it was built in.
    ASSERT_EQ(std::system(("mkdir -p '" + root_ + "/bare/bin' && cp '" Q32TEX_EXE "' '" + root_ +
                           "/bare/bin/'")
                              .c_str()),
              0);
    RunOptions bare;
    bare.exe = root_ + "/bare/bin/q32tex";
    r = Run({"render", "--preset", "wood", "-o", Path("w.png")}, bare);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no shipped preset of that name (none are installed)"), std::string::npos)
        << r.err;
    r = Run({"gallery", "-o", Path("w.png")}, bare);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no shipped presets are installed beside q32tex"), std::string::npos)
        << r.err;
    EXPECT_FALSE(Exists(Path("w.png")));
}

// ---- cancel ---------------------------------------------------------------

TEST_F(Tool, SigintAtTheFirstReportCancels) {
    // One thread (q32GenerateTexture's callback) or several (the bands').
    for (const char *threads : {"1", "8"}) {
        SCOPED_TRACE(threads);
        // The option makes the signal arrive at the first progress report, so the result does not
        // depend on timing. All three kinds of output are requested, and none may be left, not
        // even in part.
        const Result r =
            Run({"render", "--threads", threads, "--test-sigint-at", "1", "--size", "300x300", "-o",
                 Path("c.png"), "--index", Path("i.png"), "--table", Path("c.tab")});
        // 128 plus the signal's number, the shell's convention; SIGINT is 2.
        EXPECT_EQ(r.code, 130);
        EXPECT_NE(r.err.find("q32tex: cancelled (error 5200); no file written"), std::string::npos)
            << r.err;
        EXPECT_TRUE(ListDir(dir_).empty());
    }
}

TEST_F(Tool, CtrlCDuringALongRenderLeavesNoFile) {
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    const std::string out = Path("long.png");
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's error output goes into the pipe, where the parent reads both the progress
        // reports and the final message.
        dup2(pipeFd[1], 2);
        close(pipeFd[0]);
        execl(Q32TEX_EXE, Q32TEX_EXE, "render", "--noise", "emboss", "--x-size", "1", "--size",
              "6000x6000", "--progress", "-o", out.c_str(), (char *)nullptr);
        // Reached only if execl fails. _exit leaves at once, so the forked copy of the test
        // program neither runs the remaining tests nor the parent's exit handlers.
        _exit(127);
    }
    // The parent must give up its write end, or the reading loop below would never see the end of
    // the pipe after the child exits.
    close(pipeFd[1]);
    // Wait for the first progress report above 0 %, then interrupt.
    std::string seen;
    char buf[256];
    ssize_t n;
    // Searches all the text so far and not just the last piece, because a report may be split
    // between two reads. The loop also ends if the child exits early, and the check after it then
    // fails with the output shown.
    while (seen.find("  1%") == std::string::npos && (n = read(pipeFd[0], buf, sizeof buf)) > 0)
        seen.append(buf, size_t(n));
    ASSERT_NE(seen.find("  1%"), std::string::npos) << seen;
    kill(pid, SIGINT);
    // Reads on until the child closes the pipe. This collects the cancel message and keeps the
    // child from blocking on a full pipe while the parent waits for it.
    while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
        seen.append(buf, size_t(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The tool has to catch the signal and exit by itself. A process killed by SIGINT would not
    // count as exited, though a shell would show 130 for it as well.
    ASSERT_TRUE(WIFEXITED(status)) << seen;
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(seen.find("cancelled (error 5200)"), std::string::npos) << seen;
    EXPECT_TRUE(ListDir(dir_).empty());
}

// A read that waits (a FIFO without a writer, or with one that writes
// nothing) ends with the signal's exit code, whatever the input is.
TEST_F(Tool, ASignalEndsEveryWaitingRead) {
    const std::string fifo = Path("fifo"), out = Path("x.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    // A sound index image, so that in the case with --table the FIFO is the only input that can
    // hold the tool up.
    WriteGrey(Path("idx.png"), 8, 8, [](int x, int) { return uint8_t(x); });
    const Strings cases[] = {
        {"render", "--preset", fifo, "-o", out},
        {"info", "--preset", fifo},
        {"render", "--mask", fifo, "-o", out},
        {"recolour", Path("idx.png"), "--table", fifo, "-o", out},
        {"recolour", fifo, "--palette", "1", "-o", out},
        {"tile", fifo, "-o", out},
    };
    for (const Strings &args : cases)
        for (const bool writer : {false, true}) {
            // The two states wait in different calls: without a writer the opening of the FIFO
            // blocks, with an idle one the opening succeeds and the read blocks. Each is paired
            // with its own signal, so the expected codes are 143 for SIGTERM and 130 for SIGINT.
            const int signal = writer ? SIGINT : SIGTERM;
            SCOPED_TRACE(Joined(args) + (writer ? "with an idle writer" : "without a writer"));
            // O_RDWR: a writer that waits for no reader and writes nothing.
            const int idle = writer ? open(fifo.c_str(), O_RDWR | O_CLOEXEC) : -1;
            const pid_t pid = Spawn(args, Path("err.txt"));
            // A signal sent before the tool reaches the FIFO would not test a waiting read. The
            // result is only kept here and checked after the child has been signalled and waited
            // for, so a failure leaves no process behind.
            const bool opened = WaitUntilOpen(pid, fifo);
            kill(pid, signal);
            const int status = WaitFor(pid, 10);
            EXPECT_TRUE(opened) << "the FIFO was never opened";
            // Closed before the ASSERT below, which returns from the test when it fails and would
            // leave the descriptor open.
            if (idle >= 0)
                close(idle);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
            EXPECT_NE(Slurp(Path("err.txt")).find("q32tex: cancelled"), std::string::npos)
                << Slurp(Path("err.txt"));
            EXPECT_FALSE(Exists(out));
        }
}

// ---- sheets ---------------------------------------------------------------

TEST_F(Tool, SheetsOfPalettesAndPresets) {
    Result r = Run({"palettes", "--hue", "90", "-o", Path("p.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadBack(Path("p.png")).channels, 3);
    // Every shipped preset loads and renders.
    r = Run({"gallery", "--presets", Q32TEX_PRESETS, "-o", Path("g.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadBack(Path("g.png")).channels, 3);
    // What is not a regular file is skipped, and named (a FIFO would wait).
    ASSERT_EQ(mkdir(Path("presets").c_str(), 0755), 0);
    Spit(Path("presets/hot.preset"), "palette = 7\n");
    ASSERT_EQ(mkfifo(Path("presets/pipe.preset").c_str(), 0666), 0);
    RunOptions bounded;
    // Bounds the run: a tool that opened the FIFO would wait for a writer that does not exist, and
    // the test would hang instead of failing.
    bounded.killAfter = 30;
    r = Run({"gallery", "--presets", Path("presets"), "-o", Path("g.png")}, bounded);
    ASSERT_EQ(r.code, 0) << r.err;
    // The whole error output is compared, so the good preset beside the FIFO must cause no
    // message, and skipping one entry must not change the exit code.
    EXPECT_EQ(r.err,
              "q32tex: skipping '" + Path("presets/pipe.preset") + "': not a regular file\n");
}

} // namespace
