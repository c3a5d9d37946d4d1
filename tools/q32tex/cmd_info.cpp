// info: what a record renders, in text or JSON: its tile, whether it tiles
// (and why not), the octaves summed and the colour keys.
#include "commands.h"
#include "record_options.h"
#include "tiling.h"

#include "q32params.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace q32tex {

const char *const kInfoHelp =
    "usage: q32tex info [RECORD OPTIONS] [--size WxH] [--json]\n"
    "\n"
    "Tells what the record of the same options as 'q32tex render' renders: the\n"
    "tile (maxRandom x xSize by ySize x maxRandom pixels, computed once and\n"
    "copied), whether the texture tiles seamlessly (and why not), the size\n"
    "'render --seamless' picks, whether --size is a whole number of tiles, the\n"
    "octaves summed, the seed and the colour keys.\n"
    "\n"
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
    return std::max(0, std::min(f.hiFreq, 1024));
}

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

std::string Json(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 32) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else
            out += c;
    }
    return out + "\"";
}

// What info tells of a record.
struct Facts {
    const RecordSetup &setup;
    const q32preset::Preset &p;
    TextureData fields{}; // as rendered
    Tiling tiling;
    int32_t sw = 0, sh = 0; // the seamless size
    std::string sizeProblem;
    int32_t palette = 0;
    const char *paletteName = nullptr, *patternName = nullptr;
    std::string noise;

    explicit Facts(const RecordSetup &s) : setup(s), p(s.preset) {
        std::string message;
        if (!q32preset::RenderFields(p, fields, message))
            UsageError(message);
        tiling = TilingOf(p.fields);
        if (tiling.tiles)
            SeamlessSize(tiling, sw, sh);
        sizeProblem = tiling.tiles && setup.sizeGiven
                          ? SeamlessSizeProblem(tiling, setup.width, setup.height)
                          : "";
        palette = p.palette ? p.palette : q32preset::PaletteOfKeys(p.keys);
        paletteName = q32preset::PaletteName(palette);
        patternName = q32preset::PatternName(p.fields.backImage);
        noise = p.fields.noiseType >= 0 && p.fields.noiseType < q32preset::kNoiseCount
                    ? q32::kNoiseNames[p.fields.noiseType]
                    : q32::kNoiseNames[Q32_NOISE_TURBULENCE];
    }
};

void WriteJson(std::ostream &out, const Facts &f) {
    const q32preset::Preset &p = f.p;
    const Tiling &tiling = f.tiling;
    out << "{\n  \"fields\": {";
    const q32::ParamInfo *const *params = q32preset::ParamsInRecordOrder();
    for (size_t i = 0; i < q32::kParamCount; ++i)
        out << (i ? ", " : "") << Json(params[i]->name) << ": " << p.fields.*(params[i]->field);
    out << "},\n  \"seed\": " << p.seed << ",\n  \"xyzCoorRendered\": " << f.fields.xyzCoor
        << ",\n  \"noise\": " << Json(f.noise) << ",\n  \"pattern\": "
        << (f.patternName && p.fields.backImage ? Json(f.patternName) : "null")
        << ",\n  \"tile\": ";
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
    if (f.setup.sizeGiven)
        out << ",\n  \"size\": {\"width\": " << f.setup.width << ", \"height\": " << f.setup.height
            << ", \"seamless\": " << (tiling.tiles && f.sizeProblem.empty() ? "true" : "false")
            << "}";
    out << ",\n  \"octaves\": " << Octaves(p.fields)
        << ",\n  \"palette\": " << (f.paletteName ? Json(f.paletteName) : "null")
        << ",\n  \"hue\": " << p.fields.hue << ",\n  \"keys\": [";
    for (size_t i = 0; i < p.keys.size(); ++i)
        out << (i ? ", " : "") << "{\"level\": " << p.keys[i].level
            << ", \"r\": " << int(p.keys[i].r) << ", \"g\": " << int(p.keys[i].g)
            << ", \"b\": " << int(p.keys[i].b) << "}";
    out << "]\n}\n";
}

void WriteText(std::ostream &out, const Facts &f) {
    const q32preset::Preset &p = f.p;
    const Tiling &tiling = f.tiling;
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
    if (f.setup.sizeGiven)
        out << "size      " << f.setup.width << "x" << f.setup.height
            << (!tiling.tiles           ? ": does not tile"
                : f.sizeProblem.empty() ? ": a whole number of tiles"
                                        : ": " + f.sizeProblem)
            << "\n";
    out << "octaves   " << OctaveText(p.fields) << "\n";
    out << "seed      " << p.seed << " (xyzCoor " << p.fields.xyzCoor << " renders as "
        << f.fields.xyzCoor << ")\n";
    out << "colours   ";
    if (f.paletteName)
        out << "palette " << f.palette << " (" << f.paletteName << "), ";
    out << "hue " << p.fields.hue << (p.fields.hue == 360 ? " (grey ramp)" : "") << ", "
        << p.keys.size() << " keys:\n";
    for (const ColorEntry &k : p.keys)
        out << "          " << q32preset::FormatKey(k) << "\n";
}

} // namespace

int InfoCommand(const Args &args) {
    std::vector<OptionDef> defs = {{"json", false}, {"help", false, 'h'}};
    AddRecordOptions(defs);
    const std::vector<ParsedArg> parsed = ParseArgs(args, defs, "info");
    for (const ParsedArg &a : parsed)
        if (a.name.empty())
            UsageError("unexpected argument '" + q32preset::Echo(a.value) +
                       "' (see q32tex info --help)");
    const RecordSetup setup = ReadRecordOptions(parsed);
    CheckSeed(setup);
    const bool json = HasFlag(parsed, "json");
    const Facts facts(setup);
    std::ostringstream out;
    if (json)
        WriteJson(out, facts);
    else
        WriteText(out, facts);
    std::fputs(out.str().c_str(), stdout);
    return kExitOk;
}

} // namespace q32tex
