/*
 * Turns command line words into named options and typed values, and throws a ToolError for
 * whatever it refuses. ParseArgs looks for a help request first, then resolves each word through
 * Lookup and returns options and positional arguments in one list, the latter with an empty name.
 * The value functions wrap the q32preset parsers: after a refusal most of them parse again with
 * force on, into throwaway variables, only to learn whether the message may suggest --force.
 * Preset files take the same path in ReadPresetFile.
 */
#include "options.h"

#include "commands.h"
#include "inputs.h"
#include "quoted.h"
#include "signals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace q32tex {

using q32preset::Echo;

namespace {

// The hint of a value refused without --force that passes with it.
std::string ForceHint(bool force, const std::function<bool()> &passesForced) {
    // The second parse runs only when force was off; with it on, the value has already failed the
    // forced way.
    return !force && passesForced() ? " (--force passes it on)" : "";
}

} // namespace

void UsageError(const std::string &msg) {
    throw ToolError(kExitUsage, msg);
}
void Failure(const std::string &msg) {
    throw ToolError(kExitFailure, msg);
}

namespace {

// The option an argument names ("--name", "--name=value", "-x", "-xvalue"),
// or nullptr; value and hasValue tell a value given with it.
const OptionDef *Lookup(const std::string &a, const std::vector<OptionDef> &defs,
                        std::string &value, bool &hasValue) {
    hasValue = false;
    // Callers have checked that the argument has at least two characters and begins with '-'.
    if (a[1] == '-') {
        std::string name = a.substr(2);
        // Splits at the first '=' only, so "--name=a=b" has the value "a=b", and "--name=" has an
        // empty value that still counts as given.
        const size_t eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            hasValue = true;
        }
        for (const OptionDef &d : defs)
            if (name == d.name)
                return &d;
        return nullptr;
    }
    for (const OptionDef &d : defs)
        if (d.shortName && d.shortName == a[1]) {
            if (a.size() == 2)
                return &d;
            // Flags cannot be bundled: a letter that takes no value but has text behind it makes
            // the whole argument unknown.
            if (!d.takesValue)
                return nullptr;
            value = a.substr(2);
            hasValue = true;
            return &d;
        }
    return nullptr;
}

// Edits (insert, delete, change, swap of neighbours) from a to b.
size_t Distance(const std::string &a, const std::string &b) {
    // d[i][j] holds the edits between the first i letters of a and the first j of b, so each cell
    // needs only cells filled before it.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        for (size_t j = 0; j <= b.size(); ++j) {
            if (i == 0 || j == 0) {
                d[i][j] = i + j;
                continue;
            }
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // A swap of neighbours costs one edit instead of two changes: for "szie" and "size",
            // d[3][3] becomes d[1][1] + 1 = 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The option a mistyped name most likely means: the only one it begins,
// else the one nearest by edits (at most a third of its letters, at least
// one) when no other is as near; "" when none.  Test hooks are never meant.
std::string Nearest(const std::string &name, const std::vector<OptionDef> &defs) {
    std::vector<std::string> names;
    for (const OptionDef &d : defs)
        if (std::string(d.name).rfind("test-", 0) != 0)
            names.push_back(d.name);
    std::string begun;
    int begins = 0;
    // A single letter is too little to count as a beginning, and a beginning shared by several
    // options decides nothing; both go on to the edit distance.
    for (const std::string &n : names)
        if (name.size() >= 2 && n.rfind(name, 0) == 0) {
            begun = n;
            ++begins;
        }
    if (begins == 1)
        return begun;
    std::string best;
    // Starts one above the largest distance allowed: a name of 6 letters allows 2 edits, so only a
    // distance below 3 can become best. A nearer name found later clears an earlier tie.
    size_t bestDistance = std::max<size_t>(1, name.size() / 3) + 1;
    bool tie = false;
    for (const std::string &n : names) {
        const size_t d = Distance(name, n);
        if (d < bestDistance) {
            bestDistance = d;
            best = n;
            tie = false;
        } else if (d == bestDistance) {
            tie = true;
        }
    }
    return tie ? "" : best;
}

[[noreturn]] void UnknownOption(const std::string &a, const std::vector<OptionDef> &defs,
                                const std::string &command) {
    // Only long options get a suggestion. Without an '=', find returns npos, and the huge count
    // left after subtracting 2 makes substr take the rest; in "--sze=3" it finds 5 and takes the 3
    // letters "sze".
    const std::string nearest =
        a.size() > 2 && a[1] == '-' ? Nearest(a.substr(2, a.find('=') - 2), defs) : "";
    UsageError("unknown option '" + Echo(a) + "' " +
               (nearest.empty() ? "(see q32tex " + command + " --help)"
                                : "(did you mean '--" + nearest + "'?)"));
}

// An argument that is itself an option: "--anything", or a short option of
// the command ("-o"); never a value ("-5", "-").
bool IsOption(const std::string &a, const std::vector<OptionDef> &defs) {
    std::string value;
    bool hasValue = false;
    // A short option with its value attached ("-xvalue") does not count, so such text can still be
    // the value of the option before it. "--" does count.
    return a.size() >= 2 && a[0] == '-' &&
           (a[1] == '-' || (a.size() == 2 && Lookup(a, defs, value, hasValue)));
}

// Whether --help or -h is given as an option (not as a value, not after
// "--"), whatever else is wrong.
bool AsksForHelp(const std::vector<std::string> &args, const std::vector<OptionDef> &defs) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--")
            return false;
        if (a.size() < 2 || a[0] != '-')
            continue;
        std::string value;
        bool hasValue = false;
        const OptionDef *def = Lookup(a, defs, value, hasValue);
        if (def && std::string(def->name) == "help")
            return true;
        // Steps over the value as ParseArgs would, so a "--help" in the place of a value is not
        // taken for a request. Unknown options do not stop the search.
        if (def && def->takesValue && !hasValue)
            ++i;
    }
    return false;
}

} // namespace

std::vector<ParsedArg> ParseArgs(const std::vector<std::string> &args,
                                 const std::vector<OptionDef> &defs, const std::string &command) {
    // Runs before any checking, so that a faulty command line with --help still gets the help and
    // not an error.
    if (AsksForHelp(args, defs))
        throw HelpWanted{};
    std::vector<ParsedArg> out;
    bool optionsDone = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // A lone "-" is positional, as is everything after "--", whatever it begins with.
        if (optionsDone || a.size() < 2 || a[0] != '-') {
            out.push_back({"", a});
            continue;
        }
        if (a == "--") {
            optionsDone = true;
            continue;
        }
        std::string value;
        bool hasValue = false;
        const OptionDef *def = Lookup(a, defs, value, hasValue);
        if (!def)
            UnknownOption(a, defs, command);
        const std::string name = def->name;
        if (def->takesValue && !hasValue) {
            if (i + 1 >= args.size())
                UsageError("option '--" + name + "' needs a value");
            // Catches a forgotten value, as in "--name --other", which would otherwise swallow the
            // next option. Text such as "-5" passes unless the command has a short option of that
            // letter.
            if (IsOption(args[i + 1], defs))
                UsageError("option '--" + name + "' needs a value; '" + Echo(args[i + 1]) +
                           "' is an option (for a value that begins with '-', write --" + name +
                           "=VALUE)");
            value = args[++i];
        } else if (!def->takesValue && hasValue && !def->optionalValue) {
            // An optional value is accepted only when attached with '=' or to the short letter's
            // long form; the next argument is never taken for it.
            UsageError("option '--" + name + "' takes no value");
        }
        // Stored under the long name even when the short one was typed. Repeated options stay as
        // separate entries in the order given, and the caller decides which counts.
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

// For limits that --force is not to be advertised for: the refusal is passed on without the hint
// that ParseForceable adds.
int32_t ParseRanged(const std::string &text, int32_t lo, int32_t hi, bool force,
                    const std::string &what) {
    int32_t v = 0;
    std::string message;
    if (!q32preset::ParseRanged(text, lo, hi, force, what, v, message))
        UsageError(message);
    return v;
}

int32_t ParseForceable(const std::string &text, int32_t lo, int32_t hi, bool force,
                       const std::string &what) {
    int32_t v = 0;
    std::string message;
    // The trial in the lambda repeats the call with force on, and its result and message are
    // dropped; only whether it passes matters.
    if (!q32preset::ParseRanged(text, lo, hi, force, what, v, message))
        UsageError(message + ForceHint(force, [&] {
                       int32_t forced = 0;
                       std::string ignored;
                       return q32preset::ParseRanged(text, lo, hi, true, what, forced, ignored);
                   }));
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
        UsageError(message + ForceHint(force, [&] {
                       std::vector<ColorEntry> forced;
                       std::string ignored;
                       return q32preset::ParseKeys(text, true, what, forced, ignored);
                   }));
    return keys;
}

bool SetParam(TextureData &fields, const std::string &name, const std::string &value, bool force,
              const std::string &what) {
    const q32::ParamInfo *p = q32preset::FindParam(name);
    // False means only that no field has this name, so the caller can treat it as something else;
    // a known field with a bad value throws instead.
    if (!p)
        return false;
    std::string message;
    if (!q32preset::SetParam(fields, *p, value, force, what, message))
        UsageError(message + ForceHint(force, [&] {
                       // The trial sets the value in a copy of the struct, so that testing for the
                       // hint does not change the caller's fields.
                       TextureData forced = fields;
                       std::string ignored;
                       return q32preset::SetParam(forced, *p, value, true, what, ignored);
                   }));
    return true;
}

int32_t ParsePalette(const std::string &text, bool force, const std::string &what, bool hint) {
    int32_t n = 0;
    std::string message;
    if (!q32preset::ParsePalette(text, force, what, n, message))
        UsageError(message + ForceHint(force || !hint, [&] {
                       int32_t forced = 0;
                       std::string ignored;
                       return q32preset::ParsePalette(text, true, what, forced, ignored);
                   }));
    return n;
}

double ParseNumber(const std::string &text, double lo, double hi, const std::string &what) {
    char *end = nullptr;
    const double v = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "1.5x" is refused for its "x". "nan",
    // "inf" and an overflowing "1e999" fail isfinite; a NaN would otherwise slip through the range
    // test, where its comparisons are all false.
    if (text.empty() || !end || *end || !std::isfinite(v))
        UsageError(what + ": '" + Echo(text) + "' is not a number");
    // Both limits are themselves allowed.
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

namespace {

// Reads a preset file onto preset; false when regularOnly and the file is
// not a regular one.
bool ReadPresetFile(const std::string &path, q32preset::Preset &preset, bool force,
                    bool regularOnly) {
    std::string text, message;
    // The limit is 2^20 = 1048576 bytes, and a file of exactly that size is still read. The cases
    // without a break rely on CancelledError, UsageError and Failure throwing.
    switch (ReadWholeFile(path, size_t(1) << 20, text, message, &g_signal, regularOnly)) {
    case InputStatus::kOk: break;
    case InputStatus::kNotRegular: return false;
    case InputStatus::kCancelled: CancelledError();
    case InputStatus::kTooLarge:
        UsageError(Quoted(path) + " is larger than a preset file can be (1 MiB)");
    default: Failure(message);
    }
    // Parsed onto a copy, so that a file refused halfway leaves the caller's preset as it was.
    // Starting from the current values keeps those the file does not set.
    q32preset::Preset tried = preset;
    if (q32preset::ParsePreset(text, Escaped(path), force, tried, message) != q32preset::Status::Ok)
        UsageError(message + ForceHint(force, [&] {
                       // Starts again from preset, not from tried, which the failed parse may have
                       // changed in part.
                       q32preset::Preset forced = preset;
                       std::string ignored;
                       return q32preset::ParsePreset(text, path, true, forced, ignored) ==
                              q32preset::Status::Ok;
                   }));
    preset = std::move(tried);
    return true;
}

} // namespace

void LoadPreset(const std::string &path, q32preset::Preset &preset, bool force) {
    // The result can be ignored: without regularOnly the false return cannot happen, and other
    // failures throw.
    ReadPresetFile(path, preset, force, false);
}

bool LoadRegularPreset(const std::string &path, q32preset::Preset &preset, bool force) {
    // On false the file was never read and preset is unchanged.
    return ReadPresetFile(path, preset, force, true);
}

} // namespace q32tex
