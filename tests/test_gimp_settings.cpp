// The GIMP plug-in's settings: the blob kept between runs and the settings
// of preset files (no GIMP needed).
#include "library.h"
#include "q32preset.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using q32gimp::Settings;

bool sameKeys(const std::vector<ColorEntry> &a, const std::vector<ColorEntry> &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].level != b[i].level || a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b)
            return false;
    return true;
}

Settings ownKeys() {
    Settings s;
    for (int i = 0; i < q32gimp::kFieldCount; ++i)
        s.fields[i] = 1000 + i;
    s.palette = q32gimp::kPaletteOwnKeys;
    s.keys = {{0, 1, 2, 3, 0}, {128, 40, 50, 60, 0}, {255, 250, 251, 252, 0}};
    return s;
}

TEST(GimpSettings, BlobRoundTrips) {
    Settings predefined;
    predefined.palette = 53;
    for (const Settings &in : {Settings(), predefined, ownKeys()}) {
        const std::vector<uint8_t> blob = q32gimp::Encode(in);
        Settings out;
        out.fields[0] = -7;
        ASSERT_TRUE(q32gimp::Decode(blob.data(), blob.size(), out));
        EXPECT_EQ(std::memcmp(out.fields, in.fields, sizeof in.fields), 0);
        EXPECT_EQ(out.palette, in.palette);
        EXPECT_TRUE(sameKeys(out.keys, in.keys));
    }
}

// Blobs that are not whole blobs of this layout leave the settings alone.
TEST(GimpSettings, DamagedBlobsAreRefused) {
    const std::vector<uint8_t> good = q32gimp::Encode(ownKeys());
    const size_t palette = 4 + 4 * (2 + q32gimp::kFieldCount), count = palette + 4;
    auto withWord = [&](size_t at, int32_t value) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    const struct {
        const char *what;
        std::vector<uint8_t> blob;
    } cases[] = {
        {"empty", {}},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"one byte more",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }()},
        {"other magic",
         [&] {
             auto b = good;
             b[0] = 'X';
             return b;
         }()},
        {"other layout", withWord(4, 2)},
        {"size word wrong", withWord(8, int32_t(good.size()) + 8)},
        {"palette 54", withWord(palette, 54)},
        {"palette -2", withWord(palette, -2)},
        {"key count too large", withWord(count, 4)},
        {"negative key count", withWord(count, -1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Settings s;
        EXPECT_FALSE(q32gimp::Decode(c.blob.data(), c.blob.size(), s));
        EXPECT_EQ(s.palette, q32gimp::kPaletteNewRecord);
        EXPECT_EQ(s.fields[11], 40); // maxRandom's default
        EXPECT_TRUE(s.keys.empty());
    }
}

std::string presetFile(const std::string &text) {
    char path[] = "/tmp/q32gimp-preset-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0)
        close(fd);
    std::ofstream(path) << text;
    return path;
}

TEST(GimpSettings, PresetFiles) {
    const struct {
        const char *text;
        bool ok;
        int32_t palette; // kPaletteOwnKeys for explicit keys
        int32_t xyzCoor; // a seed leaves it as it is
        int32_t hue;
    } cases[] = {
        // A named palette stays a palette choice (hue 0 unless given).
        {"palette = oak\nnoise = turbulence\n", true, 8, 50, 0},
        {"palette = 15\nhue = 90\nxyzCoor = 20\nseed = 3\n", true, 15, 20, 90},
        // Explicit keys become the plug-in's own keys.
        {"key = 0:10,20,30\nkey = 255:200,210,220\n", true, q32gimp::kPaletteOwnKeys, 50, 40},
        // Values outside the dialog's ranges are refused, as q32tex does.
        {"amplitude = 201\n", false, 0, 0, 0},
        {"nonsense\n", false, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = presetFile(c.text);
        Settings s;
        s.fields[0] = 7; // untouched after a failure
        std::string message;
        ASSERT_EQ(q32gimp::LoadPreset(path, s, message), c.ok) << message;
        std::remove(path.c_str());
        if (!c.ok) {
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_EQ(s.fields[0], 7);
            continue;
        }
        EXPECT_EQ(s.palette, c.palette);
        EXPECT_EQ(s.Field(&TextureData::xyzCoor), c.xyzCoor);
        EXPECT_EQ(s.Field(&TextureData::hue), c.hue);
        if (c.palette == q32gimp::kPaletteOwnKeys) {
            EXPECT_TRUE(sameKeys(s.keys, {{0, 10, 20, 30, 0}, {255, 200, 210, 220, 0}}));
        }
    }
}

} // namespace
