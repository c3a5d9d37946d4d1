// Presets, values, tables and what q32tex tells of a record, in C calls
// over q32preset (q32preset.h, q32texture.h) and q32tex's library.h.
#include "q32py.h"

#include "library.h"
#include "q32names.h"
#include "q32params.h"
#include "q32preset.h"
#include "q32texture.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

// The C++ preset behind the pointer that C callers hold. It owns the key vector, so it is made by
// q32pyPresetNew and released by q32pyPresetFree, not by C's free.
struct Q32PyPreset {
    q32preset::Preset preset;
};

namespace {

// Copies what fits and always ends it with a zero byte: size 8 turns "not enough memory" into "not
// eno". A null message or size 0 skips the copy. The status comes back unchanged, so callers can
// report and return in one statement.
int32_t Put(char *message, size_t size, const std::string &text, int32_t status) {
    if (message && size > 0) {
        const size_t n = std::min(text.size(), size - 1);
        std::memcpy(message, text.data(), n);
        message[n] = '\0';
    }
    return status;
}

// BadContent shares Q32PY_BAD_VALUE with refused option values, so a caller tells only unreadable
// files apart.
int32_t StatusOf(q32preset::Status s) {
    return s == q32preset::Status::Ok           ? Q32PY_OK
           : s == q32preset::Status::ReadFailed ? Q32PY_READ_FAILED
                                                : Q32PY_BAD_VALUE;
}

// q32tex's --palette, --keys, --seed and --size on a preset.
bool SetRecordOption(q32preset::Preset &p, const std::string &name, const std::string &value,
                     bool force, const std::string &what, std::string &message) {
    if (name == "palette") {
        int32_t n = 0;
        if (!q32preset::ParsePalette(value, force, what, n, message))
            return false;
        // With force, ParsePalette lets any number through, so a palette that does not exist is
        // caught here. The number is stored only once its keys are in place, which keeps palette
        // and keys in step.
        if (!q32preset::PaletteKeys(n, p.keys)) {
            message = what + ": there is no palette " + std::to_string(n) + " (1..53)";
            return false;
        }
        p.palette = n;
        return true;
    }
    if (name == "keys") {
        if (!q32preset::ParseKeys(value, force, what, p.keys, message))
            return false;
        // Explicit keys end the link to a predefined palette; a number left here would describe
        // keys no longer in use.
        p.palette = 0;
        return true;
    }
    // Seed and size have no forced form, so force is not passed on.
    if (name == "seed")
        return q32preset::ParseSeed(value, what, p.seed, message);
    if (name == "size") {
        if (q32preset::ParseSize(value, p.width, p.height, message))
            return true;
        // ParseSize is not told what the value is called, so the name is put in front here to
        // match the other messages.
        message = what + ": " + message;
        return false;
    }
    const q32::ParamInfo *param = q32preset::FindParam(name);
    if (!param) {
        message = what + ": no record field or option of that name";
        return false;
    }
    return q32preset::SetParam(p.fields, *param, value, force, what, message);
}

// out needs room for kParamCount words. They follow ParamsInRecordOrder, the order q32pyParam
// indexes, so out[i] is the value of parameter i.
void Words(const TextureData &fields, int32_t out[14]) {
    const q32::ParamInfo *const *params = q32preset::ParamsInRecordOrder();
    for (size_t i = 0; i < q32::kParamCount; ++i)
        out[i] = fields.*(params[i]->field);
}

} // namespace

extern "C" {

// An exception must not leave a function called from C, so running out of memory becomes a null
// pointer here and a status or an empty result elsewhere.
Q32PyPreset *q32pyPresetNew(void) {
    try {
        return new Q32PyPreset{q32preset::DefaultPreset()};
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void q32pyPresetFree(Q32PyPreset *preset) {
    delete preset;
}

// A failed read can leave the preset partly changed; a caller that needs all or nothing should
// read into a new one.
int32_t q32pyPresetRead(Q32PyPreset *preset, const char *path, int32_t force, char *message,
                        size_t size) {
    try {
        std::string text;
        const q32preset::Status s = q32preset::ReadPreset(path, force != 0, preset->preset, text);
        return Put(message, size, text, StatusOf(s));
    } catch (const std::bad_alloc &) {
        return Put(message, size, "not enough memory", Q32PY_NO_MEMORY);
    }
}

// The text is taken by length and needs no closing zero byte; name is an ordinary C string and
// must have one.
int32_t q32pyPresetParse(Q32PyPreset *preset, const char *text, size_t length, const char *name,
                         int32_t force, char *message, size_t size) {
    try {
        std::string out;
        const q32preset::Status s = q32preset::ParsePreset(std::string(text, length), name,
                                                           force != 0, preset->preset, out);
        return Put(message, size, out, StatusOf(s));
    } catch (const std::bad_alloc &) {
        return Put(message, size, "not enough memory", Q32PY_NO_MEMORY);
    }
}

int32_t q32pyPresetSet(Q32PyPreset *preset, const char *name, const char *value, int32_t force,
                       const char *what, char *message, size_t size) {
    try {
        std::string out;
        // name, value and what become std::string inside the try block, so a failed allocation
        // there is reported as well.
        if (SetRecordOption(preset->preset, name, value, force != 0, what, out))
            return Put(message, size, "", Q32PY_OK);
        return Put(message, size, out, Q32PY_BAD_VALUE);
    } catch (const std::bad_alloc &) {
        return Put(message, size, "not enough memory", Q32PY_NO_MEMORY);
    }
}

void q32pyPresetGet(const Q32PyPreset *preset, Q32PyPresetInfo *info) {
    const q32preset::Preset &p = preset->preset;
    Words(p.fields, info->fields);
    info->palette = p.palette;
    try {
        // A palette chosen by number is reported as it is, since a search would give the lower
        // number when two palettes have equal keys. Typed keys that match a predefined palette
        // leave palette 0 but still set keysPalette.
        info->keysPalette = p.palette ? p.palette : q32preset::PaletteOfKeys(p.keys);
    } catch (const std::bad_alloc &) {
        info->keysPalette = 0;
    }
    info->seed = p.seed;
    info->width = p.width;
    info->height = p.height;
    info->keyCount = int32_t(p.keys.size());
}

// Returns the full number of keys, not the number copied: with 5 keys and capacity 3, three are
// written and 5 comes back. A negative capacity is raised to 0 before the cast, which would
// otherwise make it huge.
int32_t q32pyPresetKeys(const Q32PyPreset *preset, ColorEntry *keys, int32_t capacity) {
    const std::vector<ColorEntry> &k = preset->preset.keys;
    std::copy_n(k.begin(), std::min<size_t>(k.size(), size_t(std::max(capacity, 0))), keys);
    return int32_t(k.size());
}

int32_t q32pyPresetRenderFields(const Q32PyPreset *preset, int32_t fields[14], char *message,
                                size_t size) {
    try {
        TextureData f{};
        std::string out;
        if (!q32preset::RenderFields(preset->preset, f, out))
            return Put(message, size, out, Q32PY_BAD_VALUE);
        Words(f, fields);
        return Put(message, size, "", Q32PY_OK);
    } catch (const std::bad_alloc &) {
        return Put(message, size, "not enough memory", Q32PY_NO_MEMORY);
    }
}

// The result is cleared first and set only at the end, so a failure leaves null there. On success
// the caller owns the record and releases it with q32TextureDataFree.
int32_t q32pyPresetRecord(const Q32PyPreset *preset, TextureData **record, char *message,
                          size_t size) {
    *record = nullptr;
    try {
        TextureData *td = nullptr;
        if (q32TextureDataAlloc(&td, 0, 0) != 1 || !td)
            return Put(message, size, "not enough memory for a record", Q32PY_NO_MEMORY);
        std::string out;
        if (!q32preset::ApplyPreset(preset->preset, td, out)) {
            // The caller has not been given td yet, so it has to be freed here.
            q32TextureDataFree(td);
            return Put(message, size, out, Q32PY_BAD_VALUE);
        }
        *record = td;
        return Put(message, size, "", Q32PY_OK);
    } catch (const std::bad_alloc &) {
        return Put(message, size, "not enough memory", Q32PY_NO_MEMORY);
    }
}

int32_t q32pyWhyNothing(const Q32PyPreset *preset, char *message, size_t size) {
    try {
        const q32preset::Preset &p = preset->preset;
        TextureData f{};
        std::string out;
        if (!q32preset::RenderFields(p, f, out))
            return Put(message, size, out, Q32PY_BAD_VALUE);
        f.colorCount = int32_t(p.keys.size());
        // Borrows the preset's keys for this call; the cast is needed because the record's pointer
        // is not const. The vector still owns them, so f must not be freed like a library record.
        f.colors = const_cast<ColorEntry *>(p.keys.data());
        out = q32tex::WhyNothingRendered(f);
        // An empty explanation means nothing was found that would stop the render.
        return Put(message, size, out, out.empty() ? Q32PY_OK : Q32PY_RENDERS_NOTHING);
    } catch (const std::bad_alloc &) {
        return Put(message, size, "not enough memory", Q32PY_NO_MEMORY);
    }
}

// There is no status to return: tiles tells the outcome, and message holds the reason when it is
// 0.
void q32pyTiling(const Q32PyPreset *preset, Q32PyTiling *tiling, char *message, size_t size) {
    try {
        const q32preset::Tiling t = q32preset::TilingOf(preset->preset.fields);
        *tiling = Q32PyTiling{t.width, t.height, t.tiles ? 1 : 0, 0, 0};
        // SeamlessSize divides by the tile's sides, so without a tiling the seamless size stays 0
        // x 0.
        if (t.tiles)
            q32preset::SeamlessSize(t, tiling->seamlessWidth, tiling->seamlessHeight);
        Put(message, size, t.why, Q32PY_OK);
    } catch (const std::bad_alloc &) {
        *tiling = Q32PyTiling{};
        Put(message, size, "not enough memory", Q32PY_NO_MEMORY);
    }
}

// out is filled in for a refused size too, but left as it was when memory runs out. On success
// message may hold a note, so go by the status and not by whether there is text.
int32_t q32pySeamless(const Q32PyPreset *preset, int32_t width, int32_t height, int32_t repeat,
                      Q32PySeamless *out, char *message, size_t size) {
    try {
        const q32preset::Seamless c = q32preset::ChooseSeamless(
            preset->preset.fields, width, height,
            repeat ? q32preset::SeamlessMode::kRepeat : q32preset::SeamlessMode::kUnique);
        *out = Q32PySeamless{c.width,      c.height, c.maxRandom, c.tileWidth,
                             c.tileHeight, c.across, c.down,      c.unique ? 1 : 0};
        if (!c.ok)
            return Put(message, size, c.message, Q32PY_BAD_VALUE);
        return Put(message, size, c.note, Q32PY_OK);
    } catch (const std::bad_alloc &) {
        return Put(message, size, "not enough memory", Q32PY_NO_MEMORY);
    }
}

// Returns the Flat kind, not a status, so the order of that enum's values is part of this
// interface: 0 none, 1 stripes, 2 no noise, 3 one colour. Running out of memory also gives 0, with
// both texts empty.
int32_t q32pyFlatness(const Q32PyPreset *preset, char *reason, size_t reasonSize, char *option,
                      size_t optionSize) {
    try {
        const q32preset::Flatness f = q32preset::FlatnessOf(preset->preset.fields);
        Put(option, optionSize, f.option, 0);
        return Put(reason, reasonSize, f.reason, int32_t(f.kind));
    } catch (const std::bad_alloc &) {
        Put(option, optionSize, "", 0);
        return Put(reason, reasonSize, "", 0);
    }
}

// Needs no preset, and its message carries no option name, unlike "size" through q32pyPresetSet.
int32_t q32pyParseSize(const char *text, int32_t *width, int32_t *height, char *message,
                       size_t size) {
    try {
        std::string out;
        if (q32preset::ParseSize(text, *width, *height, out))
            return Put(message, size, "", Q32PY_OK);
        return Put(message, size, out, Q32PY_BAD_VALUE);
    } catch (const std::bad_alloc &) {
        return Put(message, size, "not enough memory", Q32PY_NO_MEMORY);
    }
}

// Returns 0 past the last parameter, so a caller can count i up from 0 until that happens.
int32_t q32pyParam(int32_t i, Q32PyParam *param) {
    if (i < 0 || size_t(i) >= q32::kParamCount)
        return 0;
    const q32::ParamInfo &p = *q32preset::ParamsInRecordOrder()[i];
    *param = Q32PyParam{p.name, p.option, p.label, p.meaning, p.min, p.max, p.defaultValue};
    return 1;
}

const char *q32pyName(int32_t kind, int32_t i) {
    switch (kind) {
    case Q32PY_NOISE: return q32::NoiseName(i);
    case Q32PY_PATTERN: return q32::PatternName(i);
    case Q32PY_PALETTE: return q32::PaletteName(i);
    default: return nullptr;
    }
}

// Gives callers the library's own counts and limits, so they need no copies that could drift. The
// seed limit, 4294967295, does not fit a signed 32-bit integer.
void q32pyLimits(Q32PyLimits *limits) {
    *limits = Q32PyLimits{q32::kNoiseCount, q32::kPatternCount, q32::kPaletteCount,
                          q32preset::kMaxSide, q32preset::kMaxSeed};
}

} // extern "C"
