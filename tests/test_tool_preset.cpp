// The preset library: names, values and preset files.
#include "q32preset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

// A result of 0 means no match. The whole name has to fit, so "marble" does not find "White
// marble", and a number is not a name: "12" gives 0 here, although a preset line accepts "palette
// = 8". The apostrophe in "Tiger's eye" may be left out as well.
TEST(ToolPaletteNames, LookupIgnoresCaseSpacesAndDashes) {
    const struct {
        const char *text;
        int palette;
    } cases[] = {{"sky", 1},          {"White marble", 4},
                 {"white-marble", 4}, {"WHITE_MARBLE", 4},
                 {"Sky II", 17},      {"skyii", 17},
                 {"Tiger's eye", 42}, {"tigers-eye", 42},
                 {"abyss", 53},       {"", 0},
                 {"marble", 0},       {"12", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(q32preset::PaletteByName(c.text), c.palette) << c.text;
}

namespace {

using q32preset::Preset;
using q32preset::Status;

// Joins the keys into one string so that a mismatch prints readably. Each key is followed by a
// space, the last one too, and the expected strings must have it.
std::string Keys(const std::vector<ColorEntry> &keys) {
    std::string s;
    for (const ColorEntry &k : keys)
        s += q32preset::FormatKey(k) + " ";
    return s;
}

} // namespace

// Each text is parsed over the default preset, so the checks show both what a line changes and
// what it leaves alone. The defaults are verified first because later expectations, such as a hue
// still at 40, rest on them.
TEST(Preset, LinesOntoTheDefaults) {
    const Preset defaults = q32preset::DefaultPreset();
    ASSERT_EQ(defaults.keys.size(), 26u);
    EXPECT_EQ(defaults.palette, 12);
    EXPECT_EQ(defaults.fields.hue, 40);
    EXPECT_EQ(defaults.fields.noiseType, 3);
    // check chooses what is tested: when set, it runs on the parsed preset and message is ignored;
    // when null, message must occur in the error text.
    struct Case {
        const char *text;
        Status status;
        const char *message; // part of the message, or of the fields when Ok
        std::function<bool(const Preset &)> check;
    };
    const Case cases[] = {
        {"x-size = 7 # option spelling\n\nnoise = diff\n", Status::Ok, "",
         [](const Preset &p) { return p.fields.xSize == 7 && p.fields.noiseType == 1; }},
        {"pattern = radial\n", Status::Ok, "",
         [](const Preset &p) { return p.fields.backImage == 5; }},
        {"backImage = Shaded_Bricks\n", Status::Ok, "",
         [](const Preset &p) { return p.fields.backImage == 16; }},
        // A palette without a hue renders unshifted; with one, as given.
        {"palette = oak\n", Status::Ok, "",
         [](const Preset &p) { return p.palette == 8 && p.fields.hue == 0; }},
        {"hue = 120\npalette = 8\n", Status::Ok, "",
         [](const Preset &p) { return p.palette == 8 && p.fields.hue == 120; }},
        {"key = 0:1,2,3\nkey = 255:4,5,6\n", Status::Ok, "",
         [](const Preset &p) {
             // The first key line replaces the 26 default keys and the second adds to it. Palette
             // becomes 0, since the keys no longer come from a numbered one, and the hue keeps its
             // default of 40, unlike after a palette line.
             return p.palette == 0 && p.fields.hue == 40 && Keys(p.keys) == "0:1,2,3 255:4,5,6 ";
         }},
        {"seed = 7\nsize = 640x480\n", Status::Ok, "",
         [](const Preset &p) { return p.seed == 7 && p.width == 640 && p.height == 480; }},
        {"wobble = 3\n", Status::BadContent, "p:1: unknown field 'wobble'", nullptr},
        {"\x1b[2Jcolour = 1\n", Status::BadContent, "unknown field '\\x1b[2Jcolour'", nullptr},
        {"hue 40\n", Status::BadContent, "p:1: expected 'field = value'", nullptr},
        {"maxRandom = 0\n", Status::BadContent, "p:1: 0 is out of range 1..256", nullptr},
        {"pattern = swirl\n", Status::BadContent, "'swirl' is not a pattern", nullptr},
        {"seed = 4294967295\n", Status::Ok, "",
         [](const Preset &p) { return p.seed == 4294967295u; }},
        {"seed = -1\n", Status::BadContent, "p:1: '-1' is not a seed (0..4294967295)", nullptr},
        {"seed = 4294967296\n", Status::BadContent, "4294967296 is out of range 0..4294967295",
         nullptr},
        {"size = 0x5\n", Status::BadContent, "p:1: 0x5 is out of range", nullptr},
        {"palette = 3\nkey = 0:0,0,0\n", Status::BadContent, "either 'palette' or 'key'", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh copy for each case, so no line carries over into the next.
        Preset p = defaults;
        std::string message;
        // "p" is the source name that errors start with, followed by the line number, as in
        // "p:1:". The false turns force off, so range checks apply.
        EXPECT_EQ(q32preset::ParsePreset(c.text, "p", false, p, message), c.status) << message;
        if (c.check)
            EXPECT_TRUE(c.check(p));
        else
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // force lets values outside the dialog's ranges through.
    Preset p = defaults;
    std::string message;
    // Both lines are refused without force: 0 is below the 1..256 allowed for maxRandom, and 300
    // lies past the last key position, 255.
    EXPECT_EQ(q32preset::ParsePreset("maxRandom = 0\nkey = 300:1,1,1\n", "p", true, p, message),
              Status::Ok);
    EXPECT_EQ(p.fields.maxRandom, 0);
}

TEST(Preset, TextReadsBackTheSame) {
    Preset p = q32preset::DefaultPreset();
    std::string message;
    ASSERT_EQ(q32preset::ParsePreset("noise = turbulence\nseed = 3\nsize = 64x32\n"
                                     "palette = white marble\nhue = 10\n",
                                     "p", false, p, message),
              Status::Ok)
        << message;
    const std::string text = q32preset::PresetText(p, "marble");
    // rfind with position 0 can only match at the start, so a result of 0 means that the text
    // begins with these lines.
    EXPECT_EQ(text.rfind("# q32tex preset: marble\nbetterQuality = 1\nnoiseType = turbulence\n", 0),
              0u)
        << text;
    EXPECT_NE(text.find("\nseed = 3\nsize = 64x32\npalette = white-marble\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("key ="), std::string::npos) << text;

    // A changed key is written as keys; read back, every value is the same.
    p.keys[1].r ^= 1;
    const std::string edited = q32preset::PresetText(p);
    EXPECT_EQ(edited.find("palette ="), std::string::npos) << edited;
    Preset back = q32preset::DefaultPreset();
    ASSERT_EQ(q32preset::ParsePreset(edited, "p", false, back, message), Status::Ok) << message;
    // Compares the first 14 32-bit values of the fields, 56 bytes; keys and seed are compared on
    // their own below.
    EXPECT_EQ(std::memcmp(&back.fields, &p.fields, 14 * sizeof(int32_t)), 0);
    EXPECT_EQ(Keys(back.keys), Keys(p.keys));
    EXPECT_EQ(back.seed, 3);
    // Writing the preset that was read back must give the same text, so repeated saving does not
    // alter a file.
    EXPECT_EQ(q32preset::PresetText(back), edited);
}

TEST(Preset, ASeedIsNotAField) {
    // The seed goes to q32RenderRect; the fields render as they are.
    Preset p = q32preset::DefaultPreset();
    // A nonzero value and the largest seed: if the seed were mixed into the fields, the comparison
    // below would show it.
    p.fields.xyzCoor = 37;
    p.seed = q32preset::kMaxSeed;
    TextureData fields{};
    std::string message;
    ASSERT_TRUE(q32preset::RenderFields(p, fields, message));
    EXPECT_EQ(std::memcmp(&fields, &p.fields, 14 * sizeof(int32_t)), 0);
}

TEST(Preset, FilesAndEchoes) {
    Preset p = q32preset::DefaultPreset();
    std::string message;
    // The directory does not exist either, so the open fails on any normal system, and the message
    // must carry the system's own reason.
    EXPECT_EQ(q32preset::ReadPreset("/nonexistent/x.preset", false, p, message),
              Status::ReadFailed);
    EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
    EXPECT_EQ(q32preset::Echo("a\tb\nc\x7f"), "a\\tb\\nc\\x7f");
    // Long input is cut to 200 characters and marked with three dots, so 500 letters come out as
    // 203 characters.
    const std::string cut = q32preset::Echo(std::string(500, 'z'));
    EXPECT_EQ(cut, std::string(200, 'z') + "...");
}
