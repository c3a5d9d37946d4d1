#include "options.h"

#include "q32params.h"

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

int32_t parseRanged(const std::string &text, int32_t lo, int32_t hi, bool force,
                    const std::string &what) {
    int32_t v = 0;
    std::string message;
    if (!q32preset::ParseRanged(text, lo, hi, force, what, v, message))
        usageError(message);
    return v;
}

void parseSize(const std::string &text, int &width, int &height) {
    int32_t w = 0, h = 0;
    std::string message;
    if (!q32preset::ParseSize(text, w, h, message))
        usageError("--size: " + message);
    width = w;
    height = h;
}

std::vector<ColorEntry> parseKeys(const std::string &text, bool force, const std::string &what) {
    std::vector<ColorEntry> keys;
    std::string message;
    if (!q32preset::ParseKeys(text, force, what, keys, message))
        usageError(message);
    return keys;
}

bool setParam(TextureData &record, const std::string &name, const std::string &value,
              bool force, const std::string &what) {
    const q32::ParamInfo *p = q32preset::FindParam(name);
    if (!p)
        return false;
    std::string message;
    if (!q32preset::SetParam(record, *p, value, force, what, message))
        usageError(message);
    return true;
}

int32_t parsePalette(const std::string &text, bool force, const std::string &what) {
    int32_t n = 0;
    std::string message;
    if (!q32preset::ParsePalette(text, force, what, n, message))
        usageError(message);
    return n;
}

std::vector<ColorEntry> keysOfPalette(int32_t palette, const std::string &what) {
    std::vector<ColorEntry> keys;
    if (!q32preset::PaletteKeys(palette, keys))
        usageError(what + ": there is no palette " + std::to_string(palette) + " (1..53)");
    return keys;
}

void loadPreset(const std::string &path, q32preset::Preset &preset, bool force) {
    std::string message;
    switch (q32preset::ReadPreset(path, force, preset, message)) {
    case q32preset::Status::Ok:
        return;
    case q32preset::Status::ReadFailed:
        failure(message);
    default:
        usageError(message);
    }
}

void applyPreset(const q32preset::Preset &preset, Record &record) {
    std::string message;
    if (!q32preset::ApplyPreset(preset, record.get(), message))
        failure(message);
}

} // namespace q32tex
