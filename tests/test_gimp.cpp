// The GIMP plug-in inside a real GIMP 2.10: Script-Fu batches against
// q32tex renders of the same records, and the dialog under Xvfb, driven by
// synthesised keys.  Every GIMP runs on a profile of its own in the build
// tree; the user's home is never read.
#include "q32ext.h"
#include "q32preset.h"

#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// ---- Files, processes -------------------------------------------------

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Starts argv with stdin from a file (or /dev/null) and stdout and stderr
// into a log; the child runs in a process group of its own.
pid_t start(const Strings &argv, const std::string &in, const std::string &log) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL); // nothing outlives a crashed test
        const int i = open(in.empty() ? "/dev/null" : in.c_str(), O_RDONLY);
        const int o = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(i, 0);
        dup2(o, 1);
        dup2(o, 2);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Waits for a child; after the timeout its group is killed and 124 returned.
int finish(pid_t pid, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return 124;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int run(const Strings &argv, const std::string &log, int seconds = 120,
        const std::string &in = "") {
    return finish(start(argv, in, log), seconds);
}

// ---- Images ---------------------------------------------------------------

struct Image {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
    const uint8_t *at(int x, int y) const {
        return pixels.data() + (size_t(y) * width + x) * channels;
    }
};

// Any 8-bit PNG in its own channels (grey, grey + alpha, RGB, RGBA).
bool readPng(const std::string &path, Image &out) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    png.format &= PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA;
    out.width = int(png.width);
    out.height = int(png.height);
    out.channels = int(PNG_IMAGE_PIXEL_CHANNELS(png.format));
    out.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    const bool ok = png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr);
    png_image_free(&png);
    return ok;
}

Image load(const std::string &path) {
    Image image;
    EXPECT_TRUE(readPng(path, image)) << "cannot read " << path;
    return image;
}

// First differing pixel of two images of equal layout, for messages.
std::string firstDifference(const Image &a, const Image &b) {
    if (a.width != b.width || a.height != b.height || a.channels != b.channels)
        return std::to_string(a.width) + "x" + std::to_string(a.height) + "x" +
               std::to_string(a.channels) + " against " + std::to_string(b.width) + "x" +
               std::to_string(b.height) + "x" + std::to_string(b.channels);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (std::memcmp(a.at(x, y), b.at(x, y), size_t(a.channels)) != 0)
                return "first difference at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "";
}

// ---- Records --------------------------------------------------------------

// The fourteen fields in record order, the palette and the seed arguments.
struct Record {
    const char *name;
    int32_t fields[14];
    int32_t palette;
    uint32_t seed = 0;
};

// The same record for q32tex render.
Strings toolArgs(const Record &r) {
    Strings args = {"--force"};
    for (int i = 0; i < 14; ++i) {
        args.push_back(std::string("--") + q32preset::ParamsInRecordOrder()[i]->option);
        args.push_back(std::to_string(r.fields[i]));
    }
    if (r.palette) {
        args.push_back("--palette");
        args.push_back(std::to_string(r.palette));
    }
    return args;
}

// The plug-in's arguments after run-mode, image and drawable.
std::string pdbArgs(const Record &r) {
    std::string s;
    for (int32_t f : r.fields)
        s += " " + std::to_string(f);
    return s + " " + std::to_string(r.palette) + " " + std::to_string(int32_t(r.seed));
}

//                      bq noise  xs  ys ct shift amp  hi  df  db xyz  max  hue  back
const Record kDefaults{"defaults", {1, 3, 1, 1, 1, 50, 0, 2, 0, 0, 50, 40, 40, 9}, 0};
const Record kRecords[] = {
    kDefaults,
    {"turbulence", {1, 2, 1, 1, 1, 50, 120, 2, 0, 0, 50, 40, 40, 0}, 7},
    {"gradient", {1, 0, 8, 8, 1, 50, 0, 2, 0, 0, 50, 16, 0, 5}, 5},
    {"difference", {0, 1, 16, 16, 2, 40, 40, 4, 30, 10, 20, 8, 0, 13}, 9},
    {"emboss", {1, 3, 4, 4, 1, 50, 100, 3, 0, 0, 77, 32, 200, 14}, 10},
    {"grey-ramp", {1, 2, 3, 2, 3, 35, 90, 5, 0, 0, 60, 24, 360, 16}, 33},
    // Values outside the dialog ranges reach the library as given.
    {"outside-ranges", {2, 7, 120, 3, 9, 150, 500, 150, 200, 300, 400, 300, 400, 200}, 53},
    // Seeds, one above 2^31 - 1 (a negative INT32 in the PDB).
    {"seeded-turbulence", {1, 2, 6, 6, 1, 50, 110, 5, 0, 0, 50, 64, 40, 0}, 15, 99},
    {"seeded-emboss", {1, 3, 4, 4, 1, 50, 100, 3, 0, 0, 77, 32, 200, 14}, 10, 3000000000u},
};

// ---- Workspace --------------------------------------------------------------

struct Workspace {
    std::string root, profile, log;
    bool ready = false;
    std::string error;

    std::string file(const std::string &name) const { return root + "/" + name; }
};

Workspace theWorkspace;

Workspace &workspace() {
    Workspace &w = theWorkspace;
    if (!w.root.empty())
        return w;
    ::mkdir(Q32_GIMP_TEST_DIR, 0755);
    std::string tmpl = std::string(Q32_GIMP_TEST_DIR) + "/run-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        w.error = "cannot make a temporary folder under " Q32_GIMP_TEST_DIR;
        return w;
    }
    w.root = tmpl;
    w.profile = w.root + "/profile";
    w.log = w.root + "/setup.log";
    // GIMP, GTK and fontconfig keep everything under the workspace.
    const std::string home = w.root + "/home";
    for (const std::string &d : {home, home + "/.config", home + "/.cache", w.profile})
        ::mkdir(d.c_str(), 0755);
    for (const char *d : {"brushes", "dynamics", "fonts", "gradients", "palettes", "patterns",
                          "tool-presets", "mypaint-brushes", "scripts", "plug-ins"})
        ::mkdir((w.profile + "/" + d).c_str(), 0755);
    // Exported PNG files carry pixels only, no colour profile.
    spit(w.profile + "/gimprc", "(export-color-profile no)\n");
    setenv("GIMP2_DIRECTORY", w.profile.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GEGL_SWAP", "RAM", 1);
    setenv("LC_ALL", "C.UTF-8", 1); // window titles and messages in English
    setenv("LANGUAGE", "C", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS"); // no other GIMP is asked to do the work

    if (run({Q32_GIMP_INSTALL, Q32_BUILD_DIR}, w.log) != 0) {
        w.error = "scripts/gimp-install.sh failed: " + slurp(w.log);
        return w;
    }
#ifdef Q32_GEGL_INSTALL
    // The GEGL operation, into GEGL's module folder of the workspace's home.
    if (run({Q32_GEGL_INSTALL, Q32_BUILD_DIR}, w.log) != 0) {
        w.error = "scripts/gegl-install.sh failed: " + slurp(w.log);
        return w;
    }
#endif
    w.ready = true;
    return w;
}

// A passing run leaves no workspace behind; a failing one keeps it to look at.
class RemoveWorkspace : public ::testing::Environment {
  public:
    void TearDown() override {
        const Workspace &w = theWorkspace;
        if (w.root.empty() || !::testing::UnitTest::GetInstance()->Passed())
            return;
        std::error_code error;
        for (int attempt = 0; attempt < 5; ++attempt) {
            std::filesystem::remove_all(w.root, error);
            if (!error)
                return;
            // A child of GIMP may still be writing into the profile.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        std::fprintf(stderr, "could not remove %s: %s\n", w.root.c_str(), error.message().c_str());
    }
};
const auto *const kRemoveWorkspace = ::testing::AddGlobalTestEnvironment(new RemoveWorkspace);

// A seeded record as q32RenderRect renders it whole, into a PNG file: the
// seed the plug-in takes is the library's.
bool seededRender(const Record &r, int width, int height, const std::string &out) {
    TextureData td{};
    for (int i = 0; i < 14; ++i)
        td.*q32preset::ParamsInRecordOrder()[i]->field = r.fields[i];
    std::vector<ColorEntry> keys;
    if (!q32preset::PaletteKeys(r.palette, keys))
        return false;
    td.colorCount = int32_t(keys.size());
    td.colors = keys.data();
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    Q32RectRequest q{};
    q.size = sizeof q;
    q.data = &td;
    q.width = q.w = width;
    q.height = q.h = height;
    q.seed = r.seed;
    q.rgb = rgb.data();
    q.rgbStride = 3 * width;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(width);
    png.height = png_uint_32(height);
    png.format = PNG_FORMAT_RGB;
    return q32RenderRect(&q) &&
           png_image_write_to_file(&png, out.c_str(), 0, rgb.data(), 3 * width, nullptr);
}

// Renders a record with q32tex at a size into a file of the workspace (a
// seeded one through the library).
bool toolRender(const Record &r, int width, int height, const std::string &out) {
    if (r.seed)
        return seededRender(r, width, height, out);
    Workspace &w = workspace();
    Strings argv = {Q32TEX_EXE, "render"};
    const Strings args = toolArgs(r);
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(),
                {"--size", std::to_string(width) + "x" + std::to_string(height), "-o", out});
    return run(argv, w.file("q32tex.log")) == 0;
}

// Runs one non-interactive GIMP on a Script-Fu batch; its output in log.
int gimpBatch(const std::string &script, const std::string &log) {
    Workspace &w = workspace();
    const std::string path = w.file(log + ".scm");
    spit(path, script + "\n(gimp-quit 1)\n");
    return run({"gimp", "-i", "-n", "-d", "-f", "-b", "-"}, w.file(log), 300, path);
}

// Script-Fu helpers every batch starts with.
const char kPrelude[] = R"(
(define (q32-save image drawable path)
  (file-png-save2 RUN-NONINTERACTIVE image drawable path path 0 1 0 0 0 0 0 0 1))
(define (q32-image width height type layer-type)
  (let* ((image (car (gimp-image-new width height type)))
         (layer (car (gimp-layer-new image width height layer-type "texture" 100
                                     LAYER-MODE-NORMAL))))
    (gimp-image-insert-layer image layer 0 0)
    (list image layer)))
)";

std::string quoted(const std::string &s) {
    return "\"" + s + "\"";
}

// ---- Non-interactive runs, one GIMP for all -----------------------------

struct ErrorCase {
    const char *name;
    Record record;
    const char *message; // part of GIMP's error line
};

const ErrorCase kErrors[] = {
    {"palette-54",
     {"", {1, 3, 1, 1, 1, 50, 0, 2, 0, 0, 50, 40, 40, 9}, 54},
     "palette 54 is none of"},
    {"palette-minus-1",
     {"", {1, 3, 1, 1, 1, 50, 0, 2, 0, 0, 50, 40, 40, 9}, -1},
     "palette -1 is none of"},
    {"max-random-0",
     {"", {1, 2, 1, 1, 1, 50, 0, 2, 0, 0, 50, 0, 40, 9}, 0},
     "renders nothing for these values"},
};

const Record kEllipse{"ellipse", {1, 2, 2, 2, 1, 40, 110, 3, 0, 0, 50, 30, 120, 4}, 22};
const Record kGrey{"grey", {1, 0, 4, 4, 1, 50, 0, 2, 0, 0, 50, 20, 0, 7}, 14};
const Record kAlpha{"alpha", {1, 1, 8, 8, 4, 50, 60, 3, 20, 20, 50, 12, 90, 0}, 40};

class GimpBatch : public ::testing::Test {
  protected:
    static std::string failure; // set up failed: every test reports it
    static std::string log;

    static void SetUpTestSuite() {
        Workspace &w = workspace();
        if (!w.ready) {
            failure = w.error;
            return;
        }
        std::string script = kPrelude;
        for (const Record &r : kRecords) {
            if (!toolRender(r, 320, 200, w.file(std::string("ref-") + r.name + ".png")))
                failure += std::string("q32tex failed for ") + r.name + "\n";
            script += "(let* ((il (q32-image 320 200 RGB RGB-IMAGE)) (i (car il)) (l (cadr il)))\n"
                      "  (plug-in-q32-texture RUN-NONINTERACTIVE i l" +
                      pdbArgs(r) + ")\n  (q32-save i l " +
                      quoted(w.file(std::string("out-") + r.name + ".png")) +
                      ")\n  (gimp-image-delete i))\n";
        }
        // Each failing call is a form of its own, so that the batch goes on;
        // the image is saved after it.
        for (const ErrorCase &e : kErrors) {
            script += "(define q32-e (q32-image 64 48 RGB RGB-IMAGE))\n"
                      "(gimp-context-set-foreground '(12 34 56))\n"
                      "(gimp-drawable-fill (cadr q32-e) FILL-FOREGROUND)\n"
                      "(plug-in-q32-texture RUN-NONINTERACTIVE (car q32-e) (cadr q32-e)" +
                      pdbArgs(e.record) + ")\n(q32-save (car q32-e) (cadr q32-e) " +
                      quoted(w.file(std::string("err-") + e.name + ".png")) + ")\n";
        }
        // A layer group has no pixels to render into.
        script += "(define q32-g (q32-image 64 48 RGB RGB-IMAGE))\n"
                  "(define q32-group (car (gimp-layer-group-new (car q32-g))))\n"
                  "(gimp-image-insert-layer (car q32-g) q32-group 0 0)\n"
                  "(plug-in-q32-texture RUN-NONINTERACTIVE (car q32-g) q32-group" +
                  pdbArgs(kDefaults) + ")\n";
        // An elliptical selection over a plasma, antialiased.
        script += "(let* ((il (q32-image 320 200 RGB RGB-IMAGE)) (i (car il)) (l (cadr il)))\n"
                  "  (plug-in-plasma RUN-NONINTERACTIVE i l 7 2.5)\n"
                  "  (q32-save i l " +
                  quoted(w.file("ellipse-before.png")) +
                  ")\n"
                  "  (gimp-context-set-antialias TRUE)\n"
                  "  (gimp-image-select-ellipse i CHANNEL-OP-REPLACE 37 23 211 143)\n"
                  "  (q32-save i (car (gimp-selection-save i)) " +
                  quoted(w.file("ellipse-mask.png")) +
                  ")\n"
                  "  (plug-in-q32-texture RUN-NONINTERACTIVE i l" +
                  pdbArgs(kEllipse) +
                  ")\n"
                  "  (q32-save i l " +
                  quoted(w.file("ellipse-after.png")) + "))\n";
        // A grey image, and the q32tex render of its record turned grey by GIMP.
        if (!toolRender(kGrey, 320, 200, w.file("ref-grey.png")))
            failure += "q32tex failed for the grey record\n";
        script += "(let* ((il (q32-image 320 200 GRAY GRAY-IMAGE)) (i (car il)) (l (cadr il)))\n"
                  "  (plug-in-q32-texture RUN-NONINTERACTIVE i l" +
                  pdbArgs(kGrey) +
                  ")\n"
                  "  (q32-save i l " +
                  quoted(w.file("grey-after.png")) +
                  "))\n"
                  "(let* ((i (car (gimp-file-load RUN-NONINTERACTIVE " +
                  quoted(w.file("ref-grey.png")) +
                  " \"ref-grey.png\"))))\n"
                  "  (gimp-image-convert-grayscale i)\n"
                  "  (q32-save i (car (gimp-image-get-active-drawable i)) " +
                  quoted(w.file("grey-expected.png")) + "))\n";
        // An RGBA layer with three bands of alpha: 255, 102 and 0.
        if (!toolRender(kAlpha, 320, 200, w.file("ref-alpha.png")))
            failure += "q32tex failed for the alpha record\n";
        script += "(let* ((il (q32-image 320 200 RGB RGBA-IMAGE)) (i (car il)) (l (cadr il)))\n"
                  "  (gimp-drawable-fill l FILL-TRANSPARENT)\n"
                  "  (gimp-context-set-foreground '(200 30 90))\n"
                  "  (gimp-image-select-rectangle i CHANNEL-OP-REPLACE 0 0 320 70)\n"
                  "  (gimp-drawable-edit-fill l FILL-FOREGROUND)\n"
                  "  (gimp-context-set-opacity 40)\n"
                  "  (gimp-image-select-rectangle i CHANNEL-OP-REPLACE 0 70 320 60)\n"
                  "  (gimp-drawable-edit-fill l FILL-FOREGROUND)\n"
                  "  (gimp-context-set-opacity 100)\n"
                  "  (gimp-selection-none i)\n"
                  "  (q32-save i l " +
                  quoted(w.file("alpha-before.png")) +
                  ")\n"
                  "  (plug-in-q32-texture RUN-NONINTERACTIVE i l" +
                  pdbArgs(kAlpha) +
                  ")\n"
                  "  (q32-save i l " +
                  quoted(w.file("alpha-after.png")) + "))\n";

        // A linear float image with alpha, turned back into 8-bit gamma.
        script += "(let* ((i (car (gimp-image-new-with-precision 320 200 RGB"
                  " PRECISION-FLOAT-LINEAR)))\n"
                  "       (l (car (gimp-layer-new i 320 200 RGBA-IMAGE \"t\" 100"
                  " LAYER-MODE-NORMAL))))\n"
                  "  (gimp-image-insert-layer i l 0 0)\n"
                  "  (gimp-drawable-fill l FILL-WHITE)\n"
                  "  (plug-in-q32-texture RUN-NONINTERACTIVE i l" +
                  pdbArgs(kRecords[3]) +
                  ")\n"
                  "  (gimp-image-convert-precision i PRECISION-U8-GAMMA)\n"
                  "  (q32-save i l " +
                  quoted(w.file("float-after.png")) + "))\n";

        // The PDB's descriptions of the fourteen field arguments, one a line.
        script += "(define q32-port (open-output-file " + quoted(w.file("pdb-fields.txt")) + "))\n";
        for (int i = 0; i < 14; ++i)
            script += "(display (caddr (gimp-procedural-db-proc-arg \"plug-in-q32-texture\" " +
                      std::to_string(3 + i) + ")) q32-port)\n(newline q32-port)\n";
        script += "(close-output-port q32-port)\n";

        const int code = gimpBatch(script, "batch.log");
        log = slurp(w.file("batch.log"));
        if (code != 0)
            failure += "gimp exited with " + std::to_string(code) + ":\n" + log;
    }

    void SetUp() override {
        if (!failure.empty())
            FAIL() << failure;
    }
};

std::string GimpBatch::failure;
std::string GimpBatch::log;

TEST_F(GimpBatch, EveryRecordEqualsTheToolsRender) {
    Workspace &w = workspace();
    for (const Record &r : kRecords) {
        SCOPED_TRACE(r.name);
        const Image out = load(w.file(std::string("out-") + r.name + ".png"));
        const Image ref = load(w.file(std::string("ref-") + r.name + ".png"));
        ASSERT_EQ(out.channels, 3);
        EXPECT_EQ(firstDifference(out, ref), "");
    }
}

TEST_F(GimpBatch, RefusedCallsLeaveTheDrawableUntouched) {
    Workspace &w = workspace();
    for (const ErrorCase &e : kErrors) {
        SCOPED_TRACE(e.name);
        EXPECT_NE(log.find(e.message), std::string::npos) << log;
        const Image out = load(w.file(std::string("err-") + e.name + ".png"));
        ASSERT_EQ(out.channels, 3);
        ASSERT_EQ(out.pixels.size(), size_t(64 * 48 * 3));
        for (size_t i = 0; i < out.pixels.size(); i += 3)
            ASSERT_TRUE(out.pixels[i] == 12 && out.pixels[i + 1] == 34 && out.pixels[i + 2] == 56)
                << "pixel " << i / 3 << " changed";
    }
}

// Each field argument's description in the PDB says what the field does.
TEST_F(GimpBatch, FieldArgumentsCarryTheirMeanings) {
    std::istringstream lines(slurp(workspace().file("pdb-fields.txt")));
    for (int i = 0; i < 14; ++i) {
        const q32::ParamInfo &p = *q32preset::ParamsInRecordOrder()[i];
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << p.name;
        EXPECT_NE(line.find(p.meaning), std::string::npos) << p.name << ": " << line;
    }
}

TEST_F(GimpBatch, LayerGroupsAreRefused) {
    EXPECT_NE(log.find("a layer group has no pixels of its own"), std::string::npos) << log;
}

TEST_F(GimpBatch, TheSelectionIsTheMask) {
    Workspace &w = workspace();
    const Image before = load(w.file("ellipse-before.png"));
    const Image after = load(w.file("ellipse-after.png"));
    const Image mask = load(w.file("ellipse-mask.png"));
    ASSERT_EQ(mask.channels, 1);
    ASSERT_TRUE(before.width == mask.width && before.height == mask.height &&
                after.width == mask.width && after.height == mask.height);
    // The texture starts at the top-left corner of the selection's box.
    int x0 = mask.width, y0 = mask.height, x1 = -1, y1 = -1;
    int full = 0, partial = 0, outside = 0;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            if (*mask.at(x, y)) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    ASSERT_GE(x1, x0);
    ASSERT_TRUE(toolRender(kEllipse, x1 - x0 + 1, y1 - y0 + 1, w.file("ref-ellipse.png")));
    const Image texture = load(w.file("ref-ellipse.png"));
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            const int m = *mask.at(x, y);
            const uint8_t *b = before.at(x, y), *a = after.at(x, y);
            if (m == 0) {
                ++outside;
                ASSERT_EQ(std::memcmp(a, b, 3), 0) << "outside pixel (" << x << ", " << y << ")";
                continue;
            }
            const uint8_t *t = texture.at(x - x0, y - y0);
            if (m == 255) {
                ++full;
                ASSERT_EQ(std::memcmp(a, t, 3), 0) << "selected pixel (" << x << ", " << y << ")";
                continue;
            }
            ++partial;
            for (int c = 0; c < 3; ++c)
                ASSERT_TRUE(a[c] + 1 >= std::min(b[c], t[c]) && a[c] <= std::max(b[c], t[c]) + 1)
                    << "edge pixel (" << x << ", " << y << ") channel " << c << ": " << int(a[c])
                    << " is not between " << int(b[c]) << " and " << int(t[c]);
        }
    // The plasma and the texture differ, so the checks above had work to do.
    EXPECT_GT(full, 10000);
    EXPECT_GT(partial, 100);
    EXPECT_GT(outside, 10000);
    EXPECT_NE(firstDifference(before, after), "");
}

TEST_F(GimpBatch, GreyDrawablesGetTheTexturesLuminance) {
    Workspace &w = workspace();
    const Image out = load(w.file("grey-after.png"));
    const Image expected = load(w.file("grey-expected.png"));
    ASSERT_EQ(out.channels, 1);
    EXPECT_EQ(firstDifference(out, expected), "");
    // Not a flat image: the record's pattern shows.
    EXPECT_NE(std::count(out.pixels.begin(), out.pixels.end(), out.pixels[0]),
              std::ptrdiff_t(out.pixels.size()));
}

TEST_F(GimpBatch, FloatImagesGetTheSameTexture) {
    Workspace &w = workspace();
    const Image out = load(w.file("float-after.png"));
    const Image ref = load(w.file(std::string("ref-") + kRecords[3].name + ".png"));
    ASSERT_EQ(out.channels, 4);
    ASSERT_TRUE(out.width == ref.width && out.height == ref.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            ASSERT_EQ(out.at(x, y)[3], 255) << "alpha of (" << x << ", " << y << ")";
            ASSERT_EQ(std::memcmp(out.at(x, y), ref.at(x, y), 3), 0)
                << "colour of (" << x << ", " << y << ")";
        }
}

TEST_F(GimpBatch, AlphaIsKept) {
    Workspace &w = workspace();
    const Image before = load(w.file("alpha-before.png"));
    const Image after = load(w.file("alpha-after.png"));
    const Image texture = load(w.file("ref-alpha.png"));
    ASSERT_EQ(after.channels, 4);
    ASSERT_EQ(before.channels, 4);
    EXPECT_EQ(before.at(5, 10)[3], 255);
    EXPECT_EQ(before.at(5, 100)[3], 102);
    EXPECT_EQ(before.at(5, 180)[3], 0);
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x) {
            const uint8_t *a = after.at(x, y);
            ASSERT_EQ(a[3], before.at(x, y)[3]) << "alpha of (" << x << ", " << y << ")";
            if (a[3]) {
                ASSERT_EQ(std::memcmp(a, texture.at(x, y), 3), 0)
                    << "colour of (" << x << ", " << y << ")";
            }
        }
}

} // namespace

// ---- The dialog, in a GIMP with windows -----------------------------------

namespace {

// An X server of the test's own, on a display number it picks itself.
struct XServer {
    pid_t pid = -1;
    std::string display;

    bool start(std::string &error) {
        int fds[2];
        if (pipe(fds) != 0)
            return error = "pipe failed", false;
        pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(fds[1], 3);
            const int nul = open("/dev/null", O_RDWR);
            dup2(nul, 0);
            dup2(nul, 1);
            dup2(nul, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
                   "tcp", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return error = "Xvfb did not start", false;
        display = ":" + number;
        return true;
    }
    ~XServer() {
        if (pid > 0) {
            kill(-pid, SIGTERM);
            finish(pid, 10);
        }
    }
};

// Whether the first rows of a texture appear anywhere in a screenshot.
bool showsTexture(const Image &shot, const Image &texture, int rows, int cols) {
    for (int y = 0; y + rows <= shot.height; ++y)
        for (int x = 0; x + cols <= shot.width; ++x) {
            bool same = true;
            for (int r = 0; r < rows && same; ++r)
                for (int c = 0; c < cols && same; ++c)
                    same = std::memcmp(shot.at(x + c, y + r), texture.at(c, r), 3) == 0;
            if (same)
                return true;
        }
    return false;
}

// The first line xdotool prints, empty when it failed.
std::string xdotool(const Strings &args, int seconds = 120) {
    Workspace &w = workspace();
    Strings argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string out = w.file("xdotool.out");
    std::remove(out.c_str());
    const int code = run(argv, out, seconds);
    const std::string text = slurp(out);
    return code == 0 ? text.substr(0, text.find('\n')) : std::string();
}

// Waits for a file the batch writes after a step.
bool waitFor(const std::string &path, int seconds = 120) {
    for (int i = 0; i < seconds * 10; ++i) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && st.st_size > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// A visible window of that title.  xdotool's own --sync gives up when a
// window vanishes during its search; this asks again instead.  (The
// steps wait for the batch's file of the step before, so the dialog
// found is a new one, though X may give it the old one's id.)
std::string findWindow(const std::string &title) {
    for (int i = 0; i < 600; ++i) {
        const std::string win =
            xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}, 10);
        if (!win.empty())
            return win;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return "";
}

// Keys go to the window through the X server's input focus, as typed.
void keys(const std::string &win, const Strings &what) {
    xdotool({"windowfocus", "--sync", win}, 30);
    Strings args = {"key", "--delay", "50"};
    args.insert(args.end(), what.begin(), what.end());
    xdotool(args);
}

// The whole screen, once the preview had time to render on idle.
std::string screenshot(const std::string &name, std::string &failure) {
    Workspace &w = workspace();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::string path = w.file(name);
    if (run({"import", "-window", "root", path}, w.file("import.log")) != 0)
        failure += "import could not take a screenshot\n";
    return path;
}

// A suite of one GIMP with windows on an X server of its own: a batch that
// drive() works through the windows; the suite's failure, when set, fails
// every test of it.
template <class Suite> class GuiSuite : public ::testing::Test {
  protected:
    static inline std::string failure;
    static inline XServer *x = nullptr;

    // The workspace and the X server; false with failure set without them.
    static bool startX() {
        Workspace &w = workspace();
        if (!w.ready)
            return failure = w.error, false;
        x = new XServer;
        if (!x->start(failure))
            return false;
        setenv("DISPLAY", x->display.c_str(), 1);
        return true;
    }

    // Runs GIMP on the batch (which ends with gimp-quit) while drive() works
    // its windows; GIMP's output in the workspace's file name.log.
    static void runGimp(const std::string &script, const std::string &name, void (*drive)()) {
        Workspace &w = workspace();
        const std::string path = w.file(name + ".scm"), log = w.file(name + ".log");
        spit(path, script);
        const pid_t gimp = start({"gimp", "-n", "-s", "-d", "-f", "-b", "-"}, path, log);
        drive();
        const int code = finish(gimp, failure.empty() ? 120 : 5);
        if (failure.empty() && code != 0)
            failure = "gimp exited with " + std::to_string(code);
        if (!failure.empty())
            failure += "\n" + slurp(log);
    }

    static void TearDownTestSuite() {
        delete x;
        x = nullptr;
    }

    void SetUp() override {
        if (!failure.empty())
            FAIL() << failure;
    }
};

class GimpDialog : public GuiSuite<GimpDialog> {
  protected:
    static std::string shot, shotAfterPreset;

    static void drive() {
        Workspace &w = workspace();
        const std::string preset = std::string(Q32_GIMP_PRESETS) + "/lava.preset";

        // The dialog opens with the last values (the defaults at first); a
        // screenshot, then Return.
        std::string win = findWindow("Procedural Texture");
        if (win.empty())
            return void(failure = "the dialog did not open");
        shot = screenshot("dialog.png", failure);
        keys(win, {"Return"});
        if (!waitFor(w.file("dlg-1.png")))
            return void(failure += "no render after Return");

        // Load preset... (Alt+L), the file typed into the chooser, then OK
        // (Alt+O); the batch repeats it with the last values.
        win = findWindow("Procedural Texture");
        if (win.empty())
            return void(failure = "the dialog did not open again");
        keys(win, {"alt+l"});
        const std::string chooser = findWindow("Load Texture Preset");
        if (chooser.empty())
            return void(failure = "the preset chooser did not open");
        xdotool({"windowfocus", "--sync", chooser}, 30);
        xdotool({"type", "--delay", "10", preset});
        keys(chooser, {"Return"});
        shotAfterPreset = screenshot("dialog-preset.png", failure);
        keys(win, {"alt+o"});
        if (!waitFor(w.file("dlg-3.png")))
            return void(failure += "no render after the preset");

        // Reset (Alt+R), then OK.
        win = findWindow("Procedural Texture");
        if (win.empty())
            return void(failure = "the dialog did not open a third time");
        keys(win, {"alt+r"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        keys(win, {"alt+o"});
        if (!waitFor(w.file("dlg-4.png")))
            return void(failure += "no render after Reset");

        // A long render, cancelled in GIMP's progress window.
        const std::string progress = findWindow("Progress");
        if (progress.empty())
            return void(failure = "no progress window for the long render");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        keys(progress, {"Escape"});
        if (!waitFor(w.file("cancel.png")))
            failure += "the batch did not go on after the cancel";
    }

    static void SetUpTestSuite() {
        Workspace &w = workspace();
        if (!startX())
            return;
        if (!toolRender(kDefaults, 320, 200, w.file("ref-dialog-defaults.png")))
            failure += "q32tex failed\n";
        const std::string preset = std::string(Q32_GIMP_PRESETS) + "/lava.preset";
        if (run({Q32TEX_EXE, "render", "--preset", preset, "--size", "320x200", "-o",
                 w.file("ref-dialog-lava.png")},
                w.file("q32tex.log")) != 0)
            failure += "q32tex failed for the preset\n";
        if (!failure.empty())
            return;

        // Four runs on one displayed image: the dialog thrice, once the last
        // values without it.
        std::string script = kPrelude;
        script += "(define q32-d (q32-image 320 200 RGB RGB-IMAGE))\n"
                  "(gimp-display-new (car q32-d))\n";
        const char *modes[] = {"RUN-INTERACTIVE", "RUN-INTERACTIVE", "RUN-WITH-LAST-VALS",
                               "RUN-INTERACTIVE"};
        for (int i = 0; i < 4; ++i)
            script += std::string("(plug-in-q32-texture ") + modes[i] +
                      " (car q32-d) (cadr q32-d)" + pdbArgs(kDefaults) +
                      ")\n(q32-save (car q32-d) (cadr q32-d) " +
                      quoted(w.file("dlg-" + std::to_string(i + 1) + ".png")) + ")\n";
        // Rows of difference noise of 1000 octaves, some 15 ms each, 8000 of
        // them: on every thread of the machine the cancel lands in the
        // middle of the render.
        script += "(define q32-big (q32-image 1000 8000 RGB RGB-IMAGE))\n"
                  "(gimp-context-set-foreground '(12 34 56))\n"
                  "(gimp-drawable-fill (cadr q32-big) FILL-FOREGROUND)\n"
                  "(plug-in-q32-texture RUN-NONINTERACTIVE (car q32-big) (cadr q32-big)"
                  " 1 1 100 100 1 50 100 1000 0 0 50 256 40 0 0 0)\n"
                  "(q32-save (car q32-big) (cadr q32-big) " +
                  quoted(w.file("cancel.png")) + ")\n";
        runGimp(script + "(gimp-quit 1)\n", "dialog", drive);
    }
};

std::string GimpDialog::shot, GimpDialog::shotAfterPreset;

TEST_F(GimpDialog, PreviewShowsTheTexture) {
    Workspace &w = workspace();
    const Image screen = load(shot);
    const Image texture = load(w.file("ref-dialog-defaults.png"));
    ASSERT_GE(screen.channels, 3);
    EXPECT_TRUE(showsTexture(screen, texture, 8, 64));
    ::mkdir(Q32_ARTIFACT_DIR, 0755);
    EXPECT_EQ(
        run({"cp", shot, std::string(Q32_ARTIFACT_DIR) + "/gimp-dialog.png"}, w.file("cp.log")), 0);
}

TEST_F(GimpDialog, PreviewFollowsAPreset) {
    Workspace &w = workspace();
    const Image screen = load(shotAfterPreset);
    ASSERT_GE(screen.channels, 3);
    EXPECT_TRUE(showsTexture(screen, load(w.file("ref-dialog-lava.png")), 8, 64));
    EXPECT_FALSE(showsTexture(screen, load(w.file("ref-dialog-defaults.png")), 8, 64));
}

TEST_F(GimpDialog, CancelInGimpReachesTheRenderAndLeavesTheDrawable) {
    Workspace &w = workspace();
    EXPECT_NE(slurp(w.file("dialog.log")).find("cancelled by GIMP"), std::string::npos);
    const Image out = load(w.file("cancel.png"));
    ASSERT_EQ(out.channels, 3);
    ASSERT_EQ(out.pixels.size(), size_t(1000) * 8000 * 3);
    for (size_t i = 0; i < out.pixels.size(); i += 3)
        ASSERT_TRUE(out.pixels[i] == 12 && out.pixels[i + 1] == 34 && out.pixels[i + 2] == 56)
            << "pixel " << i / 3 << " changed";
}

TEST_F(GimpDialog, ReturnPresetLastValuesAndResetRender) {
    Workspace &w = workspace();
    const Image defaults = load(w.file("ref-dialog-defaults.png"));
    const Image lava = load(w.file("ref-dialog-lava.png"));
    const struct {
        const char *file;
        const Image &expected;
    } steps[] = {
        {"dlg-1.png", defaults}, {"dlg-2.png", lava}, {"dlg-3.png", lava}, {"dlg-4.png", defaults}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.file);
        EXPECT_EQ(firstDifference(load(w.file(s.file)), s.expected), "");
    }
}

} // namespace

#ifdef Q32_GEGL_INSTALL

// ---- q32:texture in GIMP's GEGL tool -----------------------------------------

namespace {

// GIMP with windows on one displayed image whose batch waits until the image
// is changed, then saves the layer and quits: the test picks q32:texture in
// Tools > GEGL Operation..., looks at the dialog GIMP makes from its
// properties and at the canvas, and presses OK.
class GimpGegl : public GuiSuite<GimpGegl> {
  protected:
    static std::string shot;

    // Picks the entries of the tool's operation list one after another
    // (the list's order depends on the GEGL modules installed) until the
    // canvas shows the texture: GIMP sets the operation's size to the
    // image's, so the preview is the whole texture at 100 %.
    static bool pickTexture(const std::string &dialog, const Image &texture) {
        Workspace &w = workspace();
        xdotool({"windowmove", "--sync", dialog, "0", "0"}, 30);
        for (int entry = 0; entry < 60; ++entry) {
            // The list pops up from the combo at the dialog's top.
            xdotool({"mousemove", "--window", dialog, "200", "58", "click", "1"}, 30);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            xdotool({"key", "Home"}, 30);
            for (int i = 0; i < entry; ++i)
                xdotool({"key", "Down"}, 30);
            xdotool({"key", "Return"}, 30);
            const Image screen =
                load(screenshot("gegl-" + std::to_string(entry) + ".png", failure));
            if (screen.channels >= 3 && showsTexture(screen, texture, 8, 64)) {
                shot = w.file("gegl-" + std::to_string(entry) + ".png");
                return true;
            }
        }
        return false;
    }

    static void drive() {
        Workspace &w = workspace();
        const std::string image = findWindow(".*GIMP");
        if (image.empty())
            return void(failure = "the image window did not open");
        keys(image, {"alt+t", "g"});
        const std::string dialog = findWindow("GEGL Operation");
        if (dialog.empty())
            return void(failure = "Tools > GEGL Operation... opened no dialog");
        if (!pickTexture(dialog, load(w.file("ref-gegl.png"))))
            return void(failure = "no entry of the GEGL tool's list showed q32:texture");
        keys(dialog, {"alt+o"});
        if (!waitFor(w.file("gegl-layer.png")))
            failure = "the batch saved no layer after OK";
    }

    static void SetUpTestSuite() {
        Workspace &w = workspace();
        if (!startX())
            return;
        if (!toolRender(kDefaults, 320, 200, w.file("ref-gegl.png")))
            return void(failure = "q32tex failed");
        // The filter's commit makes the image dirty.
        const std::string script =
            std::string(kPrelude) +
            "(define q32-g (q32-image 320 200 RGB RGB-IMAGE))\n"
            "(gimp-display-new (car q32-g))\n"
            "(gimp-image-clean-all (car q32-g))\n"
            "(define (q32-wait) (if (= 0 (car (gimp-image-is-dirty (car q32-g)))) (q32-wait)))\n"
            "(q32-wait)\n"
            "(q32-save (car q32-g) (cadr q32-g) " +
            quoted(w.file("gegl-layer.png")) + ")\n(gimp-quit 1)\n";
        runGimp(script, "gegl", drive);
    }
};

std::string GimpGegl::shot;

// The dialog GIMP generates: its screenshot is kept beside the plug-in's.
TEST_F(GimpGegl, ToolFindsTheOperationAndShowsItsDialog) {
    ASSERT_FALSE(shot.empty());
    ::mkdir(Q32_ARTIFACT_DIR, 0755);
    EXPECT_EQ(run({"cp", shot, std::string(Q32_ARTIFACT_DIR) + "/gimp-gegl-dialog.png"},
                  workspace().file("cp.log")),
              0);
}

TEST_F(GimpGegl, OkRendersTheToolsBytesIntoTheLayer) {
    Workspace &w = workspace();
    const Image layer = load(w.file("gegl-layer.png"));
    ASSERT_EQ(layer.channels, 3);
    EXPECT_EQ(firstDifference(layer, load(w.file("ref-gegl.png"))), "");
}

} // namespace

#endif
