// render and recolour.
#include "commands.h"
#include "options.h"
#include "outputs.h"

#include "q32params.h"

#include <cstdio>
#include <unistd.h>

namespace q32tex {

namespace {

constexpr int kDefaultSize = 256;

std::string padRight(std::string s, size_t width) {
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

bool hasFlag(const std::vector<ParsedArg> &parsed, const char *name) {
    for (const ParsedArg &a : parsed)
        if (a.name == name)
            return true;
    return false;
}

// Message for a render that the library did not complete.
[[noreturn]] void renderFailed(const RenderResult &r, int width, int height) {
    if (r.errorCode == Q32_ERR_CANCELLED || g_cancel)
        throw ToolError(kExitCancelled, "cancelled (error " + std::to_string(r.errorCode) +
                                            "); no file written");
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (r.errorCode == Q32_ERR_NO_MEMORY)
        failure("the library could not allocate a " + size + " texture (error 1001)");
    if (r.errorCode != 0)
        failure("the library failed with error " + std::to_string(r.errorCode));
    failure("the library rendered nothing (a record without colour keys renders nothing)");
}

} // namespace

std::string renderHelp() {
    std::string h =
        "usage: q32tex render [OPTIONS] -o OUT.png\n"
        "\n"
        "Renders one texture through q32GenerateTexture.  The record starts with\n"
        "the defaults of a new record (default palette), then takes --preset, then\n"
        "the options in the order given.\n"
        "\n"
        "texture fields (dialog range; values outside it need --force):\n";
    const q32::ParamInfo *const *params = q32preset::ParamsInRecordOrder();
    for (size_t i = 0; i < q32::kParamCount; ++i) {
        const q32::ParamInfo &p = *params[i];
        std::string opt = std::string("  --") + p.option;
        std::string range;
        if (p.field == &TextureData::noiseType) {
            opt += " TYPE";
            range = "gradient|diff|turbulence|emboss|0..3, default " +
                    std::string(q32::kNoiseNames[p.defaultValue]);
        } else {
            opt += " N";
            range = std::to_string(p.min) + ".." + std::to_string(p.max) + ", default " +
                    std::to_string(p.defaultValue);
        }
        h += padRight(opt, 25) + padRight(range, 51) + p.name + "\n";
    }
    h += "\n"
         "colours (default: the default palette):\n"
         "  --palette N|NAME       keys of predefined palette 1..53, by number or name\n"
         "                         (see q32tex palettes)\n"
         "  --keys L:R,G,B/...     explicit colour keys, e.g. 0:255,0,0/255:0,0,255\n"
         "\n"
         "image:\n"
         "  --size WxH             image size, default 256x256\n"
         "  --mask FILE            8-bit grey PNG; gives the size; outside the first tile\n"
         "                         the pixels where the mask is 0 stay black\n"
         "\n"
         "outputs (at least one; all are written, or none):\n"
         "  -o, --output FILE      the texture, RGB PNG\n"
         "  --index FILE           the grey level of every pixel, 8-bit grey PNG\n"
         "  --table FILE           the colour table used: 768 bytes, R G B of 0..255\n"
         "  --save-preset FILE     the record as a preset file (renders nothing unless\n"
         "                         an image output is given too)\n"
         "\n"
         "other:\n"
         "  --preset FILE          start from a preset file\n"
         "  --force                pass values outside the dialog ranges to the library\n"
         "  --progress             progress bar on stderr from the start, also when stderr\n"
         "                         is not a terminal (on a terminal it shows by itself\n"
         "                         when a render takes long)\n"
         "\n"
         "Ctrl-C cancels a render (exit 130) and leaves no file.\n";
    return h;
}

int renderCommand(const Args &args) {
    if (wantsHelp(args)) {
        std::fputs(renderHelp().c_str(), stdout);
        return kExitOk;
    }
    std::vector<OptionDef> defs = {
        {"palette", true},     {"keys", true},        {"size", true},
        {"mask", true},        {"output", true, 'o'}, {"index", true},
        {"table", true},       {"preset", true},      {"save-preset", true},
        {"force", false},      {"progress", false},   {"help", false, 'h'},
        {"test-sigint-at", true}, // test hook: raise SIGINT at the n-th progress report
    };
    for (const q32::ParamInfo &p : q32::kParams)
        defs.push_back({p.option, true});
    const std::vector<ParsedArg> parsed = parseArgs(args, defs, "render");
    const bool force = hasFlag(parsed, "force");

    q32preset::Preset preset = q32preset::DefaultPreset();
    std::string output, indexPath, tablePath, savePath, maskPath, presetPath;
    int width = kDefaultSize, height = kDefaultSize;
    bool sizeGiven = false, paletteGiven = false, keysGiven = false;
    Progress progress;
    progress.barIfSlow = isatty(STDERR_FILENO) != 0;
    progress.cancel = &g_cancel;

    for (const ParsedArg &a : parsed)
        if (a.name == "preset") {
            if (!presetPath.empty())
                usageError("--preset given twice");
            presetPath = a.value;
        }
    if (!presetPath.empty())
        loadPreset(presetPath, preset, force);

    for (const ParsedArg &a : parsed) {
        const std::string what = "--" + a.name;
        if (a.name.empty())
            usageError("unexpected argument '" + a.value + "' (see q32tex render --help)");
        else if (a.name == "palette") {
            preset.palette = parsePalette(a.value, force, what);
            preset.keys = keysOfPalette(preset.palette, what);
            paletteGiven = true;
        } else if (a.name == "keys") {
            preset.keys = parseKeys(a.value, force, what);
            preset.palette = 0;
            keysGiven = true;
        } else if (a.name == "size") {
            parseSize(a.value, width, height);
            sizeGiven = true;
        } else if (a.name == "mask")
            maskPath = a.value;
        else if (a.name == "output")
            output = a.value;
        else if (a.name == "index")
            indexPath = a.value;
        else if (a.name == "table")
            tablePath = a.value;
        else if (a.name == "save-preset")
            savePath = a.value;
        else if (a.name == "progress")
            progress.bar = true;
        else if (a.name == "test-sigint-at")
            progress.raiseAt = parseRanged(a.value, 1, INT32_MAX, false, what);
        else if (a.name != "preset" && a.name != "force" &&
                 !setParam(preset.fields, a.name, a.value, force, what))
            usageError("unknown option '" + what + "'");
    }
    if (paletteGiven && keysGiven)
        usageError("--palette and --keys both give the colour keys; use one");
    if (output.empty() && indexPath.empty() && tablePath.empty() && savePath.empty())
        usageError("no output: give -o FILE (or --index, --table, --save-preset)");
    Record record;
    if (!record.valid())
        failure("the library could not make a texture record");
    applyPreset(preset, record);

    Pixmap mask;
    if (!maskPath.empty()) {
        std::string err;
        if (!readPng(maskPath, mask, err))
            failure(err);
        if (mask.channels != 1)
            usageError("--mask: '" + maskPath + "' is not a grey PNG");
        if (sizeGiven && (mask.width != width || mask.height != height))
            usageError("--size " + std::to_string(width) + "x" + std::to_string(height) +
                       " differs from the mask's " + std::to_string(mask.width) + "x" +
                       std::to_string(mask.height) + "; the mask gives the size");
        width = mask.width;
        height = mask.height;
    }
    checkCancel();

    Outputs outputs;
    std::string err;
    if (!output.empty() || !indexPath.empty() || !tablePath.empty()) {
        const RenderResult r = render(record.get(), width, height,
                                      maskPath.empty() ? nullptr : &mask, !indexPath.empty(),
                                      &progress);
        if (!r.ok)
            renderFailed(r, width, height);
        checkCancel();
        if ((!output.empty() && !outputs.addPng(output, r.colour, err, &g_cancel)) ||
            (!indexPath.empty() && !outputs.addPng(indexPath, r.index, err, &g_cancel)) ||
            (!tablePath.empty() && !outputs.addBytes(tablePath, r.table, 768, err))) {
            checkCancel();
            failure(err);
        }
    }
    if (!savePath.empty() && !outputs.addText(savePath, q32preset::PresetText(preset), err))
        failure(err);
    checkCancel();
    if (!outputs.commit(err))
        failure(err);
    return kExitOk;
}

const char *const kRecolourHelp =
    "usage: q32tex recolour INDEX.png (--palette N [--hue H] | --table FILE) -o OUT.png\n"
    "\n"
    "Recolours an index image (8-bit grey PNG, as 'render --index' writes it)\n"
    "through q32ReGenerateTexture, without rendering again.\n"
    "\n"
    "  --palette N|NAME     predefined palette 1..53, by number or name (mode 2)\n"
    "  --hue H              hue shift of the palette 0..360, default 0; 360 is the\n"
    "                       grey ramp\n"
    "  --table FILE         a colour table of 768 bytes, R G B of entries 0..255, as\n"
    "                       'render --table' writes it (mode 1)\n"
    "  -o, --output FILE    the recoloured image, RGB PNG\n"
    "  --force              pass a palette or hue outside the ranges to the library\n"
    "                       (hue is then taken modulo 65536; an unknown palette\n"
    "                       recolours black)\n";

int recolourCommand(const Args &args) {
    if (wantsHelp(args)) {
        std::fputs(kRecolourHelp, stdout);
        return kExitOk;
    }
    const std::vector<OptionDef> defs = {{"palette", true}, {"hue", true},
                                           {"table", true},   {"output", true, 'o'},
                                           {"force", false},  {"help", false, 'h'}};
    const std::vector<ParsedArg> parsed = parseArgs(args, defs, "recolour");
    const bool force = hasFlag(parsed, "force");
    std::string indexPath, output, tablePath;
    int32_t palette = 0, hue = 0;
    bool paletteGiven = false, hueGiven = false;
    for (const ParsedArg &a : parsed) {
        const std::string what = "--" + a.name;
        if (a.name.empty()) {
            if (!indexPath.empty())
                usageError("unexpected argument '" + a.value + "': give one index image");
            indexPath = a.value;
        } else if (a.name == "palette") {
            palette = parsePalette(a.value, force, what);
            paletteGiven = true;
        } else if (a.name == "hue") {
            hue = parseRanged(a.value, 0, 360, force, what);
            hueGiven = true;
        } else if (a.name == "table")
            tablePath = a.value;
        else if (a.name == "output")
            output = a.value;
    }
    if (indexPath.empty())
        usageError("no index image given (see q32tex recolour --help)");
    if (output.empty())
        usageError("no output: give -o FILE");
    if (paletteGiven == !tablePath.empty())
        usageError("give either --palette or --table");
    if (hueGiven && !paletteGiven)
        usageError("--hue goes with --palette; a colour table is used as it is");

    std::string err, table;
    if (!tablePath.empty()) {
        if (!readFileBytes(tablePath, table, err, 4096))
            failure(err);
        if (table.size() != 768)
            usageError("--table: '" + tablePath + "' holds " + std::to_string(table.size()) +
                       " bytes; a colour table is 768");
    }
    Pixmap index, out;
    if (!readPng(indexPath, index, err))
        failure(err);
    if (index.channels != 1)
        usageError("'" + indexPath + "' is not a grey PNG; an index image is 8-bit grey");
    checkCancel();
    if (!recolour(index, palette, hue,
                  table.empty() ? nullptr : reinterpret_cast<const uint8_t *>(table.data()), out,
                  err))
        failure(err);
    Outputs outputs;
    if (!outputs.addPng(output, out, err, &g_cancel)) {
        checkCancel();
        failure(err);
    }
    checkCancel();
    if (!outputs.commit(err))
        failure(err);
    return kExitOk;
}

} // namespace q32tex
