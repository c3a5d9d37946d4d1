// The GEGL operation q32:texture in this process (GEGL_THREADS as the test
// runs it, 1 or 8) and in the gegl command: its pixels read back as R'G'B'
// u8 against q32tex render of the same records, its properties against the
// parameter table, sampled mipmap levels and a refused size.
#include "q32ext.h"
#include "q32names.h"
#include "q32params.h"
#include "q32preset.h"

#include <gegl-plugin.h>
#include <gtest/gtest.h>
#include <png.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// ---- Processes and files ----------------------------------------------

// Runs argv with the environment given on top of this one; its exit code.
int RunProcess(const Strings &argv, const Strings &env = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string &e : env)
            putenv(const_cast<char *>(e.c_str()));
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// A folder of this run under the build tree, removed after a passing run.
std::string TempDir() {
    static const std::string dir = [] {
        ::mkdir(Q32_GEGL_TEST_DIR, 0755);
        std::string tmpl = Q32_GEGL_TEST_DIR "/run-XXXXXX";
        return std::string(mkdtemp(tmpl.data()) ? tmpl : Q32_GEGL_TEST_DIR);
    }();
    return dir;
}

struct Image {
    int width = 0, height = 0;
    Bytes rgb;
};

// An RGB PNG of 8 bits, or of 16 bits whose samples are 8-bit values times
// 257 (as GEGL widens R'G'B' u8), as 8-bit samples; false for anything else.
bool ReadRgbPng(const std::string &path, Image &out) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_read_info(png, info);
        const int depth = png_get_bit_depth(png, info);
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && (depth == 8 || depth == 16)) {
            out.width = int(png_get_image_width(png, info));
            out.height = int(png_get_image_height(png, info));
            const size_t bytes = depth / 8, row = size_t(out.width) * 3 * bytes;
            Bytes data(row * size_t(out.height));
            std::vector<png_bytep> rows;
            for (int y = 0; y < out.height; ++y)
                rows.push_back(data.data() + row * size_t(y));
            png_read_image(png, rows.data());
            out.rgb.resize(size_t(out.width) * out.height * 3);
            ok = true;
            for (size_t i = 0; i < out.rgb.size(); ++i) {
                out.rgb[i] = data[i * bytes];
                ok &= bytes == 1 || data[i * 2 + 1] == data[i * 2];
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return ok;
}

// The first differing pixel, or "" for equal images.
std::string Difference(const Bytes &a, const Bytes &b, int width) {
    if (a.size() != b.size())
        return std::to_string(a.size()) + " bytes against " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); i += 3)
        if (std::memcmp(&a[i], &b[i], 3) != 0)
            return "first difference at (" + std::to_string(i / 3 % size_t(width)) + ", " +
                   std::to_string(i / 3 / size_t(width)) + ")";
    return "";
}

// ---- Records ----------------------------------------------------------

// A texture: the fourteen fields by option name over the defaults, the
// palette, the seed and the size.
struct Record {
    std::string name;
    std::vector<std::pair<const char *, int32_t>> fields;
    int32_t palette = 12;
    uint32_t seed = 0;
    int width = 0, height = 0;

    int32_t Field(const char *option) const {
        for (const auto &[o, v] : fields)
            if (!std::strcmp(o, option))
                return v;
        return q32preset::FindParam(option)->defaultValue;
    }
};

// Every noise type, pattern 0 … 16 once, seventeen palettes, odd sizes;
// then a seeded record of each path.
std::vector<Record> Records() {
    std::vector<Record> out;
    for (int32_t k = 0; k <= q32::kPatternCount; ++k) {
        const int32_t noise = k % q32::kNoiseCount;
        Record r;
        r.name = std::string("pattern-") + q32::PatternName(k) + "-" + q32::NoiseName(noise);
        r.fields = {{"noise", noise},
                    {"pattern", k},
                    {"x-size", 3 + k % 5},
                    {"y-size", 2 + k % 7},
                    {"amplitude", 60 + 7 * k},
                    {"hi-freq", 2 + k % 5},
                    {"max-random", 5 + 3 * k},
                    {"hue", (37 * k) % 361},
                    {"coor-type", 1 + k % 4},
                    {"better-quality", k % 3 ? 1 : 0},
                    {"dnoise-fact", 10 * (k % 3)}};
        r.palette = 1 + (k * 19) % q32::kPaletteCount;
        r.width = 97 + 31 * k;
        r.height = 61 + 17 * (k % 6);
        out.push_back(r);
    }
    // Large enough that GEGL splits the rectangles between its threads.
    out.push_back({"full-tile-turbulence",
                   {{"noise", 2},
                    {"x-size", 16},
                    {"y-size", 16},
                    {"max-random", 64},
                    {"hi-freq", 8},
                    {"amplitude", 100},
                    {"pattern", 0}},
                   34,
                   0,
                   1024,
                   640});
    out.push_back({"seeded-turbulence",
                   {{"noise", 2}, {"x-size", 8}, {"y-size", 8}, {"amplitude", 110}, {"pattern", 0}},
                   15,
                   77,
                   400,
                   300});
    out.push_back(
        {"seeded-emboss", {{"amplitude", 90}, {"x-size", 4}, {"y-size", 3}}, 9, 5, 333, 222});
    return out;
}

Strings ToolArgs(const Record &r) {
    Strings args = {"render", "--force", "--palette", std::to_string(r.palette)};
    for (const q32::ParamInfo &p : q32::kParams) {
        args.push_back(std::string("--") + p.option);
        args.push_back(std::to_string(r.Field(p.option)));
    }
    args.push_back("--size");
    args.push_back(std::to_string(r.width) + "x" + std::to_string(r.height));
    return args;
}

// The record rendered by q32tex; a seeded record by q32RenderRect, whose
// seed is what the operation's seed is.
Bytes Reference(const Record &r) {
    if (r.seed == 0) {
        const std::string path = TempDir() + "/" + r.name + ".png";
        Strings argv = ToolArgs(r);
        argv.insert(argv.begin(), Q32TEX_EXE);
        argv.insert(argv.end(), {"-o", path});
        Image image;
        EXPECT_EQ(RunProcess(argv), 0) << r.name;
        EXPECT_TRUE(ReadRgbPng(path, image)) << path;
        return image.rgb;
    }
    std::vector<ColorEntry> keys;
    q32preset::PaletteKeys(r.palette, keys);
    TextureData td{};
    for (const q32::ParamInfo &p : q32::kParams)
        td.*p.field = r.Field(p.option);
    td.colorCount = int32_t(keys.size());
    td.colors = keys.data();
    Bytes rgb(size_t(r.width) * r.height * 3);
    Q32RectRequest q{};
    q.size = sizeof q;
    q.data = &td;
    q.width = q.w = r.width;
    q.height = q.h = r.height;
    q.seed = r.seed;
    q.rgb = rgb.data();
    q.rgbStride = 3 * r.width;
    EXPECT_EQ(q32RenderRect(&q), 1) << q32ErrorText(q.error);
    return rgb;
}

// ---- The operation in this process ----------------------------------------

class GeglOp : public ::testing::Environment {
  public:
    void SetUp() override {
        gegl_init(nullptr, nullptr);
        gegl_load_module_directory(Q32_GEGL_MODULE_DIR);
    }
    void TearDown() override {
        gegl_exit();
        if (::testing::UnitTest::GetInstance()->Passed())
            std::filesystem::remove_all(TempDir());
    }
};
const auto *const kGegl = ::testing::AddGlobalTestEnvironment(new GeglOp);

// A node of q32:texture with the record's values, integers for the enums.
GeglNode *TextureNode(GeglNode *graph, const Record &r) {
    GeglNode *node = gegl_node_new_child(graph, "operation", "q32:texture", nullptr);
    for (const q32::ParamInfo &p : q32::kParams)
        if (p.field == &TextureData::betterQuality)
            gegl_node_set(node, p.option, gboolean(r.Field(p.option) != 0), nullptr);
        else
            gegl_node_set(node, p.option, r.Field(p.option), nullptr);
    gegl_node_set(node, "palette", r.palette, "seed", guint(r.seed), "width", r.width, "height",
                  r.height, nullptr);
    return node;
}

Bytes Blit(GeglNode *node, const GeglRectangle &rect, double scale = 1.0) {
    Bytes rgb(size_t(rect.width) * rect.height * 3);
    gegl_node_blit(node, scale, &rect, babl_format("R'G'B' u8"), rgb.data(), 3 * rect.width,
                   GEGL_BLIT_DEFAULT);
    return rgb;
}

TEST(GeglTexture, Registered) {
    ASSERT_TRUE(gegl_has_operation("q32:texture"));
    EXPECT_STREQ(gegl_operation_get_key("q32:texture", "categories"), "render");
}

// The threads GEGL was started with (GEGL_THREADS) render the rectangles.
TEST(GeglTexture, RendersOnGeglsThreads) {
    const char *env = std::getenv("GEGL_THREADS");
    ASSERT_NE(env, nullptr) << "run with GEGL_THREADS set";
    gint threads = 0;
    g_object_get(gegl_config(), "threads", &threads, nullptr);
    ASSERT_EQ(threads, std::atoi(env));
    GeglNode *graph = gegl_node_new();
    GeglNode *node = TextureNode(graph, Records()[q32::kPatternCount + 1]);
    const GeglRectangle box = gegl_node_get_bounding_box(node);
    const bool threaded = gegl_operation_use_threading(gegl_node_get_gegl_operation(node), &box);
    EXPECT_EQ(threaded, threads > 1);
    g_object_unref(graph);
}

TEST(GeglTexture, PixelsEqualTheToolsRender) {
    for (const Record &r : Records()) {
        SCOPED_TRACE(r.name);
        GeglNode *graph = gegl_node_new();
        GeglNode *node = TextureNode(graph, r);
        const GeglRectangle box = gegl_node_get_bounding_box(node);
        ASSERT_TRUE(box.x == 0 && box.y == 0 && box.width == r.width && box.height == r.height);
        const Bytes ref = Reference(r);
        EXPECT_EQ(Difference(Blit(node, box), ref, r.width), "");
        // A rectangle inside the texture is that part of the whole.
        const GeglRectangle part{r.width / 3, r.height / 4, r.width / 2, r.height / 2};
        Bytes expected;
        for (int y = part.y; y < part.y + part.height; ++y)
            expected.insert(expected.end(), ref.begin() + 3 * (y * r.width + part.x),
                            ref.begin() + 3 * (y * r.width + part.x + part.width));
        EXPECT_EQ(Difference(Blit(node, part), expected, part.width), "");
        g_object_unref(graph);
    }
}

// With mipmap rendering (as GIMP draws a zoomed-out view) level n shows
// every 2^n-th pixel of every 2^n-th row, as GEGL's noise sources sample.
TEST(GeglTexture, MipmapLevelsSampleTheTexture) {
    g_object_set(gegl_config(), "mipmap-rendering", TRUE, nullptr);
    const Record r = Records()[q32::kPatternCount + 2];
    const Bytes ref = Reference(r);
    GeglNode *graph = gegl_node_new();
    GeglNode *node = TextureNode(graph, r);
    for (int level = 1; level <= 2; ++level) {
        SCOPED_TRACE(level);
        const int step = 1 << level;
        const GeglRectangle rect{0, 0, (r.width + step - 1) / step, (r.height + step - 1) / step};
        Bytes expected;
        for (int y = 0; y < rect.height; ++y)
            for (int x = 0; x < rect.width; ++x)
                expected.insert(expected.end(), ref.begin() + 3 * (y * step * r.width + x * step),
                                ref.begin() + 3 * (y * step * r.width + x * step) + 3);
        EXPECT_EQ(Difference(Blit(node, rect, 1.0 / step), expected, rect.width), "");
    }
    g_object_unref(graph);
    g_object_set(gegl_config(), "mipmap-rendering", FALSE, nullptr);
}

// Names, meanings, ranges and defaults are those of the parameter table;
// the size is hidden from GIMP's dialog, which sets it.
TEST(GeglTexture, PropertiesComeFromTheTable) {
    guint n = 0;
    GParamSpec **listed = gegl_operation_list_properties("q32:texture", &n);
    ASSERT_NE(listed, nullptr);
    auto find = [&](const char *name) -> GParamSpec * {
        for (guint i = 0; i < n; ++i)
            if (!std::strcmp(listed[i]->name, name))
                return listed[i];
        return nullptr;
    };
    for (const q32::ParamInfo &p : q32::kParams) {
        SCOPED_TRACE(p.option);
        GParamSpec *property = find(p.option);
        ASSERT_NE(property, nullptr);
        EXPECT_NE(std::string(g_param_spec_get_blurb(property)).find(p.meaning + 1),
                  std::string::npos);
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_INT);
        ASSERT_TRUE(g_value_transform(g_param_spec_get_default_value(property), &value));
        EXPECT_EQ(g_value_get_int(&value), p.defaultValue);
        if (G_IS_PARAM_SPEC_INT(property)) {
            EXPECT_EQ(G_PARAM_SPEC_INT(property)->minimum, p.min);
            EXPECT_EQ(G_PARAM_SPEC_INT(property)->maximum, p.max);
        }
    }
    // The enums carry the names of q32names.h as their nicks.
    GEnumClass *patterns = G_PARAM_SPEC_ENUM(find("pattern"))->enum_class;
    EXPECT_EQ(patterns->n_values, guint(q32::kPatternCount + 1));
    EXPECT_STREQ(g_enum_get_value(patterns, 9)->value_nick, "grid");
    GEnumClass *palettes = G_PARAM_SPEC_ENUM(find("palette"))->enum_class;
    EXPECT_EQ(palettes->n_values, guint(q32::kPaletteCount));
    EXPECT_STREQ(g_enum_get_value(palettes, 42)->value_nick, "tigers-eye");
    EXPECT_TRUE(GEGL_IS_PARAM_SPEC_SEED(find("seed")));
    for (const char *size : {"width", "height"})
        EXPECT_STREQ(gegl_param_spec_get_property_key(find(size), "role"), "output-extent");
    g_free(listed);
}

// A texture beyond the library's image limit renders nothing, with the
// library's reason as GEGL's warning.
TEST(GeglTexture, RefusedSizesWarn) {
    static std::string warning;
    const guint handler = g_log_set_handler(
        nullptr, G_LOG_LEVEL_WARNING,
        [](const gchar *, GLogLevelFlags, const gchar *message, gpointer) { warning = message; },
        nullptr);
    Record r;
    r.width = 40000;
    r.height = 20000;
    GeglNode *graph = gegl_node_new();
    GeglNode *node = TextureNode(graph, r);
    const Bytes rgb = Blit(node, {100, 100, 16, 16});
    g_log_remove_handler(nullptr, handler);
    EXPECT_NE(warning.find(q32ErrorText(Q32_ERR_TOO_LARGE)), std::string::npos) << warning;
    EXPECT_EQ(rgb, Bytes(rgb.size(), 0));
    g_object_unref(graph);
}

// ---- The gegl command ---------------------------------------------------

// An XML graph of the record, its enums by name.
std::string Xml(const Record &r) {
    std::string xml = "<?xml version='1.0' encoding='UTF-8'?>\n<gegl>\n"
                      "  <node operation='q32:texture'>\n    <params>\n";
    auto param = [&](const std::string &name, const std::string &value) {
        xml += "      <param name='" + name + "'>" + value + "</param>\n";
    };
    for (const q32::ParamInfo &p : q32::kParams) {
        const int32_t v = r.Field(p.option);
        if (p.field == &TextureData::noiseType)
            param(p.option, q32::NoiseName(v));
        else if (p.field == &TextureData::backImage)
            param(p.option, q32::PatternName(v));
        else if (p.field == &TextureData::betterQuality)
            param(p.option, v ? "true" : "false");
        else
            param(p.option, std::to_string(v));
    }
    // Palette names as tools spell them: "Tiger's eye" is tigers-eye.
    std::string palette;
    for (const char *c = q32::PaletteName(r.palette); *c; ++c)
        if (*c != '\'')
            palette += *c == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(*c)));
    param("palette", palette);
    param("width", std::to_string(r.width));
    param("height", std::to_string(r.height));
    return xml + "    </params>\n  </node>\n</gegl>\n";
}

TEST(GeglCommand, XmlGraphWritesTheSameImage) {
    const std::vector<Record> records = Records();
    // A palette with an apostrophe in its name, and a texture GEGL renders
    // on several threads.
    Record named = records[4];
    named.palette = 42;
    for (const Record &r : {named, records[q32::kPatternCount + 1]}) {
        SCOPED_TRACE(r.name);
        const std::string dir = TempDir(), xml = dir + "/" + r.name + ".xml",
                          out = dir + "/" + r.name + "-gegl.png";
        std::ofstream(xml) << Xml(r);
        ASSERT_EQ(RunProcess({GEGL_EXE, "-i", xml, "-o", out},
                             {"GEGL_PATH=" Q32_GEGL_SYSTEM_DIR ":" Q32_GEGL_MODULE_DIR}),
                  0);
        Image image;
        ASSERT_TRUE(ReadRgbPng(out, image)) << out;
        EXPECT_EQ(image.width, r.width);
        EXPECT_EQ(Difference(image.rgb, Reference(r), r.width), "");
    }
}

} // namespace
