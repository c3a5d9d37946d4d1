#include "library.h"

#include "q32hostext.h"
#include "q32params.h"
#include "q32preset.h"

#include <cstring>

namespace q32gimp {

namespace {

int IndexOf(int32_t TextureData::*member) {
    for (int i = 0; i < kFieldCount; ++i)
        if (Param(i).field == member)
            return i;
    return -1;
}

// Owns a record made by q32TextureDataAlloc.
struct Record {
    TextureData *td = nullptr;
    Record() { q32TextureDataAlloc(&td, 0, 1); }
    ~Record() {
        if (td)
            q32TextureDataFree(td);
    }
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;
};

// Owns a host image.
struct HostImage {
    BufferHandle handle = 0;
    HostImage() = default;
    HostImage(const HostImage &) = delete;
    HostImage &operator=(const HostImage &) = delete;
    ~HostImage() {
        if (handle)
            buf32Free(handle);
    }
};

// The hook's end value: large enough that the value grows after every row
// of any image of fewer than 2^18 rows, so that the observer is asked
// after each row, not only when the whole percent grows.
constexpr int32_t kHookEnd = 1 << 20;

struct HookState {
    RenderObserver *observer;
    int lastPercent;
};

int32_t Q32CALL OnProgress(int32_t code, int32_t value, int32_t, uintptr_t word) {
    auto *state = reinterpret_cast<HookState *>(word);
    if (code != Q32_PROGRESS_STEP)
        return 1;
    const int percent = int(int64_t(value) * 100 / kHookEnd);
    if (percent > state->lastPercent) {
        state->lastPercent = percent;
        state->observer->Progress(percent / 100.0);
    }
    return state->observer->KeepGoing() ? 1 : 0;
}

// The keys the settings colour with: their own, or those of their palette
// choice; false when there are none.
bool KeysOf(const Settings &s, std::vector<ColorEntry> &keys) {
    if (s.palette != kPaletteOwnKeys)
        return PaletteKeys(s.palette, keys);
    keys = s.keys;
    return !keys.empty();
}

bool MakeRecord(const Settings &s, Record &record) {
    if (!record.td)
        return false;
    for (int i = 0; i < kFieldCount; ++i)
        record.td->*Param(i).field = s.fields[i];
    if (s.palette == kPaletteNewRecord)
        return true;
    std::vector<ColorEntry> keys;
    return KeysOf(s, keys) &&
           q32TextureSetColorEntry(record.td, int32_t(keys.size()), keys.data()) == 1;
}

} // namespace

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

RenderStatus Render(const Settings &s, int width, int height, RenderObserver *observer,
                    Texture &out) {
    Record record;
    if (!MakeRecord(s, record))
        return RenderStatus::Refused;

    RenderObserver quiet;
    HookState state{observer ? observer : &quiet, 0};
    ProgressHook hook{};
    hook.callback = OnProgress;
    hook.hostWord = reinterpret_cast<uintptr_t>(&state);
    hook.start = 0;
    hook.end = kHookEnd;

    HostImage dest;
    GenerateRequest req{};
    req.mode = Q32_MODE_RENDER;
    req.data = record.td;
    req.width = width;
    req.height = height;
    req.dest = &dest.handle;
    req.hook = &hook;

    c32ClearDLLErrInfo();
    if (q32GenerateTexture(req) != 1) {
        int32_t words[6] = {};
        if (!c32GetLastDLLErrInfo(words))
            return RenderStatus::Refused;
        if (words[1] == Q32_ERR_CANCELLED)
            return RenderStatus::Cancelled;
        return uint64_t(width) * uint64_t(height) * 3 > kHostImageBytes ? RenderStatus::TooLarge
                                                                        : RenderStatus::NoMemory;
    }
    int32_t w = 0, h = 0, bpp = 0;
    void *pixels = nullptr;
    if (!buf32GetWHU(dest.handle, &w, &h, &bpp) || w != width || h != height || bpp != 3 ||
        !buf32Lock(dest.handle, Q32_LOCK_READ, &pixels) || !pixels)
        return RenderStatus::NoMemory;
    out.width = w;
    out.height = h;
    const auto *bytes = static_cast<const uint8_t *>(pixels);
    out.rgb.assign(bytes, bytes + size_t(w) * h * 3);
    buf32Unlock(dest.handle);
    return RenderStatus::Ok;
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
    TextureData fields{};
    if (q32preset::ReadPreset(path, false, preset, message) != q32preset::Status::Ok ||
        !q32preset::RenderFields(preset, fields, message))
        return false;
    Settings out;
    for (int i = 0; i < kFieldCount; ++i)
        out.fields[i] = fields.*Param(i).field;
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
constexpr int32_t kLayout = 1;
constexpr size_t kHeaderWords = 2 + kFieldCount + 2; // layout, size, fields, palette, count

} // namespace

std::vector<uint8_t> Encode(const Settings &s) {
    std::vector<int32_t> words;
    words.push_back(kLayout);
    words.push_back(0); // total size, filled below
    words.insert(words.end(), s.fields, s.fields + kFieldCount);
    words.push_back(s.palette);
    const int32_t count = s.palette == kPaletteOwnKeys ? int32_t(s.keys.size()) : 0;
    words.push_back(count);
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    const size_t total = 4 + words.size() * 4 + size_t(count) * sizeof(ColorEntry);
    words[1] = int32_t(total);
    out.resize(total);
    std::memcpy(out.data() + 4, words.data(), words.size() * 4);
    if (count)
        std::memcpy(out.data() + 4 + words.size() * 4, s.keys.data(),
                    size_t(count) * sizeof(ColorEntry));
    return out;
}

bool Decode(const uint8_t *data, size_t size, Settings &s) {
    const size_t head = 4 + kHeaderWords * 4;
    if (!data || size < head || std::memcmp(data, kMagic, 4) != 0)
        return false;
    int32_t words[kHeaderWords];
    std::memcpy(words, data + 4, sizeof words);
    const int32_t palette = words[2 + kFieldCount], count = words[3 + kFieldCount];
    if (words[0] != kLayout || words[1] < 0 || size_t(words[1]) != size || count < 0 ||
        size != head + size_t(count) * sizeof(ColorEntry) ||
        (palette == kPaletteOwnKeys) != (count > 0) ||
        (palette != kPaletteOwnKeys && (palette < 0 || palette > kPaletteCount)))
        return false;
    std::memcpy(s.fields, words + 2, sizeof s.fields);
    s.palette = palette;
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
        rgba[0] = rgb[0] / 255.0f;
        rgba[1] = rgb[1] / 255.0f;
        rgba[2] = rgb[2] / 255.0f;
    }
}

} // namespace q32gimp
