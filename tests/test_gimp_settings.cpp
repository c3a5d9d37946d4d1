// The GIMP plug-in's side of the library (no GIMP needed): the blob kept
// between runs, the settings of preset files, and the bands rendered on
// threads against the library's whole render.
#include "library.h"
#include "q32ext.h"
#include "q32host.h"
#include "q32preset.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using q32gimp::Settings;

// Level and the three colours decide equality; an entry's fifth member, 0 in all the keys written
// here, is not compared. Order counts, so the same keys in another order are unequal.
bool sameKeys(const std::vector<ColorEntry> &a, const std::vector<ColorEntry> &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].level != b[i].level || a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b)
            return false;
    return true;
}

// Gives settings in which every stored part can be told apart, so that a part dropped or moved by
// Encode or Decode shows up.
Settings ownKeys() {
    Settings s;
    // Each field gets its own value, so two swapped or shifted fields would fail the memcmp. The
    // values lie beyond what a preset file may hold (amplitude 201 is refused there), yet Decode
    // has to take them.
    for (int i = 0; i < q32gimp::kFieldCount; ++i)
        s.fields[i] = 1000 + i;
    s.palette = q32gimp::kPaletteOwnKeys;
    s.keys = {{0, 1, 2, 3, 0}, {128, 40, 50, 60, 0}, {255, 250, 251, 252, 0}};
    // Larger than 2147483647, so the seed survives only if it is kept as an unsigned 32-bit word.
    s.seed = 4000000000u;
    return s;
}

TEST(GimpSettings, BlobRoundTrips) {
    Settings predefined;
    // The highest palette index that Decode accepts: DamagedBlobsAreRefused expects 54 to be
    // refused.
    predefined.palette = 53;
    predefined.seed = 7;
    for (const Settings &in : {Settings(), predefined, ownKeys()}) {
        const std::vector<uint8_t> blob = q32gimp::Encode(in);
        Settings out;
        // The default Settings is one of the inputs, and out starts as the same defaults. Changing
        // one field first means the comparison can't pass unless Decode really writes the fields.
        out.fields[0] = -7;
        ASSERT_TRUE(q32gimp::Decode(blob.data(), blob.size(), out));
        EXPECT_EQ(std::memcmp(out.fields, in.fields, sizeof in.fields), 0);
        EXPECT_EQ(out.palette, in.palette);
        EXPECT_TRUE(sameKeys(out.keys, in.keys));
        EXPECT_EQ(out.seed, in.seed);
    }
}

// A blob of the layout before the seed (a GIMP session's last values from
// the plug-in before) still gives its settings, with seed 0.
TEST(GimpSettings, BlobsWithoutSeedAreRead) {
    const Settings in = ownKeys();
    std::vector<uint8_t> blob = q32gimp::Encode(in);
    // Byte offset of the seed: 4 bytes of magic, then the layout word, the size word, the fields,
    // the palette and the key count, which makes kFieldCount + 4 words. The keys come after the
    // seed, so erasing these 4 bytes moves them up.
    const size_t seedAt = 4 + 4 * (4 + q32gimp::kFieldCount);
    blob.erase(blob.begin() + std::ptrdiff_t(seedAt), blob.begin() + std::ptrdiff_t(seedAt + 4));
    // The size is taken after the erase, because the blob's size word must match its real length;
    // the unshortened length would be refused.
    const int32_t layout = 1, size = int32_t(blob.size());
    std::memcpy(blob.data() + 4, &layout, 4);
    std::memcpy(blob.data() + 8, &size, 4);
    Settings out;
    // Any value but 0 will do: it proves that Decode sets the seed itself when the blob has none.
    out.seed = 99;
    ASSERT_TRUE(q32gimp::Decode(blob.data(), blob.size(), out));
    EXPECT_EQ(std::memcmp(out.fields, in.fields, sizeof in.fields), 0);
    EXPECT_TRUE(sameKeys(out.keys, in.keys));
    EXPECT_EQ(out.seed, 0u);
}

// Blobs that are not whole blobs of this layout leave the settings alone.
TEST(GimpSettings, DamagedBlobsAreRefused) {
    const std::vector<uint8_t> good = q32gimp::Encode(ownKeys());
    // The palette follows the magic, the layout word, the size word and the fields; the key count
    // is the next word.
    const size_t palette = 4 + 4 * (2 + q32gimp::kFieldCount), count = palette + 4;
    // Copies the good blob and overwrites the 4 bytes at a byte offset, so each case built with it
    // differs from an accepted blob in a single word.
    auto withWord = [&](size_t at, int32_t value) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    // Each case breaks one rule. Changing the count from 3 to 4 promises a key the blob has no
    // bytes for, and layout 1 with the seed left in is 4 bytes longer than that layout allows.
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
        {"other layout", withWord(4, 3)},
        {"layout 1 with the seed's word", withWord(4, 1)},
        {"size word wrong", withWord(8, int32_t(good.size()) + 8)},
        {"palette 54", withWord(palette, 54)},
        {"palette -2", withWord(palette, -2)},
        {"key count too large", withWord(count, 4)},
        {"negative key count", withWord(count, -1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Settings s;
        // For the empty case data() may be a null pointer, so Decode has to judge the size before
        // it reads anything.
        EXPECT_FALSE(q32gimp::Decode(c.blob.data(), c.blob.size(), s));
        // These are the values of a fresh Settings, so a refused blob must not have been partly
        // copied into s.
        EXPECT_EQ(s.palette, q32gimp::kPaletteNewRecord);
        EXPECT_EQ(s.fields[11], 40); // maxRandom's default
        EXPECT_TRUE(s.keys.empty());
    }
}

// Writes the text to a new file of its own in the temporary directory and returns the path; the
// caller removes the file.
std::string presetFile(const std::string &text) {
    std::string path = (std::filesystem::temp_directory_path() / "q32gimp-preset-XXXXXX").string();
    // mkstemp replaces the X's in path itself, hence the writable data(), and creates the file.
    // The descriptor isn't needed, since the text is written through the path.
    const int fd = mkstemp(path.data());
    if (fd >= 0)
        close(fd);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before LoadPreset opens it.
    std::ofstream(path) << text;
    return path;
}

TEST(GimpSettings, PresetFiles) {
    // In rows with ok false the last four values are placeholders that are never compared. Where a
    // text omits a setting the row holds what loading should leave: xyzCoor 50, and hue 40 with
    // explicit keys but 0 with a named palette.
    const struct {
        const char *text;
        bool ok;
        int32_t palette; // kPaletteOwnKeys for explicit keys
        int32_t xyzCoor;
        int32_t hue;
        uint32_t seed;
    } cases[] = {
        // A named palette stays a palette choice (hue 0 unless given).
        {"palette = oak\nnoise = turbulence\n", true, 8, 50, 0, 0},
        // The seed is the render's seed; xyzCoor stays as given.
        {"palette = 15\nhue = 90\nxyzCoor = 20\nseed = 3\n", true, 15, 20, 90, 3},
        // Explicit keys become the plug-in's own keys.
        {"key = 0:10,20,30\nkey = 255:200,210,220\n", true, q32gimp::kPaletteOwnKeys, 50, 40, 0},
        // Values outside the dialog's ranges are refused, as q32tex does.
        {"amplitude = 201\n", false, 0, 0, 0, 0},
        {"nonsense\n", false, 0, 0, 0, 0},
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
            // The error text must name the file that failed.
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_EQ(s.fields[0], 7);
            continue;
        }
        EXPECT_EQ(s.palette, c.palette);
        EXPECT_EQ(s.Field(&TextureData::xyzCoor), c.xyzCoor);
        EXPECT_EQ(s.Field(&TextureData::hue), c.hue);
        EXPECT_EQ(s.seed, c.seed);
        if (c.palette == q32gimp::kPaletteOwnKeys) {
            EXPECT_TRUE(sameKeys(s.keys, {{0, 10, 20, 30, 0}, {255, 200, 210, 220, 0}}));
        }
    }
}

// ---- Bands on threads -------------------------------------------------------

// The whole texture as q32GenerateTexture renders it (mode 2), for seed 0;
// a seeded texture as q32RenderRect renders it whole.
std::vector<uint8_t> wholeRender(const Settings &s, int width, int height) {
    q32gimp::Record record;
    EXPECT_TRUE(q32gimp::MakeRecord(s, record));
    // Rows are packed at 3 bytes per pixel with no padding, the form in which the band test slices
    // them.
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    if (s.seed) {
        // Members not set here stay zero. The rectangle's w and h equal the texture's width and
        // height, so the request covers all of it.
        Q32RectRequest q{};
        q.size = sizeof q;
        q.data = record.td;
        q.width = q.w = width;
        q.height = q.h = height;
        q.seed = s.seed;
        q.rgb = rgb.data();
        q.rgbStride = 3 * width;
        EXPECT_EQ(q32RenderRect(&q), 1) << q32ErrorText(q.error);
        return rgb;
    }
    BufferHandle dest = 0;
    GenerateRequest req{};
    req.mode = Q32_MODE_RENDER;
    req.data = record.td;
    req.width = width;
    req.height = height;
    req.dest = &dest;
    EXPECT_EQ(q32GenerateTexture(req), 1);
    void *pixels = nullptr;
    if (dest && buf32Lock(dest, Q32_LOCK_READ, &pixels) && pixels) {
        // One copy is enough only because the locked pixels are packed too: at width 301 a row is
        // 903 bytes, not rounded up to a multiple of 4. If the lock fails, rgb stays all zero.
        std::memcpy(rgb.data(), pixels, rgb.size());
        buf32Unlock(dest);
    }
    buf32Free(dest);
    return rgb;
}

// Progress as reported, and a stop after a number of questions.
class Recorder : public q32gimp::RenderObserver {
  public:
    // A negative limit never stops the render; 0 answers no to the first question.
    explicit Recorder(int askLimit = -1) : askLimit_(askLimit) {}
    void Progress(double fraction) override { progress.push_back(fraction); }
    // With a limit of 2 the answers are yes, yes, no. Neither asks_ nor progress is guarded by a
    // lock, so the class relies on the calls not overlapping.
    bool KeepGoing() override { return askLimit_ < 0 || ++asks_ <= askLimit_; }
    std::vector<double> progress;

  private:
    int askLimit_, asks_ = 0;
};

// Starts from the default Settings and changes just the listed fields, each named by its
// TextureData member, plus palette and seed.
Settings withFields(std::initializer_list<std::pair<int32_t TextureData::*, int32_t>> fields,
                    int32_t palette, uint32_t seed) {
    Settings s;
    for (const auto &[field, value] : fields)
        s.Field(field) = value;
    s.palette = palette;
    s.seed = seed;
    return s;
}

TEST(GimpBands, EqualTheWholeRenderOnAnyNumberOfThreads) {
    // The first two records have seed 0 and are compared with q32GenerateTexture, the last two
    // with q32RenderRect.
    const Settings records[] = {
        Settings(), // the emboss path, whose grid is that of the whole texture
        withFields({{&TextureData::noiseType, 2},
                    {&TextureData::xSize, 6},
                    {&TextureData::ySize, 5},
                    {&TextureData::amplitude, 120},
                    {&TextureData::backImage, 4}},
                   17, 0),
        withFields({{&TextureData::noiseType, 0}, {&TextureData::xSize, 9}}, 3, 12345),
        withFields({{&TextureData::amplitude, 80}, {&TextureData::xSize, 3}}, 0, 4000000000u),
    };
    const int width = 301, height = 203;
    // The whole texture, a rectangle inside it, the last column (x 300 of 301) and the last row (y
    // 202 of 203).
    const q32gimp::Area areas[] = {q32gimp::Area::Whole(width, height),
                                   {width, height, 17, 33, 150, 100},
                                   {width, height, 300, 0, 1, 203},
                                   {width, height, 0, 202, 301, 1}};
    for (const Settings &s : records) {
        const std::vector<uint8_t> whole = wholeRender(s, width, height);
        for (const q32gimp::Area &a : areas)
            for (int threads : {1, 3, 8}) {
                SCOPED_TRACE(::testing::Message() << "area " << a.x << "," << a.y << " " << a.w
                                                  << "x" << a.h << ", " << threads << " threads");
                std::vector<uint8_t> got;
                // Counts rows from the top of the area, not of the texture: the area at y 33 also
                // begins with band 0.
                int nextY = 0;
                Recorder recorder;
                const auto status =
                    q32gimp::RenderBands(s, a, threads, &recorder, [&](const q32gimp::Band &b) {
                        // Bands must arrive from top to bottom without gaps, whichever thread
                        // finishes first; appending to got depends on that order.
                        EXPECT_EQ(b.y, nextY);
                        // Every band is kBandRows high except the last, which takes the rows that
                        // remain.
                        EXPECT_EQ(b.rows, std::min(q32gimp::kBandRows, a.h - b.y));
                        nextY += b.rows;
                        got.insert(got.end(), b.rgb, b.rgb + 3 * size_t(a.w) * size_t(b.rows));
                    });
                ASSERT_EQ(status, q32gimp::RenderStatus::Ok);
                std::vector<uint8_t> expected;
                // Cuts the area's rows out of the whole render. For the area at 17,33 the first
                // row starts at byte 3 * (33 * 301 + 17) = 29850 and is 450 bytes long.
                for (int y = a.y; y < a.y + a.h; ++y)
                    expected.insert(expected.end(), whole.begin() + 3 * (y * width + a.x),
                                    whole.begin() + 3 * (y * width + a.x + a.w));
                EXPECT_TRUE(got == expected);
                ASSERT_FALSE(recorder.progress.empty());
                EXPECT_DOUBLE_EQ(recorder.progress.back(), 1.0);
                // Progress may repeat a value but must never go back.
                EXPECT_TRUE(std::is_sorted(recorder.progress.begin(), recorder.progress.end()));
            }
    }
}

// The observer's no stops every thread: the render reports the cancel and
// hands no band on after it.
TEST(GimpBands, TheObserverStopsTheRender) {
    const Settings s = withFields({{&TextureData::noiseType, 1},
                                   {&TextureData::xSize, 50},
                                   {&TextureData::ySize, 50},
                                   {&TextureData::maxRandom, 256},
                                   {&TextureData::hiFreq, 100}},
                                  0, 0);
    Recorder stopAtOnce(0);
    int bands = 0;
    EXPECT_EQ(q32gimp::RenderBands(s, q32gimp::Area::Whole(1000, 8000), 8, &stopAtOnce,
                                   [&](const q32gimp::Band &) { ++bands; }),
              q32gimp::RenderStatus::Cancelled);
    // One band may be handed on before the first question is asked, so 0 and 1 are both right.
    EXPECT_LE(bands, 1);
}

TEST(GimpBands, RefusedValues) {
    // With noiseType 2 a maxRandom of 0 must be refused, and RenderBands has to report it as a
    // status.
    Settings period0 =
        withFields({{&TextureData::noiseType, 2}, {&TextureData::maxRandom, 0}}, 0, 0);
    int bands = 0;
    // Shared by both calls, so the final check covers the two of them. They pass no observer,
    // which RenderBands must accept.
    const auto count = [&](const q32gimp::Band &) { ++bands; };
    EXPECT_EQ(q32gimp::RenderBands(period0, q32gimp::Area::Whole(64, 64), 4, nullptr, count),
              q32gimp::RenderStatus::Refused);
    // Beyond the library's image limit: said so, not as memory that ran out.
    const q32gimp::RenderStatus large =
        q32gimp::RenderBands(Settings(), q32gimp::Area::Whole(40000, 20000), 4, nullptr, count);
    // 40000 x 20000 pixels at 3 bytes each are 2400000000 bytes, more than a signed 32-bit size
    // can hold.
    EXPECT_EQ(large, q32gimp::RenderStatus::TooLarge);
    EXPECT_NE(q32gimp::StatusText(large).find("larger than a host image can be"),
              std::string::npos);
    // Both refusals must come before any band is handed on.
    EXPECT_EQ(bands, 0);
}

} // namespace
