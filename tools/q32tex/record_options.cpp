/*
 * Turns parsed command-line options into the settings of one texture record, and writes the help
 * text for them. ReadRecordOptions starts from the defaults, lays a preset over them and then
 * walks the options in order; CheckSeed takes the finished result, because whether a seed matters
 * depends on the final fields. A preset argument goes through FindPreset, which falls back on the
 * directory that PresetDir derives from the path of the running executable.
 */
#include "record_options.h"

#include "q32names.h"
#include "q32params.h"
#include "q32texture.h"

#include "quoted.h"

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace q32tex {

namespace {

// AddRecordOptions defines each name here except force as taking a value, so another flag without
// one needs that test extended, and ReadRecordOptions needs a branch for it.
const char *const kRecordOptions[] = {"preset", "palette", "keys", "seed", "size", "force"};

// stat follows symbolic links, so a link to a directory counts as one.
bool IsDir(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whatever exists and is not a directory passes, a FIFO or a device included.
bool IsFile(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

constexpr size_t kHelpWidth = 80;

// text broken at spaces into lines that end within kHelpWidth when they
// start at column indent; the first line goes on after line.
std::string Wrapped(std::string line, const std::string &text, size_t indent) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(at, end - at);
        // A line longer than indent already holds text. With 70 characters on it a word of 9 still
        // fits, 70 + 1 + 9 = 80, and one of 10 moves to the next line. A word too long for a line
        // is kept whole.
        if (line.size() > indent && line.size() + 1 + word.size() > kHelpWidth) {
            out += line + "\n";
            line.assign(indent, ' ');
        } else if (line.size() > indent) {
            line += ' ';
        }
        line += word;
        at = end + 1;
    }
    return out + line + "\n";
}

// Rows in aligned columns, the last column of each row wrapped.
std::string Columns(const std::vector<std::vector<std::string>> &rows) {
    std::vector<size_t> width;
    for (const auto &r : rows)
        for (size_t i = 0; i < r.size(); ++i) {
            // Rows may differ in length, so the list of widths grows to the longest row seen.
            width.resize(std::max(width.size(), i + 1));
            width[i] = std::max(width[i], r[i].size());
        }
    std::string out;
    for (const auto &r : rows) {
        std::string line = "  ";
        // Written as i + 1 < size because size() - 1 would wrap round to a huge number for an
        // empty row.
        for (size_t i = 0; i + 1 < r.size(); ++i) {
            line += r[i];
            line.append(width[i] - r[i].size() + 2, ' ');
        }
        // The padded cells set the indent, so continuation lines start under the last column.
        out += Wrapped(line, r.empty() ? "" : r.back(), line.size());
    }
    return out;
}

} // namespace

void AddRecordOptions(std::vector<OptionDef> &defs) {
    for (const char *name : kRecordOptions)
        defs.push_back({name, std::string(name) != "force"});
    for (const q32::ParamInfo &p : q32::kParams)
        defs.push_back({p.option, true});
}

bool IsRecordOption(const std::string &name) {
    for (const char *n : kRecordOptions)
        if (name == n)
            return true;
    return q32preset::FindParam(name) != nullptr;
}

RecordSetup ReadRecordOptions(const std::vector<ParsedArg> &parsed) {
    RecordSetup s;
    s.force = HasFlag(parsed, "force");
    s.preset = q32preset::DefaultPreset();
    // The preset gets a pass of its own because it must lie under the options wherever it stands:
    // a --size given before --preset still wins over the size in the preset.
    for (const ParsedArg &a : parsed)
        if (a.name == "preset") {
            if (!s.presetPath.empty())
                UsageError("--preset given twice");
            s.presetPath = FindPreset(a.value);
        }
    if (!s.presetPath.empty()) {
        LoadPreset(s.presetPath, s.preset, s.force);
        // Without a positive width in the preset, both sides stay at kDefaultSide and sizeGiven
        // stays false.
        if (s.preset.width > 0) {
            s.width = s.preset.width;
            s.height = s.preset.height;
            s.sizeGiven = true;
        }
    }
    // These record what the command line itself gave, as opposed to the preset. A preset with hue
    // 120 and --palette 3 ends with hue 0, while --hue 40 --palette 3 keeps 40 in either order.
    bool paletteGiven = false, keysGiven = false, hueGiven = false;
    for (const ParsedArg &a : parsed) {
        const std::string what = "--" + a.name;
        if (a.name == "palette") {
            s.preset.palette = ParsePalette(a.value, s.force, what);
            // Palette and keys change together: --palette replaces the keys, and --keys sets the
            // palette back to 0, so neither leaves the other's earlier value behind.
            s.preset.keys = KeysOfPalette(s.preset.palette, what);
            paletteGiven = true;
        } else if (a.name == "keys") {
            s.preset.keys = ParseKeys(a.value, s.force, what);
            s.preset.palette = 0;
            keysGiven = true;
        } else if (a.name == "seed") {
            std::string message;
            if (!q32preset::ParseSeed(a.value, what, s.preset.seed, message))
                UsageError(message);
        } else if (a.name == "size") {
            ParseSize(a.value, s.width, s.height);
            s.preset.width = s.width;
            s.preset.height = s.height;
            s.sizeGiven = true;
        } else if (!a.name.empty() && a.name != "preset" && a.name != "force" &&
                   SetParam(s.preset.fields, a.name, a.value, s.force, what)) {
            hueGiven |= a.name == "hue";
        }
    }
    // Tested after the loop, so the pair is refused in either order; repeating just one of them is
    // allowed and the last one counts.
    if (paletteGiven && keysGiven)
        UsageError("--palette and --keys both give the colour keys; use one");
    // A palette named on the command line renders as designed unless a hue
    // is given with it.
    if (paletteGiven && !hueGiven)
        s.preset.fields.hue = 0;
    return s;
}

// Seed 0 passes at once. Any other seed is refused for two kinds of flatness, no noise and one
// colour; the remaining kinds pass, and the message names the option that would give the seed an
// effect.
void CheckSeed(const RecordSetup &s) {
    if (s.preset.seed == 0)
        return;
    const q32preset::Flatness flat = q32preset::FlatnessOf(s.preset.fields);
    if (flat.kind == q32preset::Flat::kNoNoise || flat.kind == q32preset::Flat::kOneColour)
        UsageError("--seed: " + flat.reason + ", so a seed would change nothing (" + flat.option +
                   " changes that)");
}

std::string RecordOptionsHelp() {
    std::vector<std::vector<std::string>> rows;
    const q32::ParamInfo *const *params = q32preset::ParamsInRecordOrder();
    for (size_t i = 0; i < q32::kParamCount; ++i) {
        const q32::ParamInfo &p = *params[i];
        std::string value = " N", range = std::to_string(p.min) + ".." + std::to_string(p.max);
        std::string def = std::to_string(p.defaultValue);
        // The two fields that also accept names are recognised by member pointer, so this does not
        // depend on how their options are spelled.
        if (p.field == &TextureData::noiseType) {
            value = " TYPE";
            range += " or a name";
            def = q32::kNoiseNames[p.defaultValue];
        } else if (p.field == &TextureData::backImage) {
            value = " KIND";
            range += " or a name";
            def += " (" + std::string(q32::PatternName(p.defaultValue)) + ")";
        }
        rows.push_back(
            {std::string("--") + p.option + value, range + ", default " + def + ": " + p.meaning});
    }
    std::string h =
        "texture fields (the dialog's range; values outside it need --force):\n" + Columns(rows);
    h += "  noise types:";
    for (int n = 0; n < q32::kNoiseCount; ++n)
        h += (n ? ", " : " ") + std::to_string(n) + " " + q32::kNoiseNames[n];
    h += "\n";
    h += "  patterns:";
    std::string line;
    // Runs up to and including kPatternCount, since kind 0 is listed besides the numbered
    // patterns; the noise types above end at kNoiseCount - 1.
    for (int k = 0; k <= q32::kPatternCount; ++k) {
        const std::string item = " " + std::to_string(k) + " " + q32::PatternName(k);
        // The heading and the indent of later lines take 11 columns, so 66 more end at column 77,
        // within kHelpWidth.
        if (line.size() + item.size() > 66) {
            h += line + "\n           ";
            line.clear();
        }
        line += item;
    }
    h += line + "\n";
    h += "\ncolours and variants:\n" +
         Columns({{"--palette N|NAME", "keys of predefined palette 1.." +
                                           std::to_string(q32::kPaletteCount) +
                                           " (see q32tex palettes);"},
                  {"", "without --hue the palette renders unshifted (hue 0)"},
                  {"--keys L:R,G,B/...", "explicit colour keys, e.g. 0:255,0,0/255:0,0,255"},
                  {"--seed N", "an independent texture of the same kind, 0..4294967295:"},
                  {"", "its own noise basis and emboss draws (0: the record's own)"},
                  {"--preset FILE|NAME", "start from a preset file, or a shipped preset by name"},
                  {"--force", "pass values outside the dialog ranges to the library"}});
    return h;
}

std::string PresetDir() {
    char exe[PATH_MAX];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "";
    std::string dir(exe, size_t(n));
    // Cuts the executable's own name: /usr/bin/q32tex becomes /usr/bin, and the presets are looked
    // for in /usr/bin/../share/q32txtur/presets.
    dir.resize(dir.rfind('/'));
    const std::string shipped = dir + "/../share/q32txtur/presets";
    return IsDir(shipped) ? shipped : "";
}

std::vector<std::string> ShippedPresets() {
    std::vector<std::string> names;
    const std::string dir = PresetDir();
    if (DIR *d = dir.empty() ? nullptr : opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            // The suffix has 7 characters and something must precede it: wood.preset gives wood, a
            // file called just .preset is passed over.
            if (name.size() > 7 && name.compare(name.size() - 7, 7, ".preset") == 0)
                names.push_back(name.substr(0, name.size() - 7));
        }
        closedir(d);
    }
    // readdir returns entries in no particular order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string FindPreset(const std::string &text) {
    // An existing file wins over a shipped preset of the same name. Text with a slash is returned
    // even if nothing is there, which leaves the failure to whoever opens it.
    if (IsFile(text) || text.find('/') != std::string::npos)
        return text;
    std::string name = text;
    // Makes wood and wood.preset find the same shipped file.
    if (name.size() > 7 && name.compare(name.size() - 7, 7, ".preset") == 0)
        name.resize(name.size() - 7);
    const std::string dir = PresetDir();
    const std::string shipped = dir + "/" + name + ".preset";
    if (!dir.empty() && IsFile(shipped))
        return shipped;
    // Neither a file nor a shipped preset: say which there are.
    std::string names;
    for (const std::string &n : ShippedPresets())
        names += (names.empty() ? "" : ", ") + n;
    // No return follows, so Failure must not come back to this function.
    Failure("--preset: there is no file " + Quoted(text) + " and no shipped preset of that name (" +
            (names.empty() ? std::string("none are installed") : "shipped: " + names) + ")");
}

} // namespace q32tex
