// info: what a record renders, in text or JSON: its tile, whether it tiles
// (and why not), the octaves summed and the colour keys.
#include "commands.h"
#include "q32texture.h"
#include "record_options.h"

#include "q32params.h"

#include <cmath>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace q32tex {

const char *const kInfoHelp =
    "usage: q32tex info [RECORD OPTIONS] [--size WxH] [--seamless[=repeat]] [--json]\n"
    "\n"
    "Tells what the record of the same options as 'q32tex render' renders: the\n"
    "tile (maxRandom x xSize by ySize x maxRandom pixels, computed once and\n"
    "copied), whether the texture tiles seamlessly (and why not), the size\n"
    "'render --seamless' picks, whether --size is a whole number of tiles, the\n"
    "period and how many copies of the tile the image holds, as it is and with\n"
    "'render --seamless', the octaves summed, the seed, whether the texture shows\n"
    "no noise or one colour, and the colour keys.\n"
    "\n"
    "  --seamless, --seamless=repeat\n"
    "                       the seamless image to tell of, as 'render' takes it\n"
    "  --json               one JSON object instead of text\n"
    "  (record options: see q32tex render --help)\n";

namespace {

// Octaves the noise sums: 1 for gradient noise, 1 … hiFreq (at most 1024)
// for the octave sums, none on the emboss path.
int Octaves(const TextureData &f) {
    if (f.noiseType == Q32_NOISE_EMBOSS)
        return 0;
    if (f.noiseType == Q32_NOISE_GRADIENT)
        return 1;
    // Clamps to 0 ... 1024: a hiFreq of -3 gives 0, 6 gives 6 and 5000 gives 1024. A noise type
    // that is neither of the two above lands here, even one outside the known range.
    return std::max(0, std::min(f.hiFreq, 1024));
}

// The noise type is tested before the count, since emboss gives 0 octaves too, but for another
// reason than a hiFreq of 0 or less.
std::string OctaveText(const TextureData &f) {
    const int n = Octaves(f);
    if (f.noiseType == Q32_NOISE_EMBOSS)
        return "none: the emboss path (hiFreq " + std::to_string(f.hiFreq) +
               " is the emboss distance)";
    if (f.noiseType == Q32_NOISE_GRADIENT)
        return "1: gradient noise, no octave sum";
    if (n == 0)
        return "none: hiFreq " + std::to_string(f.hiFreq) + " sums no octave";
    return std::to_string(n) + ": octaves 1 ... " + std::to_string(n) + " summed";
}

// Returns s as a quoted JSON string. Quotes and backslashes get a backslash, characters below 32
// the four-digit form, and bytes from 128 up pass through unchanged, so UTF-8 text stays UTF-8.
std::string Json(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        // Where char is signed, a byte of 128 or more is negative and would pass a plain c < 32
        // test; byte 195, for one, would be -61. The cast keeps such bytes out of the escape
        // branch.
        if (static_cast<unsigned char>(c) < 32) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else
            out += c;
    }
    return out + "\"";
}

// Copies of a tile in a side, two decimals when not whole.
std::string Copies(int64_t side, int64_t tile) {
    // tile must not be zero. 512 over 256 gives 2, while 600 over 256 is 2.34375 and gives 2.34.
    // The JSON form writes this text unquoted, so it has to remain a plain number.
    if (side % tile == 0)
        return std::to_string(side / tile);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(side) / double(tile));
    return text;
}

// These words are values in the JSON object, so changing one changes what programs reading it see.
const char *FlatKind(q32preset::Flat kind) {
    switch (kind) {
    case q32preset::Flat::kStripes: return "stripes";
    case q32preset::Flat::kNoNoise: return "noNoise";
    case q32preset::Flat::kOneColour: return "oneColour";
    default: return "none";
    }
}

// What info tells of a record.
struct Facts {
    // setup and p are references, not copies: the RecordSetup handed to the constructor has to
    // outlive the Facts, and p refers to the preset inside it.
    const RecordSetup &setup;
    const q32preset::Preset &p;
    q32preset::Tiling tiling;
    int32_t sw = 0, sh = 0; // the seamless size
    std::string sizeProblem;
    int32_t palette = 0;
    const char *paletteName = nullptr, *patternName = nullptr;
    std::string noise;
    int32_t w = 0, h = 0; // the image: the size given, or the seamless one
    q32preset::Seamless seamless;
    q32preset::Flatness flat;

    // Works out the derived values once for both writers, so that text and JSON tell the same.
    // TilingOf comes first, since the seamless size, the size check and the default image size
    // build on it.
    Facts(const RecordSetup &s, q32preset::SeamlessMode mode) : setup(s), p(s.preset) {
        tiling = q32preset::TilingOf(p.fields);
        if (tiling.tiles)
            q32preset::SeamlessSize(tiling, sw, sh);
        // An empty problem has three causes: the size fits, no size was given, or the record does
        // not tile. The writers therefore test tiling.tiles as well before they call a size
        // seamless.
        sizeProblem = tiling.tiles && setup.sizeGiven
                          ? q32preset::SeamlessSizeProblem(tiling, setup.width, setup.height)
                          : "";
        // A palette number of 0 in the preset is replaced by what PaletteOfKeys finds for the
        // colour keys. The writers then go by the name, not the number, to decide whether there is
        // a palette to show.
        palette = p.palette ? p.palette : q32preset::PaletteOfKeys(p.keys);
        paletteName = q32preset::PaletteName(palette);
        patternName = q32preset::PatternName(p.fields.backImage);
        // A noiseType outside the name table is shown as turbulence; the range test also keeps the
        // index in bounds.
        noise = p.fields.noiseType >= 0 && p.fields.noiseType < q32preset::kNoiseCount
                    ? q32::kNoiseNames[p.fields.noiseType]
                    : q32::kNoiseNames[Q32_NOISE_TURBULENCE];
        // Both are 0 for a record that does not tile when no size is given, and the period writers
        // test for that.
        w = setup.sizeGiven ? setup.width : sw;
        h = setup.sizeGiven ? setup.height : sh;
        seamless = q32preset::ChooseSeamless(p.fields, setup.sizeGiven ? setup.width : 0,
                                             setup.sizeGiven ? setup.height : 0, mode);
        flat = q32preset::FlatnessOf(p.fields);
    }
};

// Writes a middle part of the object WriteJson has opened: the output begins with a comma, so it
// must follow another member and come before the closing brace.
void WriteJsonPeriod(std::ostream &out, const Facts &f) {
    const q32preset::Seamless &s = f.seamless;
    out << ",\n  \"period\": ";
    // A period needs both a tile and an image to measure against it. A 600x512 image over a
    // 256x256 tile gives across 2.34 and down 2.
    if (f.tiling.width > 0 && f.w > 0)
        out << "{\"maxRandom\": " << f.p.fields.maxRandom
            << ", \"across\": " << Copies(f.w, f.tiling.width)
            << ", \"down\": " << Copies(f.h, f.tiling.height) << "}";
    else
        out << "null";
    out << ",\n  \"seamless\": ";
    // The object has one of two shapes, the chosen image or just the member why, so a reader can
    // tell success from failure by the keys.
    if (s.ok)
        out << "{\"width\": " << s.width << ", \"height\": " << s.height
            << ", \"maxRandom\": " << s.maxRandom << ", \"tile\": {\"width\": " << s.tileWidth
            << ", \"height\": " << s.tileHeight << "}, \"across\": " << s.across
            << ", \"down\": " << s.down << ", \"unique\": " << (s.unique ? "true" : "false")
            << ", \"note\": " << (s.note.empty() ? "null" : Json(s.note)) << "}";
    else
        out << "{\"why\": " << Json(s.message) << "}";
    out << ",\n  \"flat\": ";
    if (f.flat.kind == q32preset::Flat::kNone)
        out << "null";
    else
        out << "{\"kind\": \"" << FlatKind(f.flat.kind) << "\", \"reason\": " << Json(f.flat.reason)
            << ", \"option\": " << Json(f.flat.option) << "}";
}

// Tells the same as WriteJsonPeriod under the same conditions. Labels are padded to ten columns,
// and a line without a label starts with ten spaces to stay aligned.
void WriteTextPeriod(std::ostream &out, const Facts &f) {
    const q32preset::Seamless &s = f.seamless;
    out << "period    ";
    if (f.tiling.width > 0 && f.w > 0)
        out << "maxRandom " << f.p.fields.maxRandom << ": the tile repeats; " << f.w << "x" << f.h
            << " holds " << Copies(f.w, f.tiling.width) << " x " << Copies(f.h, f.tiling.height)
            << " copies\n";
    else
        out << "none: every pixel is computed\n";
    out << "seamless  ";
    if (!s.ok)
        out << "no: " << s.message << "\n";
    else if (s.unique)
        out << s.width << "x" << s.height << " with maxRandom " << s.maxRandom
            << ": one tile is the whole image (1 copy)\n";
    else
        out << s.width << "x" << s.height << " with maxRandom " << s.maxRandom << ": " << s.across
            << " x " << s.down << " copies of the " << s.tileWidth << "x" << s.tileHeight
            << " tile\n";
    if (!s.note.empty())
        out << "          " << s.note << "\n";
    // Stripes get the bare label, so for them the reason has to read as a full warning by itself.
    // kNone prints nothing.
    if (f.flat.kind == q32preset::Flat::kOneColour)
        out << "warning   the texture is one colour: ";
    else if (f.flat.kind == q32preset::Flat::kNoNoise)
        out << "warning   no noise: ";
    else if (f.flat.kind == q32preset::Flat::kStripes)
        out << "warning   ";
    if (f.flat.kind != q32preset::Flat::kNone)
        out << f.flat.reason << " (" << f.flat.option << " changes it)\n";
}

// Builds the object by hand, with the comma written in front of a member rather than behind it,
// which lets optional members drop out. Names and messages go through Json; numbers are written
// bare.
void WriteJson(std::ostream &out, const Facts &f) {
    const q32preset::Preset &p = f.p;
    const q32preset::Tiling &tiling = f.tiling;
    out << "{\n  \"fields\": {";
    const q32::ParamInfo *const *params = q32preset::ParamsInRecordOrder();
    // field is a pointer to member, so the loop reads the record through the parameter table, and
    // a parameter added there and counted in kParamCount appears here without a change.
    for (size_t i = 0; i < q32::kParamCount; ++i)
        out << (i ? ", " : "") << Json(params[i]->name) << ": " << p.fields.*(params[i]->field);
    // Pattern 0 becomes null even when PatternName has a name for it, while the text form prints
    // that name.
    out << "},\n  \"seed\": " << p.seed << ",\n  \"noise\": " << Json(f.noise)
        << ",\n  \"pattern\": "
        << (f.patternName && p.fields.backImage ? Json(f.patternName) : "null")
        << ",\n  \"tile\": ";
    // Having a tile and tiling seamlessly are separate facts: the first is read from the width,
    // the second from the tiles flag.
    if (tiling.width > 0)
        out << "{\"width\": " << tiling.width << ", \"height\": " << tiling.height << "}";
    else
        out << "null";
    out << ",\n  \"tiles\": " << (tiling.tiles ? "true" : "false")
        << ",\n  \"why\": " << (tiling.tiles ? "null" : Json(tiling.why))
        << ",\n  \"seamlessSize\": ";
    if (tiling.tiles)
        out << "{\"width\": " << f.sw << ", \"height\": " << f.sh << "}";
    else
        out << "null";
    // Without --size this member is left out, not set to null.
    if (f.setup.sizeGiven)
        out << ",\n  \"size\": {\"width\": " << f.setup.width << ", \"height\": " << f.setup.height
            << ", \"seamless\": " << (tiling.tiles && f.sizeProblem.empty() ? "true" : "false")
            << "}";
    WriteJsonPeriod(out, f);
    out << ",\n  \"octaves\": " << Octaves(p.fields)
        << ",\n  \"palette\": " << (f.paletteName ? Json(f.paletteName) : "null")
        << ",\n  \"hue\": " << p.fields.hue << ",\n  \"keys\": [";
    // The int casts make the channels print as numbers; a byte-sized value would go to the stream
    // as a character.
    for (size_t i = 0; i < p.keys.size(); ++i)
        out << (i ? ", " : "") << "{\"level\": " << p.keys[i].level
            << ", \"r\": " << int(p.keys[i].r) << ", \"g\": " << int(p.keys[i].g)
            << ", \"b\": " << int(p.keys[i].b) << "}";
    out << "]\n}\n";
}

void WriteText(std::ostream &out, const Facts &f) {
    const q32preset::Preset &p = f.p;
    const q32preset::Tiling &tiling = f.tiling;
    out << "noise     " << f.noise << ", pattern " << p.fields.backImage << " ("
        << (f.patternName ? f.patternName : "none") << ")\n";
    out << "tile      ";
    if (tiling.width > 0)
        out << tiling.width << "x" << tiling.height << " pixels (maxRandom " << p.fields.maxRandom
            << " x xSize " << p.fields.xSize << " by ySize " << p.fields.ySize << " x maxRandom "
            << p.fields.maxRandom << ")\n";
    else
        out << "none\n";
    if (tiling.tiles)
        out << "tiles     yes: any whole number of tiles; --seamless renders " << f.sw << "x"
            << f.sh << "\n";
    else
        out << "tiles     no: " << tiling.why << "\n";
    // The order of the tests matters: sizeProblem is empty for a record that does not tile too,
    // which would otherwise read as a whole number of tiles.
    if (f.setup.sizeGiven)
        out << "size      " << f.setup.width << "x" << f.setup.height
            << (!tiling.tiles           ? ": does not tile"
                : f.sizeProblem.empty() ? ": a whole number of tiles"
                                        : ": " + f.sizeProblem)
            << "\n";
    WriteTextPeriod(out, f);
    out << "octaves   " << OctaveText(p.fields) << "\n";
    out << "seed      " << p.seed
        << (p.seed ? ": its own noise basis and emboss draws" : ": the record's own texture")
        << "\n";
    out << "colours   ";
    // Keys that match no named palette leave this part out, and the line goes straight on to the
    // hue.
    if (f.paletteName)
        out << "palette " << f.palette << " (" << f.paletteName << "), ";
    out << "hue " << p.fields.hue << (p.fields.hue == 360 ? " (grey ramp)" : "") << ", "
        << p.keys.size() << " keys:\n";
    for (const ColorEntry &k : p.keys)
        out << "          " << q32preset::FormatKey(k) << "\n";
}

} // namespace

int InfoCommand(const Args &args) {
    std::vector<OptionDef> defs = {
        {"json", false}, {"seamless", false, 0, true}, {"help", false, 'h'}};
    AddRecordOptions(defs);
    const std::vector<ParsedArg> parsed = ParseArgs(args, defs, "info");
    for (const ParsedArg &a : parsed)
        if (a.name.empty())
            UsageError("unexpected argument '" + q32preset::Echo(a.value) +
                       "' (see q32tex info --help)");
    const RecordSetup setup = ReadRecordOptions(parsed);
    CheckSeed(setup);
    const bool json = HasFlag(parsed, "json");
    q32preset::SeamlessMode mode = q32preset::SeamlessMode::kUnique;
    // A bare --seamless has an empty value and is skipped, which leaves kUnique as the default.
    // Given after --seamless=repeat, it does not undo the repeat.
    for (const ParsedArg &a : parsed)
        if (a.name == "seamless" && !a.value.empty()) {
            if (a.value != "unique" && a.value != "repeat")
                UsageError("--seamless: '" + q32preset::Echo(a.value) +
                           "' is not unique or repeat");
            mode = a.value == "repeat" ? q32preset::SeamlessMode::kRepeat
                                       : q32preset::SeamlessMode::kUnique;
        }
    const Facts facts(setup, mode);
    // The report is built in memory first, so nothing of it reaches standard output before it is
    // complete.
    std::ostringstream out;
    if (json)
        WriteJson(out, facts);
    else
        WriteText(out, facts);
    std::fputs(out.str().c_str(), stdout);
    return kExitOk;
}

} // namespace q32tex
