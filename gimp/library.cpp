/*
 * Carries the plug-in's settings to the texture library, and to a blob of bytes and back. Param's
 * record order ties this together: settings, presets and blobs have their fields copied by it.
 * MakeRecord and ColourTable both get their keys through KeysOf, which takes the settings' own
 * keys or asks PaletteKeys. LoadPreset and Decode bring settings in from outside and write to the
 * caller's settings only after their input has passed.
 */
#include "library.h"

#include "q32params.h"
#include "q32preset.h"

#include <cstring>

namespace q32gimp {

namespace {

// Gives the column of a record field by a linear search through Param; -1 is no valid index, so
// the Settings members need a field of the parameter table.
int IndexOf(int32_t TextureData::*member) {
    for (int i = 0; i < kFieldCount; ++i)
        if (Param(i).field == member)
            return i;
    return -1;
}

// The keys the settings colour with: their own, or those of their palette
// choice; false when there are none.
bool KeysOf(const Settings &s, std::vector<ColorEntry> &keys) {
    if (s.palette != kPaletteOwnKeys)
        return PaletteKeys(s.palette, keys);
    keys = s.keys;
    return !keys.empty();
}

} // namespace

Record::Record() {
    q32TextureDataAlloc(&td, 0, 1);
}

Record::~Record() {
    if (td)
        q32TextureDataFree(td);
}

bool MakeRecord(const Settings &s, Record &record) {
    if (!record.td)
        return false;
    for (int i = 0; i < kFieldCount; ++i)
        record.td->*Param(i).field = s.fields[i];
    // Palette 0 leaves the keys that q32TextureDataAlloc gave the record.
    if (s.palette == kPaletteNewRecord)
        return true;
    std::vector<ColorEntry> keys;
    return KeysOf(s, keys) &&
           q32TextureSetColorEntry(record.td, int32_t(keys.size()), keys.data()) == 1;
}

Settings::Settings() {
    for (const q32::ParamInfo &p : q32::kParams)
        fields[IndexOf(p.field)] = p.defaultValue;
}

int32_t &Settings::Field(int32_t TextureData::*member) {
    return fields[IndexOf(member)];
}

int32_t Settings::Field(int32_t TextureData::*member) const {
    return fields[IndexOf(member)];
}

const q32::ParamInfo &Param(int i) {
    return *q32preset::ParamsInRecordOrder()[i];
}

bool PaletteKeys(int32_t palette, std::vector<ColorEntry> &keys) {
    if (palette == kPaletteNewRecord) {
        // The keys are copied out while the temporary record is alive, as its destructor frees
        // them.
        Record record;
        if (!record.td || record.td->colorCount <= 0 || !record.td->colors)
            return false;
        keys.assign(record.td->colors, record.td->colors + record.td->colorCount);
        return true;
    }
    return q32preset::PaletteKeys(palette, keys) && !keys.empty();
}

bool ColourTable(const Settings &s, int32_t hue, uint8_t table[768]) {
    std::vector<ColorEntry> keys;
    if (!KeysOf(s, keys))
        return false;
    std::memset(table, 0, 768);
    q32Get256ColorTable(int32_t(keys.size()), keys.data(), hue, 0, table);
    return true;
}

std::string StatusText(RenderStatus status) {
    switch (status) {
    case RenderStatus::Ok: return "rendered";
    case RenderStatus::Cancelled: return "the render was cancelled";
    case RenderStatus::NoMemory: return "the texture library ran out of memory";
    case RenderStatus::TooLarge:
        return "the area is larger than a host image can be (width x height x 3 <= " +
               std::to_string(kHostImageBytes) + " bytes): select a smaller part";
    case RenderStatus::Unmerged: return "GIMP did not take the rendered pixels";
    case RenderStatus::Refused: break;
    }
    return "the texture library renders nothing for these values";
}

bool LoadPreset(const std::string &path, Settings &s, std::string &message) {
    q32preset::Preset preset = q32preset::DefaultPreset();
    if (q32preset::ReadPreset(path, false, preset, message) != q32preset::Status::Ok)
        return false;
    // Starting from fresh settings drops the caller's old keys, which a predefined palette would
    // otherwise leave behind.
    Settings out;
    for (int i = 0; i < kFieldCount; ++i)
        out.fields[i] = preset.fields.*Param(i).field;
    out.seed = uint32_t(preset.seed);
    if (preset.palette >= 1 && preset.palette <= kPaletteCount) {
        out.palette = preset.palette;
    } else {
        out.palette = kPaletteOwnKeys;
        out.keys = preset.keys;
    }
    s = out;
    return true;
}

namespace {

constexpr char kMagic[4] = {'Q', '3', '2', 'G'};
// Layout 2 appends the seed to the words of layout 1: layout, size, fields,
// palette, key count; the keys follow the words.
constexpr int32_t kLayout = 2, kLayoutNoSeed = 1;
// The seed is not counted: the words of a layout 1 blob end here, and Decode reads the seed
// separately.
constexpr size_t kHeaderWords = 2 + kFieldCount + 2;

} // namespace

std::vector<uint8_t> Encode(const Settings &s) {
    std::vector<int32_t> words;
    words.push_back(kLayout);
    words.push_back(0); // total size, filled below
    words.insert(words.end(), s.fields, s.fields + kFieldCount);
    words.push_back(s.palette);
    // Keys left over from an earlier choice are not stored; Decode refuses a key count above 0
    // with any other palette.
    const int32_t count = s.palette == kPaletteOwnKeys ? int32_t(s.keys.size()) : 0;
    words.push_back(count);
    words.push_back(int32_t(s.seed));
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    const size_t total = 4 + words.size() * 4 + size_t(count) * sizeof(ColorEntry);
    // The total counts the 4 magic bytes, the words with the seed, and the keys; it goes in before
    // the words are copied.
    words[1] = int32_t(total);
    out.resize(total);
    std::memcpy(out.data() + 4, words.data(), words.size() * 4);
    if (count)
        std::memcpy(out.data() + 4 + words.size() * 4, s.keys.data(),
                    size_t(count) * sizeof(ColorEntry));
    return out;
}

bool Decode(const uint8_t *data, size_t size, Settings &s) {
    size_t head = 4 + kHeaderWords * 4;
    if (!data || size < head || std::memcmp(data, kMagic, 4) != 0)
        return false;
    int32_t words[kHeaderWords];
    std::memcpy(words, data + 4, sizeof words);
    const bool seeded = words[0] == kLayout;
    uint32_t seed = 0;
    // A layout 2 blob that ends before its seed keeps seed 0 here; head still grows by 4, so the
    // size check below refuses it.
    if (seeded && size >= head + 4)
        std::memcpy(&seed, data + head, 4);
    head += seeded ? 4 : 0;
    const int32_t palette = words[2 + kFieldCount], count = words[3 + kFieldCount];
    // Own keys need at least one key and other palettes must bring none. The stored size must
    // equal the given one, so a blob cut short or with bytes added is refused before s is touched.
    if ((!seeded && words[0] != kLayoutNoSeed) || words[1] < 0 || size_t(words[1]) != size ||
        count < 0 || size != head + size_t(count) * sizeof(ColorEntry) ||
        (palette == kPaletteOwnKeys) != (count > 0) ||
        (palette != kPaletteOwnKeys && (palette < 0 || palette > kPaletteCount)))
        return false;
    std::memcpy(s.fields, words + 2, sizeof s.fields);
    s.palette = palette;
    s.seed = seed;
    s.keys.resize(size_t(count));
    if (count)
        std::memcpy(s.keys.data(), data + head, size_t(count) * sizeof(ColorEntry));
    return true;
}

void PutColour(const uint8_t *rgb, uint8_t *rgba, size_t n) {
    for (size_t i = 0; i < n; ++i, rgb += 3, rgba += 4) {
        rgba[0] = rgb[0];
        rgba[1] = rgb[1];
        rgba[2] = rgb[2];
    }
}

void PutColour(const uint8_t *rgb, float *rgba, size_t n) {
    for (size_t i = 0; i < n; ++i, rgb += 3, rgba += 4) {
        // Byte 255 becomes 1.0 and 51 becomes 0.2; the fourth component is skipped, not written.
        rgba[0] = rgb[0] / 255.0f;
        rgba[1] = rgb[1] / 255.0f;
        rgba[2] = rgb[2] / 255.0f;
    }
}

} // namespace q32gimp
