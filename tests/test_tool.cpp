// q32tex end to end: runs the built tool and checks its files against the
// library's own results.
#include "outputs.h"
#include "png_io.h"

#include "q32global.h"
#include "q32hostext.h"
#include "q32txtur.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using q32tex::Pixmap;
using Strings = std::vector<std::string>;

struct Result {
    int code = -1;
    std::string err;
};

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Runs q32tex with the arguments; stderr is collected through a file.
Result runTool(const Strings &args, const std::string &dir) {
    const std::string errPath = dir + "/../stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nul = open("/dev/null", O_WRONLY);
        dup2(fd, 2);
        dup2(nul, 1);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(Q32TEX_EXE));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(Q32TEX_EXE, argv.data());
        _exit(127);
    }
    Result r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = slurp(errPath);
    return r;
}

// The library's own render of a record in mode 2.
struct LibraryRender {
    Pixmap colour, index;
    uint8_t table[768] = {};
};

LibraryRender libraryRender(TextureData *td, int w, int h, const Pixmap *mask = nullptr) {
    LibraryRender out;
    BufferHandle dest = 0, index = 0, maskImage = 0;
    if (mask) {
        w = mask->width;
        h = mask->height;
        EXPECT_NE(buf32Alloc(&maskImage, 8, w, h, 0, 0), 0);
        buf32MergeMem(maskImage, 0, 0, mask->pixels.data(), w, h);
    }
    EXPECT_NE(buf32Alloc(&index, 8, w, h, 0, 0), 0);
    GenerateRequest req{};
    req.mode = 2;
    req.data = td;
    req.width = w;
    req.height = h;
    req.mask = maskImage;
    req.dest = &dest;
    req.index = &index;
    req.colorTableOut = out.table;
    EXPECT_EQ(q32GenerateTexture(req), 1);
    for (auto [handle, px, ch] : {std::tuple{dest, &out.colour, 3}, {index, &out.index, 1}}) {
        px->width = w;
        px->height = h;
        px->channels = ch;
        px->pixels.assign(size_t(w) * h * size_t(ch), 0);
        buf32GetMem(handle, 0, 0, w, h, px->pixels.data());
        buf32Free(handle);
    }
    if (maskImage)
        buf32Free(maskImage);
    return out;
}

Pixmap readBack(const std::string &path) {
    Pixmap p;
    std::string err;
    EXPECT_EQ(q32tex::ReadPng(path, p, err), q32tex::PngStatus::kOk) << err;
    return p;
}

void writeGrey(const std::string &path, int w, int h, const std::function<uint8_t(int, int)> &f) {
    Pixmap p;
    p.width = w;
    p.height = h;
    p.channels = 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.pixels.push_back(f(x, y));
    q32tex::Outputs out;
    std::string err;
    ASSERT_TRUE(out.AddPng(path, p.View(), err)) << err;
    ASSERT_TRUE(out.Commit(err)) << err;
}

// Every entry of a directory but . and ..
Strings listDir(const std::string &dir) {
    Strings names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// A record owned by the test.
struct Rec {
    TextureData *td = nullptr;
    Rec() { q32TextureDataAlloc(&td, 0, 1); }
    ~Rec() { q32TextureDataFree(td); }
    void keys(std::vector<ColorEntry> k) { q32TextureSetColorEntry(td, int32_t(k.size()), k.data()); }
    void palette(int n) {
        int32_t count = 0;
        ColorEntry *k = nullptr;
        ASSERT_EQ(q32GetPredefined256ColorTable(n, 0, &count, &k, nullptr), 1);
        q32TextureSetColorEntry(td, count, k);
        GlobalFree(GlobalHandle(k));
    }
};

class Tool : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/q32tex-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        dir_ = root_ + "/out";
        ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
    }
    void TearDown() override {
        const std::string cmd = "rm -rf '" + root_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    Result run(const Strings &args) const { return runTool(args, dir_); }

    std::string root_, dir_;
};

// ---- render ---------------------------------------------------------------

struct RenderCase {
    const char *name;
    Strings args;
    std::function<void(Rec &)> same; // the same record, made in the test
    int w, h;
};

TEST_F(Tool, RenderMatchesTheLibrary) {
    const RenderCase cases[] = {
        {"defaults", {}, [](Rec &) {}, 256, 256},
        {"gradient bricks palette 7",
         {"--noise", "gradient", "--pattern", "4", "--palette", "7", "--x-size", "3",
          "--max-random", "50"},
         [](Rec &r) { // a palette without --hue renders unshifted
             r.td->noiseType = 0;
             r.td->backImage = 4;
             r.td->hue = 0;
             r.palette(7);
             r.td->xSize = 3;
             r.td->maxRandom = 50;
         },
         200, 120},
        {"turbulence, keys, no blend",
         {"--noise=turbulence", "--amplitude", "150", "--shift", "20", "--hi-freq", "5",
          "--keys", "0:0,0,64/128:255,128,0/255:255,255,255", "--better-quality", "0",
          "--hue", "0", "--pattern", "0", "--coor-type", "3"},
         [](Rec &r) {
             r.td->noiseType = 2;
             r.td->amplitude = 150;
             r.td->shift = 20;
             r.td->hiFreq = 5;
             r.keys({{0, 0, 0, 64, 0}, {128, 255, 128, 0, 0}, {255, 255, 255, 255, 0}});
             r.td->betterQuality = 0;
             r.td->hue = 0;
             r.td->backImage = 0;
             r.td->coorType = 3;
         },
         97, 61},
        {"diff noise, every field",
         {"--noise", "1", "--x-size", "2", "--y-size", "4", "--coor-type", "4", "--shift",
          "60", "--amplitude", "80", "--hi-freq", "3", "--dnoise-fact", "30", "--dnoise-bias",
          "10", "--xyz-coor", "70", "--max-random", "32", "--hue", "200", "--pattern", "13",
          "--better-quality", "1"},
         [](Rec &r) {
             *r.td = TextureData{1, 1, 2, 4, 4, 60, 80, 3, 30, 10, 70, 32, 200, 13,
                                 r.td->colorCount, r.td->colors};
         },
         128, 160},
        {"emboss beyond the dialog range with --force",
         {"--force", "--amplitude", "300", "--hi-freq", "-1", "--size", "64x64"},
         [](Rec &r) {
             r.td->amplitude = 300;
             r.td->hiFreq = -1;
         },
         64, 64},
    };
    for (const RenderCase &c : cases) {
        SCOPED_TRACE(c.name);
        Strings args = {"render", "-o", path("t.png"), "--index", path("i.png"), "--table",
                        path("t.tab")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (c.w != 256 || c.h != 256) {
            bool sized = false;
            for (const std::string &a : c.args)
                sized |= a == "--size";
            if (!sized) {
                args.push_back("--size");
                args.push_back(std::to_string(c.w) + "x" + std::to_string(c.h));
            }
        }
        const Result r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        Rec rec;
        c.same(rec);
        const LibraryRender lib = libraryRender(rec.td, c.w, c.h);
        const Pixmap colour = readBack(path("t.png")), index = readBack(path("i.png"));
        EXPECT_EQ(colour.channels, 3);
        EXPECT_EQ(colour.width, c.w);
        EXPECT_EQ(colour.height, c.h);
        EXPECT_TRUE(colour.pixels == lib.colour.pixels);
        EXPECT_EQ(index.channels, 1);
        EXPECT_TRUE(index.pixels == lib.index.pixels);
        EXPECT_EQ(slurp(path("t.tab")), std::string(reinterpret_cast<const char *>(lib.table), 768));
    }
}

TEST_F(Tool, MaskGivesTheSizeAndHidesWhatLiesOutside) {
    writeGrey(path("mask.png"), 150, 90,
              [](int x, int y) { return uint8_t((x / 30 + y / 30) % 2 ? 200 : 0); });
    const Pixmap mask = readBack(path("mask.png"));
    // Alpha by default: transparent outside the mask; black with --mask-fill.
    // The emboss path leaves its grids outside the mask, which must not show.
    for (const char *noise : {"gradient", "emboss"})
        for (const char *fill : {"alpha", "black"}) {
            SCOPED_TRACE(std::string(noise) + " " + fill);
            const Result r = run({"render", "--noise", noise, "--mask", path("mask.png"),
                                  "--mask-fill", fill, "-o", path("m.png"), "--index",
                                  path("i.png")});
            ASSERT_EQ(r.code, 0) << r.err;
            Rec rec;
            rec.td->noiseType = std::string(noise) == "gradient" ? 0 : 3;
            const LibraryRender lib = libraryRender(rec.td, 0, 0, &mask);
            const Pixmap got = readBack(path("m.png")), index = readBack(path("i.png"));
            const bool alpha = std::string(fill) == "alpha";
            ASSERT_EQ(got.width, 150);
            ASSERT_EQ(got.height, 90);
            ASSERT_EQ(got.channels, alpha ? 4 : 3);
            ASSERT_EQ(index.channels, 1);
            size_t wrong = 0;
            for (size_t i = 0; i < mask.pixels.size(); ++i) {
                const bool in = mask.pixels[i] != 0;
                for (int c = 0; c < 3; ++c)
                    wrong += got.pixels[i * got.channels + c] !=
                             (in || alpha ? lib.colour.pixels[i * 3 + c] : 0);
                if (alpha)
                    wrong += got.pixels[i * 4 + 3] != (in ? 255 : 0);
                wrong += index.pixels[i] != (in ? lib.index.pixels[i] : 0);
            }
            EXPECT_EQ(wrong, 0u);
        }

    const Result clash = run({"render", "--mask", path("mask.png"), "--size", "10x10", "-o",
                              path("n.png")});
    EXPECT_EQ(clash.code, 2);
    EXPECT_NE(clash.err.find("the mask gives the size"), std::string::npos) << clash.err;
}

// ---- presets --------------------------------------------------------------

TEST_F(Tool, PresetRoundTrip) {
    const Strings fields = {"--noise", "diff", "--x-size", "2", "--y-size", "3",
                            "--coor-type", "2", "--shift", "40", "--amplitude", "120",
                            "--hi-freq", "4", "--dnoise-fact", "25", "--dnoise-bias", "5",
                            "--xyz-coor", "33", "--max-random", "64", "--hue", "300",
                            "--pattern", "7", "--better-quality", "0",
                            "--keys", "0:10,20,30/100:200,100,0/255:255,255,255"};
    Strings save = {"render", "--save-preset", path("a.preset"), "-o", path("a.png")};
    save.insert(save.end(), fields.begin(), fields.end());
    ASSERT_EQ(run(save).code, 0);
    const std::string text = slurp(path("a.preset"));
    EXPECT_NE(text.find("noiseType = diff\n"), std::string::npos) << text;
    EXPECT_NE(text.find("key = 100:200,100,0\n"), std::string::npos) << text;

    // Loading and saving again gives the same file; rendering gives the same image.
    const Result again = run({"render", "--preset", path("a.preset"), "--save-preset",
                              path("b.preset"), "-o", path("b.png")});
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(slurp(path("b.preset")), text);
    EXPECT_TRUE(readBack(path("a.png")).pixels == readBack(path("b.png")).pixels);

    // Options after a preset override it.
    ASSERT_EQ(run({"render", "--preset", path("a.preset"), "--hue", "10", "--save-preset",
                   path("c.preset")})
                  .code,
              0);
    EXPECT_NE(slurp(path("c.preset")).find("hue = 10\n"), std::string::npos);
    EXPECT_FALSE(exists(path("c.png")));
}

TEST_F(Tool, PresetErrorsNameTheLine) {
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
        std::ofstream(path("bad.preset")) << c.text;
        const Result r = run({"render", "--preset", path("bad.preset"), "-o", path("x.png")});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(exists(path("x.png")));
    }
}

// ---- recolour -------------------------------------------------------------

TEST_F(Tool, RecolourEqualsARenderWithoutBlending) {
    ASSERT_EQ(run({"render", "--noise", "turbulence", "--amplitude", "140", "--pattern", "5",
                   "--palette", "20", "--hue", "100", "--better-quality", "0", "--size",
                   "180x140", "-o", path("r.png"), "--index", path("i.png"), "--table",
                   path("r.tab")})
                  .code,
              0);
    const Pixmap rendered = readBack(path("r.png"));

    Result r = run({"recolour", path("i.png"), "--palette", "20", "--hue", "100", "-o",
                    path("p.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(readBack(path("p.png")).pixels == rendered.pixels);

    r = run({"recolour", path("i.png"), "--table", path("r.tab"), "-o", path("t.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(readBack(path("t.png")).pixels == rendered.pixels);

    // Hue 360 is the grey ramp: every channel equals the index byte.
    r = run({"recolour", path("i.png"), "--palette", "20", "--hue", "360", "-o", path("g.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    const Pixmap grey = readBack(path("g.png")), index = readBack(path("i.png"));
    ASSERT_EQ(grey.pixels.size(), index.pixels.size() * 3);
    bool ramp = true;
    for (size_t i = 0; i < index.pixels.size(); ++i)
        for (int c = 0; c < 3; ++c)
            ramp &= grey.pixels[i * 3 + c] == index.pixels[i];
    EXPECT_TRUE(ramp);
}

// ---- bad input ------------------------------------------------------------

TEST_F(Tool, BadInputGivesOneLineAndNoFile) {
    std::ofstream(path("short.tab")) << "abc";
    std::ofstream(path("text.png")) << "not a png";
    writeGrey(path("idx.png"), 8, 8, [](int x, int) { return uint8_t(x * 30); });
    writeGrey(path("cut.png"), 64, 64, [](int x, int y) { return uint8_t(x * y); });
    const std::string whole = slurp(path("cut.png"));
    std::ofstream(path("cut.png"), std::ios::binary) << whole.substr(0, whole.size() / 2);
    const std::string out = path("x.png");
    struct Case {
        Strings args;
        int code;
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
        {{"render", "--mask", path("text.png"), "-o", out}, 2, "is not a PNG file"},
        {{"render", "--mask", path("none.png"), "-o", out}, 1, "cannot open"},
        {{"render", "--preset", path("none.preset"), "-o", out}, 1, "cannot open"},
        {{"render", "--size", "60000x60000", "-o", out}, 1, "could not allocate a 60000x60000"},
        {{"render", "-o", path("no/such/dir.png")}, 1, "cannot write"},
        {{"render", "-o", dir_}, 1, "is a directory"},
        {{"recolour", path("idx.png"), "-o", out}, 2, "give either --palette or --table"},
        {{"recolour", path("idx.png"), "--palette", "1", "--table", path("short.tab"), "-o", out},
         2, "give either"},
        {{"recolour", path("idx.png"), "--table", path("short.tab"), "-o", out}, 2,
         "holds 3 bytes; a colour table is 768"},
        {{"recolour", path("idx.png"), "--palette", "2", "--hue", "361", "-o", out}, 2,
         "--hue: 361 is out of range 0..360"},
        {{"recolour", path("text.png"), "--palette", "2", "-o", out}, 2, "is not a PNG file"},
        {{"recolour", path("cut.png"), "--palette", "2", "-o", out}, 2, "cannot read '"},
        {{"recolour", path("idx.png"), "--palette", "oak", "--hue", "x", "-o", out}, 2,
         "'x' is not a whole number"},
        {{"recolour", "--palette", "2", "-o", out}, 2, "no index image"},
        {{"palettes", "--hue", "-1", "-o", out}, 2, "--hue: -1 is out of range 0..360"},
        {{"palettes"}, 2, "no output"},
        {{"gallery", "--presets", path("nodir"), "-o", out}, 1, "cannot open the preset directory"},
        {{"sculpt"}, 2, "unknown command 'sculpt'"},
    };
    for (const Case &c : cases) {
        std::string joined;
        for (const std::string &a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const Result r = run(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err.rfind("q32tex: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(exists(out));
    }
    // Nothing but the inputs is left, no temporary file either.
    Strings left = listDir(dir_);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (Strings{"cut.png", "idx.png", "short.tab", "text.png"}));
}

TEST_F(Tool, HelpForEveryCommand) {
    for (const char *command : {"render", "recolour", "palettes", "gallery"}) {
        SCOPED_TRACE(command);
        const std::string usage = std::string("usage: q32tex ") + command;
        for (const Strings &args : {Strings{command, "--help"}, Strings{"help", command}}) {
            const std::string out = path("help.txt");
            const pid_t pid = fork();
            if (pid == 0) {
                const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(fd, 1);
                execl(Q32TEX_EXE, Q32TEX_EXE, args[0].c_str(), args[1].c_str(), (char *)nullptr);
                _exit(127);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(slurp(out).rfind(usage, 0), 0u) << slurp(out);
            unlink(out.c_str());
        }
    }
}

// ---- cancel ---------------------------------------------------------------

TEST_F(Tool, SigintAtTheFirstReportCancels) {
    const Result r = run({"render", "--test-sigint-at", "1", "--size", "300x300", "-o",
                          path("c.png"), "--index", path("i.png"), "--table", path("c.tab")});
    EXPECT_EQ(r.code, 130);
    EXPECT_NE(r.err.find("q32tex: cancelled (error 5200); no file written"), std::string::npos)
        << r.err;
    EXPECT_TRUE(listDir(dir_).empty());
}

TEST_F(Tool, CtrlCDuringALongRenderLeavesNoFile) {
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    const std::string out = path("long.png");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], 2);
        close(pipeFd[0]);
        execl(Q32TEX_EXE, Q32TEX_EXE, "render", "--noise", "emboss", "--x-size", "1",
              "--size", "6000x6000", "--progress", "-o", out.c_str(), (char *)nullptr);
        _exit(127);
    }
    close(pipeFd[1]);
    // Wait for the first progress report above 0 %, then interrupt.
    std::string seen;
    char buf[256];
    ssize_t n;
    while (seen.find("  1%") == std::string::npos && (n = read(pipeFd[0], buf, sizeof buf)) > 0)
        seen.append(buf, size_t(n));
    ASSERT_NE(seen.find("  1%"), std::string::npos) << seen;
    kill(pid, SIGINT);
    while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
        seen.append(buf, size_t(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << seen;
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(seen.find("cancelled (error 5200)"), std::string::npos) << seen;
    EXPECT_TRUE(listDir(dir_).empty());
}

// ---- sheets ---------------------------------------------------------------

TEST_F(Tool, SheetsOfPalettesAndPresets) {
    Result r = run({"palettes", "--hue", "90", "-o", path("p.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readBack(path("p.png")).channels, 3);
    // Every shipped preset loads and renders.
    r = run({"gallery", "--presets", Q32TEX_PRESETS, "-o", path("g.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readBack(path("g.png")).channels, 3);
}

} // namespace
