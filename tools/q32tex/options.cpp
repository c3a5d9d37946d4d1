#include "options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace q32tex {

using q32preset::Echo;

void UsageError(const std::string &msg) {
    throw ToolError(kExitUsage, msg);
}
void Failure(const std::string &msg) {
    throw ToolError(kExitFailure, msg);
}

std::vector<ParsedArg> ParseArgs(const std::vector<std::string> &args,
                                 const std::vector<OptionDef> &defs, const std::string &command) {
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
            for (const OptionDef &d : defs)
                if (name == d.name)
                    def = &d;
        } else {
            for (const OptionDef &d : defs)
                if (d.shortName && d.shortName == a[1])
                    def = &d;
            if (def && a.size() > 2) {
                if (!def->takesValue)
                    def = nullptr;
                else {
                    value = a.substr(2);
                    hasValue = true;
                }
            }
        }
        if (!def)
            UsageError("unknown option '" + Echo(a) + "' (see q32tex " + command + " --help)");
        name = def->name;
        if (def->takesValue && !hasValue) {
            if (i + 1 >= args.size())
                UsageError("option '--" + name + "' needs a value");
            value = args[++i];
        } else if (!def->takesValue && hasValue && !def->optionalValue) {
            UsageError("option '--" + name + "' takes no value");
        }
        out.push_back({name, value});
    }
    return out;
}

bool HasFlag(const std::vector<ParsedArg> &parsed, const char *name) {
    for (const ParsedArg &a : parsed)
        if (a.name == name)
            return true;
    return false;
}

int32_t ParseRanged(const std::string &text, int32_t lo, int32_t hi, bool force,
                    const std::string &what) {
    int32_t v = 0;
    std::string message;
    if (!q32preset::ParseRanged(text, lo, hi, force, what, v, message))
        UsageError(message);
    return v;
}

void ParseSize(const std::string &text, int32_t &width, int32_t &height) {
    std::string message;
    if (!q32preset::ParseSize(text, width, height, message))
        UsageError("--size: " + message);
}

std::vector<ColorEntry> ParseKeys(const std::string &text, bool force, const std::string &what) {
    std::vector<ColorEntry> keys;
    std::string message;
    if (!q32preset::ParseKeys(text, force, what, keys, message))
        UsageError(message);
    return keys;
}

bool SetParam(TextureData &fields, const std::string &name, const std::string &value, bool force,
              const std::string &what) {
    const q32::ParamInfo *p = q32preset::FindParam(name);
    if (!p)
        return false;
    std::string message;
    if (!q32preset::SetParam(fields, *p, value, force, what, message))
        UsageError(message);
    return true;
}

int32_t ParsePalette(const std::string &text, bool force, const std::string &what) {
    int32_t n = 0;
    std::string message;
    if (!q32preset::ParsePalette(text, force, what, n, message))
        UsageError(message);
    return n;
}

double ParseNumber(const std::string &text, double lo, double hi, const std::string &what) {
    char *end = nullptr;
    const double v = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
    if (text.empty() || !end || *end || !std::isfinite(v))
        UsageError(what + ": '" + Echo(text) + "' is not a number");
    if (v < lo || v > hi) {
        char range[64];
        std::snprintf(range, sizeof range, "%g..%g", lo, hi);
        UsageError(what + ": " + text + " is out of range " + range);
    }
    return v;
}

std::vector<ColorEntry> KeysOfPalette(int32_t palette, const std::string &what) {
    std::vector<ColorEntry> keys;
    if (!q32preset::PaletteKeys(palette, keys))
        UsageError(what + ": there is no palette " + std::to_string(palette) + " (1..53)");
    return keys;
}

void LoadPreset(const std::string &path, q32preset::Preset &preset, bool force) {
    std::string message;
    switch (q32preset::ReadPreset(path, force, preset, message)) {
    case q32preset::Status::Ok: return;
    case q32preset::Status::ReadFailed: Failure(message);
    default: UsageError(message);
    }
}

} // namespace q32tex
