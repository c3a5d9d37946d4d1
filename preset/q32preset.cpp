/*
 * Converts texture presets between "field = value" text, a Preset in memory and the library's
 * TextureData record. ReadPreset loads a file through ReadFile and passes its text to ParsePreset,
 * which hands each line to a value parser; PresetText writes the same syntax back, and ApplyPreset
 * copies a preset into a caller's record. Colour keys live in the preset's own vector, apart from
 * the scalar fields, so a preset from DefaultPreset holds no library memory. The q32::kParams
 * table supplies names, ranges and member pointers, while palette keys are fetched from the
 * library through short-lived records.
 */
#include "q32preset.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace q32preset {

namespace {

// DefaultPreset stores this number without comparing keys. PresetText checks the keys before it
// writes a palette name, so the number is a hint and not a guarantee.
constexpr int32_t kDefaultPalette = 12;

// Makes names comparable: "Blue-Sky" and "blue sky" both fold to "bluesky". A name made only of
// dropped characters folds to nothing, which is why the lookups reject an empty result.
std::string Fold(const std::string &s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '-' && c != '_' && c != '\'')
            out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Trim(const std::string &s) {
    size_t b = 0, e = s.size();
    // The cast matters: isspace is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// The result has at least one part, and empty parts are kept: "1,,2" gives "1", "" and "2", so
// callers can detect a missing value by parsing it.
std::vector<std::string> Split(const std::string &s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        // For the last part at is npos; the count is then far larger than the text, and substr
        // clips it to the end.
        parts.push_back(Trim(s.substr(start, at - start)));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// Returns false so that a caller can set the message and leave in one return statement.
bool Fail(std::string &message, const std::string &text) {
    message = text;
    return false;
}

// Order matters, and the spare byte is left out of the comparison because it carries no colour.
bool SameKeys(const std::vector<ColorEntry> &a, const std::vector<ColorEntry> &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].level != b[i].level || a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b)
            return false;
    return true;
}

// Offset of a parameter's word in the record.
size_t WordOf(const q32::ParamInfo &p) {
    // A member pointer needs an object to yield an address. For ySize the byte difference is 12,
    // which gives word 3.
    static const TextureData probe{};
    return size_t(reinterpret_cast<const char *>(&(probe.*(p.field))) -
                  reinterpret_cast<const char *>(&probe)) /
           sizeof(int32_t);
}

// The int32 words ahead of colorCount; the count and the key pointer are not parameters and stay
// outside this range.
constexpr size_t kFieldWords = 14;
static_assert(q32::kParamCount == kFieldWords, "one parameter for each field word");

} // namespace

// Drops apostrophes and turns spaces into hyphens, giving one word that Fold reduces to the same
// text as the original name, so PaletteByName can find it again.
std::string SpelledName(const char *name) {
    std::string out;
    for (const char *p = name; *p; ++p)
        if (*p != '\'')
            out += *p == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(*p)));
    return out;
}

Preset DefaultPreset() {
    Preset p;
    TextureData *record = nullptr;
    if (q32TextureDataAlloc(&record, 0, 1) == 1 && record) {
        // This also copies the pointer to the record's key array, which is freed a few lines
        // below. The keys must therefore be copied into the vector before that call.
        p.fields = *record;
        if (record->colors && record->colorCount > 0)
            p.keys.assign(record->colors, record->colors + record->colorCount);
        q32TextureDataFree(record);
    } else {
        for (const q32::ParamInfo &param : q32::kParams)
            p.fields.*(param.field) = param.defaultValue;
        PaletteKeys(kDefaultPalette, p.keys);
    }
    // Drops the count and pointer copied from the freed record; from here on the keys exist only
    // in p.keys.
    p.fields.colorCount = 0;
    p.fields.colors = nullptr;
    p.palette = kDefaultPalette;
    return p;
}

// Edits the preset passed in, so fields the text does not mention keep their values and a repeated
// field takes its last value. After BadContent, fields from earlier lines may already be changed;
// keys and palette are stored only once the whole text has been accepted.
Status ParsePreset(const std::string &text, const std::string &name, bool force, Preset &preset,
                   std::string &message) {
    std::vector<ColorEntry> keys;
    bool keysGiven = false, hueGiven = false;
    int32_t palette = 0;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = name + ":" + std::to_string(number);
        // The comment is cut before the line is split, so no value can contain '#'. Blank and
        // comment lines still count in the reported line number.
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        line = Trim(line);
        if (line.empty())
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            message = where + ": expected 'field = value'";
            return Status::BadContent;
        }
        const std::string field = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        bool ok = true;
        if (field == "key") {
            ColorEntry key{};
            ok = ParseKey(value, force, where, key, message);
            // Appended even when parsing failed; that does no harm, since the function returns
            // before the keys are used.
            keys.push_back(key);
            keysGiven = true;
        } else if (field == "palette") {
            ok = ParsePalette(value, force, where, palette, message);
        } else if (field == "seed") {
            ok = ParseSeed(value, where, preset.seed, message);
        } else if (field == "size") {
            ok = ParseSize(value, preset.width, preset.height, message);
            if (!ok)
                message = where + ": " + message;
        } else if (const q32::ParamInfo *param = FindParam(field)) {
            ok = SetParam(preset.fields, *param, value, force, where, message);
            hueGiven |= param->field == &TextureData::hue;
        } else {
            message = where + ": unknown field '" + Echo(field) + "'";
            return Status::BadContent;
        }
        if (!ok)
            return Status::BadContent;
    }
    if (keysGiven && palette) {
        message = name + ": give either 'palette' or 'key' lines, not both";
        return Status::BadContent;
    }
    if (palette) {
        if (!PaletteKeys(palette, keys)) {
            message = name + ": there is no palette " + std::to_string(palette) + " (1..53)";
            return Status::BadContent;
        }
        // A palette without a hue line is shown unshifted; otherwise the preset's earlier hue, 40
        // by library default, would rotate its colours. The test follows the loop, so the order of
        // the two lines does not matter.
        if (!hueGiven)
            preset.fields.hue = 0;
    }
    if (keysGiven || palette) {
        // With key lines palette is 0 here, which marks the keys as not tied to a known palette.
        preset.keys = keys;
        preset.palette = palette;
    }
    return Status::Ok;
}

// Writes out only after the whole file has been read. A file over the limit gives BadContent
// without a message, leaving the wording to the caller; exactly limit bytes are accepted.
Status ReadFile(const std::string &path, size_t limit, std::string &out, std::string &message) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        message = "cannot open '" + path + "': " + std::strerror(errno);
        return Status::ReadFailed;
    }
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        // A signal interrupted the call before any data arrived, so the read is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // The message is built before close, which could overwrite errno.
            message = "cannot read '" + path + "': " + std::strerror(errno);
            close(fd);
            return Status::ReadFailed;
        }
        if (n == 0)
            break;
        data.append(buf, size_t(n));
        // Checked after each block, so an endless source is stopped with at most one buffer held
        // beyond the limit.
        if (data.size() > limit) {
            close(fd);
            return Status::BadContent;
        }
    }
    close(fd);
    out = std::move(data);
    return Status::Ok;
}

Status ReadPreset(const std::string &path, bool force, Preset &preset, std::string &message) {
    std::string text;
    const Status read = ReadFile(path, size_t(1) << 20, text, message);
    if (read == Status::BadContent)
        message = "'" + path + "' is larger than a preset file can be (1 MiB)";
    if (read != Status::Ok)
        return read;
    return ParsePreset(text, path, force, preset, message);
}

std::string PresetText(const Preset &preset, const std::string &title) {
    std::ostringstream out;
    out << "# q32tex preset" << (title.empty() ? "" : ": " + title) << "\n";
    // Record order keeps the output independent of the table's order. Hue is among these fields,
    // so reading the text back does not trigger the zero hue that ParsePreset gives a bare
    // palette.
    const q32::ParamInfo *const *params = ParamsInRecordOrder();
    for (size_t i = 0; i < kFieldWords; ++i) {
        const q32::ParamInfo &p = *params[i];
        const int32_t v = preset.fields.*(p.field);
        out << p.name << " = ";
        // The range test guards the name array. Values outside a parameter's range are written as
        // plain numbers, and ParsePreset takes them back only with force.
        if (p.field == &TextureData::noiseType && v >= 0 && v < kNoiseCount)
            out << q32::kNoiseNames[v];
        else
            out << v;
        out << "\n";
    }
    if (preset.seed != 0)
        out << "seed = " << preset.seed << "\n";
    if (preset.width > 0 && preset.height > 0)
        out << "size = " << preset.width << "x" << preset.height << "\n";
    std::vector<ColorEntry> named;
    int32_t palette = preset.palette;
    // The stored number counts only while its keys still equal the preset's; after an edit the
    // keys are compared with every palette, and key lines are written if none matches.
    if (palette < 1 || !PaletteKeys(palette, named) || !SameKeys(named, preset.keys))
        palette = PaletteOfKeys(preset.keys);
    if (palette)
        out << "palette = " << SpelledName(PaletteName(palette)) << "\n";
    else
        for (const ColorEntry &key : preset.keys)
            out << "key = " << FormatKey(key) << "\n";
    return out.str();
}

bool RenderFields(const Preset &preset, TextureData &fields, std::string &) {
    fields = preset.fields;
    return true;
}

bool ApplyPreset(const Preset &preset, TextureData *record, std::string &message) {
    TextureData fields;
    if (!record)
        return Fail(message, "no record");
    if (!RenderFields(preset, fields, message))
        return false;
    // Copies field by field, not the whole struct, so the record keeps its own colorCount and
    // colors, which the next call needs to replace the array. If that call fails, the parameters
    // have already been changed.
    for (const q32::ParamInfo &p : q32::kParams)
        record->*(p.field) = fields.*(p.field);
    if (q32TextureSetColorEntry(record, int32_t(preset.keys.size()), preset.keys.data()) != 1)
        return Fail(message, "the library refused the colour keys");
    return true;
}

// ---- values ------------------------------------------------------------

bool ParseInt(const std::string &text, int32_t &out) {
    // Accepts an optional sign and decimal digits, nothing else, not even blanks; out is written
    // only on success.
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        ++i;
    if (i == text.size())
        return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isdigit(c))
            return false;
        v = v * 10 + (c - '0');
        // Lets 2147483648 through because it is the magnitude of INT32_MIN; the final range check
        // rejects it when there is no minus. Testing at each digit keeps the 64-bit sum from
        // overflowing.
        if (v > int64_t(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    out = int32_t(v);
    return true;
}

bool ParseSeed(const std::string &text, const std::string &what, uint32_t &seed,
               std::string &message) {
    uint64_t v = 0;
    bool digits = !text.empty();
    for (char ch : text) {
        digits = digits && std::isdigit(static_cast<unsigned char>(ch));
        // Saturates just above the maximum, so a very long number is reported as out of range and
        // cannot wrap round to a valid seed. Signs count as non-digits.
        if (digits)
            v = std::min<uint64_t>(v * 10 + uint64_t(ch - '0'), uint64_t(kMaxSeed) + 1);
    }
    if (!digits)
        return Fail(message, what + ": '" + Echo(text) + "' is not a seed (0.." +
                                 std::to_string(kMaxSeed) + ")");
    if (v > kMaxSeed)
        return Fail(message,
                    what + ": " + text + " is out of range 0.." + std::to_string(kMaxSeed));
    seed = uint32_t(v);
    return true;
}

bool ParseRanged(const std::string &text, int32_t lo, int32_t hi, bool force,
                 const std::string &what, int32_t &out, std::string &message) {
    int32_t v;
    if (!ParseInt(text, v))
        return Fail(message, what + ": '" + Echo(text) + "' is not a whole number");
    // force lifts only the range check; the text must still be a number that fits in 32 bits.
    if (!force && (v < lo || v > hi))
        return Fail(message, what + ": " + text + " is out of range " + std::to_string(lo) + ".." +
                                 std::to_string(hi));
    out = v;
    return true;
}

// "640x480" splits at the first x. The halves are not trimmed, so "640 x 480" is refused. The side
// limits have no force option, and both outputs are written together or not at all.
bool ParseSize(const std::string &text, int32_t &width, int32_t &height, std::string &message) {
    const size_t x = text.find_first_of("xX");
    int32_t w, h;
    if (x == std::string::npos || !ParseInt(text.substr(0, x), w) ||
        !ParseInt(text.substr(x + 1), h))
        return Fail(message, "'" + Echo(text) + "' is not WIDTHxHEIGHT");
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
        return Fail(message,
                    text + " is out of range 1.." + std::to_string(kMaxSide) + " on each side");
    width = w;
    height = h;
    return true;
}

// Reads "128:255,0,16" as level 128 with r 255, g 0, b 16; blanks around the numbers are allowed.
// The key is written only on success.
bool ParseKey(const std::string &text, bool force, const std::string &what, ColorEntry &key,
              std::string &message) {
    const size_t colon = text.find(':');
    const std::string bad = what + ": '" + Echo(text) + "' is not a key LEVEL:R,G,B";
    if (colon == std::string::npos)
        return Fail(message, bad);
    const std::vector<std::string> rgb = Split(text.substr(colon + 1), ',');
    int32_t level, c[3];
    if (rgb.size() != 3 || !ParseInt(Trim(text.substr(0, colon)), level))
        return Fail(message, bad);
    for (int i = 0; i < 3; ++i)
        if (!ParseInt(rgb[i], c[i]))
            return Fail(message, bad);
    if (!force && (level < 0 || level > 255))
        return Fail(message, what + ": level " + std::to_string(level) + " is out of range 0..255");
    // Checked even with force, because each colour must fit in a byte; the level is a full 32-bit
    // word and may be forced.
    for (int32_t v : c)
        if (v < 0 || v > 255)
            return Fail(message,
                        what + ": colour " + std::to_string(v) + " is out of range 0..255");
    key = ColorEntry{};
    key.level = level;
    key.r = uint8_t(c[0]);
    key.g = uint8_t(c[1]);
    key.b = uint8_t(c[2]);
    return true;
}

// Takes keys separated by '/', as in "0:0,0,0/255:255,255,255". A trailing slash makes an empty
// part and fails, and the caller's keys are replaced only when every part parses.
bool ParseKeys(const std::string &text, bool force, const std::string &what,
               std::vector<ColorEntry> &keys, std::string &message) {
    std::vector<ColorEntry> out;
    for (const std::string &part : Split(text, '/')) {
        ColorEntry key{};
        if (!ParseKey(part, force, what, key, message))
            return false;
        out.push_back(key);
    }
    keys = std::move(out);
    return true;
}

std::string FormatKey(const ColorEntry &key) {
    return std::to_string(key.level) + ":" + std::to_string(key.r) + "," + std::to_string(key.g) +
           "," + std::to_string(key.b);
}

// Built on the first call and kept for the life of the program, so callers may hold the pointer.
// It addresses kFieldWords entries.
const q32::ParamInfo *const *ParamsInRecordOrder() {
    static const std::array<const q32::ParamInfo *, kFieldWords> order = [] {
        std::array<const q32::ParamInfo *, kFieldWords> o{};
        // Each table entry must name a different field: a duplicate would leave another slot null,
        // and PresetText dereferences them all.
        for (const q32::ParamInfo &p : q32::kParams)
            o[WordOf(p)] = &p;
        return o;
    }();
    return order.data();
}

const q32::ParamInfo *FindParam(const std::string &name) {
    for (const q32::ParamInfo &p : q32::kParams)
        if (name == p.name || name == p.option)
            return &p;
    return nullptr;
}

// A number is tried first, so noise types and patterns may be given either way. For other fields
// text that is no number falls through to ParseRanged, which words the error.
bool SetParam(TextureData &fields, const q32::ParamInfo &param, const std::string &value,
              bool force, const std::string &what, std::string &message) {
    int32_t v;
    if (!ParseInt(value, v)) {
        if (param.field == &TextureData::noiseType) {
            const int n = NoiseByName(value);
            if (n < 0)
                return Fail(message, what + ": '" + Echo(value) +
                                         "' is not a noise type (gradient, diff, turbulence, "
                                         "emboss or 0..3)");
            fields.noiseType = n;
            return true;
        }
        if (param.field == &TextureData::backImage) {
            const int kind = PatternByName(value);
            if (kind < 0)
                return Fail(message, what + ": '" + Echo(value) +
                                         "' is not a pattern (a name, see q32tex render "
                                         "--help, or 0..256)");
            fields.backImage = kind;
            return true;
        }
    }
    return ParseRanged(value, param.min, param.max, force, what, fields.*(param.field), message);
}

int PaletteByName(const std::string &name) {
    const std::string want = Fold(name);
    for (int n = 1; n <= kPaletteCount; ++n)
        if (!want.empty() && Fold(PaletteName(n)) == want)
            return n;
    return 0;
}

// Text that reads as an integer is taken as a number, never as a name. With force a number outside
// the range passes here: ParsePreset treats 0 as no palette and reports others when PaletteKeys
// refuses them.
bool ParsePalette(const std::string &text, bool force, const std::string &what, int32_t &palette,
                  std::string &message) {
    int32_t n;
    if (ParseInt(text, n))
        return ParseRanged(text, 1, kPaletteCount, force, what, palette, message);
    n = PaletteByName(text);
    if (n == 0)
        return Fail(message,
                    what + ": '" + Echo(text) + "' is neither a palette number nor a palette name");
    palette = n;
    return true;
}

// Leaves keys untouched on failure.
bool PaletteKeys(int32_t palette, std::vector<ColorEntry> &keys) {
    // The library's key array goes straight into a record of its own, which
    // frees it.
    TextureData *record = nullptr;
    // Count 0 and flag 0 give a record with no key array, so the library finds nothing to free in
    // the slot it fills.
    if (q32TextureDataAlloc(&record, 0, 0) != 1 || !record)
        return false;
    const bool ok = q32GetPredefined256ColorTable(palette, 0, &record->colorCount, &record->colors,
                                                  nullptr) == 1 &&
                    record->colors && record->colorCount >= 0;
    if (ok)
        keys.assign(record->colors, record->colors + record->colorCount);
    // When memory runs out the library has already written the count but left the slot 0; this
    // brings the two back into agreement before the record is freed.
    if (!record->colors)
        record->colorCount = 0;
    q32TextureDataFree(record);
    return ok;
}

// Fetches the palettes in turn, so the lowest matching number wins; 0 means no palette has these
// keys.
int32_t PaletteOfKeys(const std::vector<ColorEntry> &keys) {
    std::vector<ColorEntry> candidate;
    for (int32_t n = 1; n <= kPaletteCount; ++n)
        if (PaletteKeys(n, candidate) && SameKeys(candidate, keys))
            return n;
    return 0;
}

// Kind 0 is a valid result, so the loop starts there and "not found" is -1, unlike the 0 of
// PaletteByName.
int PatternByName(const std::string &name) {
    const std::string want = Fold(name);
    for (int kind = 0; kind <= kPatternCount; ++kind)
        if (!want.empty() && Fold(PatternName(kind)) == want)
            return kind;
    return -1;
}

// Matches exactly, without the folding used for palettes and patterns; the index is the noiseType
// value.
int NoiseByName(const std::string &name) {
    for (int i = 0; i < kNoiseCount; ++i)
        if (name == q32::kNoiseNames[i])
            return i;
    return -1;
}

// Makes user text fit for a one-line message: bytes outside printable ASCII become escapes, so a
// two-byte UTF-8 letter appears as two \x codes.
std::string Echo(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Five bytes hold the longest piece, such as \x1b, and its terminator.
        char piece[5] = {char(c), 0, 0, 0, 0};
        if (c == '\n')
            std::memcpy(piece, "\\n", 3);
        else if (c == '\t')
            std::memcpy(piece, "\\t", 3);
        else if (c < 32 || c > 126)
            std::snprintf(piece, sizeof piece, "\\x%02x", unsigned(c));
        // Tested before appending, so an escape is never cut in half; the dots may take the result
        // three characters past kEchoLimit.
        if (out.size() + std::strlen(piece) > kEchoLimit) {
            out += "...";
            break;
        }
        out += piece;
    }
    return out;
}

} // namespace q32preset
