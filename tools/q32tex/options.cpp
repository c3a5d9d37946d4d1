#include "options.h"

#include "outputs.h"
#include "palette_names.h"
#include "q32params.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace q32tex {

void usageError(const std::string &msg) { throw ToolError(kExitUsage, msg); }
void failure(const std::string &msg) { throw ToolError(kExitFailure, msg); }

std::vector<ParsedArg> parseArgs(const std::vector<std::string> &args,
                                 const std::vector<OptionDef> &defs,
                                 const std::string &command) {
    std::vector<ParsedArg> out;
    bool optionsDone = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (optionsDone || a.size() < 2 || a[0] != '-') {
            out.push_back({"", a});
            continue;
        }
        if (a == "--") {
            optionsDone = true;
            continue;
        }
        std::string name, value;
        bool hasValue = false;
        const OptionDef *def = nullptr;
        if (a[1] == '-') {
            name = a.substr(2);
            const size_t eq = name.find('=');
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
                hasValue = true;
            }
            for (const OptionDef &s : defs)
                if (name == s.name)
                    def = &s;
        } else if (a.size() == 2) {
            for (const OptionDef &s : defs)
                if (s.shortName == a[1])
                    def = &s;
        }
        if (!def)
            usageError("unknown option '" + a + "' (see q32tex " + command + " --help)");
        name = def->name;
        if (def->takesValue && !hasValue) {
            if (i + 1 >= args.size())
                usageError("option '--" + name + "' needs a value");
            value = args[++i];
        } else if (!def->takesValue && hasValue) {
            usageError("option '--" + name + "' takes no value");
        }
        out.push_back({name, value});
    }
    return out;
}

bool parseInt(const std::string &text, int32_t &out) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    if (i == text.size())
        return false;
    for (size_t j = i; j < text.size(); ++j)
        if (!std::isdigit(static_cast<unsigned char>(text[j])))
            return false;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = int32_t(v);
    return true;
}

int32_t parseRanged(const std::string &text, int32_t lo, int32_t hi, bool force,
                    const std::string &what) {
    int32_t v;
    if (!parseInt(text, v))
        usageError(what + ": '" + text + "' is not a whole number");
    if (!force && (v < lo || v > hi))
        usageError(what + ": " + text + " is out of range " + std::to_string(lo) + ".." +
                   std::to_string(hi) + " (--force passes it on)");
    return v;
}

void parseSize(const std::string &text, int &width, int &height) {
    const size_t x = text.find_first_of("xX");
    int32_t w, h;
    if (x == std::string::npos || !parseInt(text.substr(0, x), w) ||
        !parseInt(text.substr(x + 1), h))
        usageError("--size: '" + text + "' is not WIDTHxHEIGHT");
    if (w < 1 || h < 1 || w > kMaxPngSide || h > kMaxPngSide)
        usageError("--size: " + text + " is out of range 1.." + std::to_string(kMaxPngSide) +
                   " on each side");
    width = w;
    height = h;
}

namespace {

std::string trim(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        parts.push_back(trim(s.substr(start, at - start)));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

ColorEntry parseKey(const std::string &text, bool force, const std::string &what) {
    const size_t colon = text.find(':');
    const std::string bad = what + ": '" + text + "' is not a key LEVEL:R,G,B";
    if (colon == std::string::npos)
        usageError(bad);
    const std::vector<std::string> rgb = split(text.substr(colon + 1), ',');
    if (rgb.size() != 3)
        usageError(bad);
    int32_t level, c[3];
    if (!parseInt(trim(text.substr(0, colon)), level))
        usageError(bad);
    for (int i = 0; i < 3; ++i)
        if (!parseInt(rgb[i], c[i]))
            usageError(bad);
    if (!force && (level < 0 || level > 255))
        usageError(what + ": level " + std::to_string(level) +
                   " is out of range 0..255 (--force passes it on)");
    for (int32_t v : c)
        if (v < 0 || v > 255)
            usageError(what + ": colour " + std::to_string(v) + " is out of range 0..255");
    ColorEntry key{};
    key.level = level;
    key.r = uint8_t(c[0]);
    key.g = uint8_t(c[1]);
    key.b = uint8_t(c[2]);
    return key;
}

const q32::ParamInfo *findParam(const std::string &name) {
    for (const q32::ParamInfo &p : q32::kParams)
        if (name == p.name || name == p.option)
            return &p;
    return nullptr;
}

} // namespace

std::vector<ColorEntry> parseKeys(const std::string &text, bool force, const std::string &what) {
    std::vector<ColorEntry> keys;
    for (const std::string &part : split(text, '/'))
        keys.push_back(parseKey(part, force, what));
    return keys;
}

std::string formatKey(const ColorEntry &key) {
    return std::to_string(key.level) + ":" + std::to_string(key.r) + "," +
           std::to_string(key.g) + "," + std::to_string(key.b);
}

bool setParam(TextureData &record, const std::string &name, const std::string &value,
              bool force, const std::string &what) {
    const q32::ParamInfo *p = findParam(name);
    if (!p)
        return false;
    if (p->field == &TextureData::noiseType) {
        for (int i = 0; i < 4; ++i)
            if (value == q32::kNoiseNames[i]) {
                record.noiseType = i;
                return true;
            }
        int32_t v;
        if (!parseInt(value, v))
            usageError(what + ": '" + value +
                       "' is not a noise type (gradient, diff, turbulence, emboss or 0..3)");
    }
    record.*(p->field) = parseRanged(value, p->min, p->max, force, what);
    return true;
}

int32_t parsePalette(const std::string &text, bool force, const std::string &what) {
    int32_t n;
    if (!parseInt(text, n)) {
        n = paletteByName(text);
        if (n == 0)
            usageError(what + ": '" + text + "' is neither a palette number nor a palette name");
        return n;
    }
    return parseRanged(text, 1, kPaletteCount, force, what);
}

std::vector<ColorEntry> keysOfPalette(int32_t palette, const std::string &what) {
    std::vector<ColorEntry> keys;
    if (!paletteKeys(palette, keys))
        usageError(what + ": there is no palette " + std::to_string(palette) + " (1..53)");
    return keys;
}

void loadPreset(const std::string &path, Record &record, bool force) {
    std::string text, err;
    if (!readFileBytes(path, text, err, 1 << 20))
        failure(err);
    std::vector<ColorEntry> keys;
    bool keysGiven = false, paletteGiven = false;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string where = path + ":" + std::to_string(number);
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        line = trim(line);
        if (line.empty())
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            usageError(where + ": expected 'field = value'");
        const std::string name = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        if (name == "key") {
            keys.push_back(parseKey(value, force, where));
            keysGiven = true;
        } else if (name == "palette") {
            keys = keysOfPalette(parsePalette(value, force, where), where);
            paletteGiven = true;
        } else if (!setParam(*record.get(), name, value, force, where)) {
            usageError(where + ": unknown field '" + name + "'");
        }
    }
    if (keysGiven && paletteGiven)
        usageError(path + ": give either 'palette' or 'key' lines, not both");
    if ((keysGiven || paletteGiven) && !record.setKeys(keys))
        failure(path + ": the library refused the colour keys");
}

std::string presetText(const TextureData &record, const std::string &title) {
    std::ostringstream out;
    out << "# q32tex preset" << (title.empty() ? "" : ": " + title) << "\n";
    // Fields in the record's own order.
    const TextureData probe{};
    const char *base = reinterpret_cast<const char *>(&probe);
    for (int word = 0; word < 14; ++word)
        for (const q32::ParamInfo &p : q32::kParams) {
            if (reinterpret_cast<const char *>(&(probe.*(p.field))) - base != word * 4)
                continue;
            out << p.name << " = ";
            const int32_t v = record.*(p.field);
            if (p.field == &TextureData::noiseType && v >= 0 && v < 4)
                out << q32::kNoiseNames[v];
            else
                out << v;
            out << "\n";
        }
    if (record.colors)
        for (int32_t i = 0; i < record.colorCount; ++i)
            out << "key = " << formatKey(record.colors[i]) << "\n";
    return out.str();
}

} // namespace q32tex
