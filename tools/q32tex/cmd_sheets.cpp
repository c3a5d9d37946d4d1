// palettes and gallery: contact sheets drawn with the built-in font.
#include "canvas.h"
#include "commands.h"
#include "options.h"
#include "outputs.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>

#ifndef Q32TEX_PRESET_DIR
#define Q32TEX_PRESET_DIR "presets"
#endif

namespace q32tex {

namespace {

constexpr Rgb kBackground{24, 24, 28};
constexpr Rgb kText{230, 230, 230};
constexpr Rgb kDim{150, 150, 160};
constexpr Rgb kFrame{70, 70, 80};

void writeSheet(const Canvas &canvas, const std::string &output) {
    Outputs outputs;
    std::string err;
    if (!outputs.addPng(output, canvas.pixmap(), err, &g_cancel)) {
        checkCancel();
        failure(err);
    }
    checkCancel();
    if (!outputs.commit(err))
        failure(err);
}

} // namespace

// ---- palettes ---------------------------------------------------------------

const char *const kPalettesHelp =
    "usage: q32tex palettes [--hue H] -o OUT.png\n"
    "\n"
    "Draws one labelled strip (number and name) per predefined palette, each the\n"
    "palette's 256-entry colour table from q32GetPredefined256ColorTable.\n"
    "\n"
    "  --hue H              hue shift 0..360, default 0 (360: the grey ramp)\n"
    "  -o, --output FILE    the sheet, RGB PNG\n";

namespace {

std::string paletteLabel(int n) {
    const char *name = q32preset::PaletteName(n);
    std::string label = (n < 10 ? " " : "") + std::to_string(n);
    if (name && *name)
        label += std::string("  ") + name;
    return label;
}

} // namespace

int palettesCommand(const Args &args) {
    if (wantsHelp(args)) {
        std::fputs(kPalettesHelp, stdout);
        return kExitOk;
    }
    const std::vector<OptionDef> defs = {
        {"hue", true}, {"output", true, 'o'}, {"help", false, 'h'}};
    std::string output;
    int32_t hue = 0;
    for (const ParsedArg &a : parseArgs(args, defs, "palettes")) {
        if (a.name.empty())
            usageError("unexpected argument '" + a.value + "' (see q32tex palettes --help)");
        if (a.name == "hue")
            hue = parseRanged(a.value, 0, 360, false, "--hue");
        else if (a.name == "output")
            output = a.value;
    }
    if (output.empty())
        usageError("no output: give -o FILE");

    const int columns = 2, rows = (q32preset::kPaletteCount + columns - 1) / columns;
    const int labelWidth = 250, stripWidth = 512, stripHeight = 20, rowHeight = 28;
    const int margin = 20, titleHeight = 44, gap = 40;
    const int columnWidth = labelWidth + stripWidth;
    Canvas sheet(margin * 2 + columns * columnWidth + (columns - 1) * gap,
                 margin + titleHeight + rows * rowHeight + margin, kBackground);
    sheet.text(margin, margin, "q32txtur: the 53 predefined palettes", kText, 2);
    sheet.text(margin, margin + 20,
               hue == 360 ? std::string("hue 360: the grey ramp")
                          : "hue shift " + std::to_string(hue) + ", entries 0..255 left to right",
               kDim);
    std::vector<uint8_t> strip(size_t(stripWidth) * stripHeight * 3);
    for (int n = 1; n <= q32preset::kPaletteCount; ++n) {
        checkCancel();
        uint8_t table[768] = {};
        if (!paletteTable(n, hue, table))
            failure("the library has no palette " + std::to_string(n));
        const int col = (n - 1) / rows, row = (n - 1) % rows;
        const int x = margin + col * (columnWidth + gap);
        const int y = margin + titleHeight + row * rowHeight;
        sheet.text(x, y + (stripHeight - kGlyphHeight * 2) / 2, paletteLabel(n), kText, 2);
        for (int yy = 0; yy < stripHeight; ++yy)
            for (int xx = 0; xx < stripWidth; ++xx) {
                const int entry = xx * 256 / stripWidth;
                std::copy(table + entry * 3, table + entry * 3 + 3,
                          &strip[(size_t(yy) * stripWidth + xx) * 3]);
            }
        sheet.blit(x + labelWidth, y, stripWidth, stripHeight, strip.data());
        sheet.frame(x + labelWidth - 1, y - 1, stripWidth + 2, stripHeight + 2, kFrame);
    }
    writeSheet(sheet, output);
    return kExitOk;
}

// ---- gallery ----------------------------------------------------------------

const char *const kGalleryHelp =
    "usage: q32tex gallery [--presets DIR] -o OUT.png\n"
    "\n"
    "Draws a contact sheet: the four noise types over a selection of the sixteen\n"
    "background patterns, then every preset file (*.preset) of a directory,\n"
    "labelled with its file name.\n"
    "\n"
    "  --presets DIR        directory of preset files, default " Q32TEX_PRESET_DIR "\n"
    "  -o, --output FILE    the sheet, RGB PNG\n";

namespace {

struct PatternColumn {
    int32_t kind;
    const char *label;
};

// A selection that shows every family of patterns once.
const PatternColumn kGalleryPatterns[] = {
    {0, "none"},     {1, "1 wave"},        {3, "3 stripes"},  {4, "4 bricks"},
    {5, "5 radial"}, {8, "8 diamonds"},    {9, "9 grid"},     {13, "13 bands"},
    {14, "14 blocks"}, {16, "16 bricks"},
};

// Base record of each noise type in the grid, over the defaults of a new
// record: a tile of 128 pixels (cell size times period), so that every
// pattern shows one whole tile, and a palette of its own per row.
const char *const kNoiseRows[4][2] = {
    {"gradient", "noise=gradient xSize=8 ySize=8 maxRandom=16 palette=5 hue=0"},
    {"diff", "noise=diff amplitude=40 xSize=16 ySize=16 maxRandom=8 palette=9 hue=0"},
    {"turbulence", "noise=turbulence amplitude=100 shift=35 hiFreq=3 xSize=16 ySize=16 "
                   "maxRandom=8 palette=15 hue=0"},
    {"emboss", "noise=emboss amplitude=100 xSize=4 ySize=4 maxRandom=32 palette=10 hue=0"},
};

void applySettings(q32preset::Preset &preset, const std::string &settings) {
    size_t start = 0;
    while (start < settings.size()) {
        size_t end = settings.find(' ', start);
        if (end == std::string::npos)
            end = settings.size();
        const std::string item = settings.substr(start, end - start);
        const size_t eq = item.find('=');
        if (eq == std::string::npos)
            failure("bad gallery setting '" + item + "'");
        const std::string name = item.substr(0, eq), value = item.substr(eq + 1);
        if (name == "palette") {
            preset.palette = parsePalette(value, false, item);
            preset.keys = keysOfPalette(preset.palette, item);
        } else if (!setParam(preset.fields, name, value, true, item))
            failure("bad gallery setting '" + item + "'");
        start = end + 1;
    }
}

std::vector<std::string> presetFiles(const std::string &dir) {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d)
        failure("cannot open the preset directory '" + dir + "'");
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > 7 && name.compare(name.size() - 7, 7, ".preset") == 0)
            names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

void drawCell(Canvas &sheet, int x, int y, int size, const TextureData *record) {
    checkCancel();
    Progress progress;
    progress.cancel = &g_cancel;
    const RenderResult r = render(record, size, size, nullptr, false, &progress);
    checkCancel();
    if (r.ok)
        sheet.blit(x, y, size, size, r.colour.pixels.data());
    else
        sheet.text(x + 4, y + size / 2 - 4, "error " + std::to_string(r.errorCode), kDim);
    sheet.frame(x - 1, y - 1, size + 2, size + 2, kFrame);
}

} // namespace

int galleryCommand(const Args &args) {
    if (wantsHelp(args)) {
        std::fputs(kGalleryHelp, stdout);
        return kExitOk;
    }
    const std::vector<OptionDef> defs = {
        {"presets", true}, {"output", true, 'o'}, {"help", false, 'h'}};
    std::string output, dir = Q32TEX_PRESET_DIR;
    for (const ParsedArg &a : parseArgs(args, defs, "gallery")) {
        if (a.name.empty())
            usageError("unexpected argument '" + a.value + "' (see q32tex gallery --help)");
        if (a.name == "presets")
            dir = a.value;
        else if (a.name == "output")
            output = a.value;
    }
    if (output.empty())
        usageError("no output: give -o FILE");
    const std::vector<std::string> presets = presetFiles(dir);

    const int cell = 128, gapX = 12, labelH = 16, gapY = 10, margin = 20, rowLabel = 136;
    const int columns = int(sizeof kGalleryPatterns / sizeof kGalleryPatterns[0]);
    const int pitchX = cell + gapX, pitchY = cell + labelH + gapY;
    const int presetColumns = columns;
    const int presetRows = (int(presets.size()) + presetColumns - 1) / presetColumns;
    const int gridTop = margin + 44 + labelH;
    const int presetTop = gridTop + 4 * pitchY + 40;
    Canvas sheet(margin * 2 + rowLabel + columns * pitchX - gapX,
                 presetTop + 24 + presetRows * pitchY + margin - gapY, kBackground);

    sheet.text(margin, margin, "q32txtur: noise types and background patterns", kText, 2);
    sheet.text(margin, margin + 20, "rows: noise type; columns: background pattern", kDim);
    for (int c = 0; c < columns; ++c)
        sheet.text(margin + rowLabel + c * pitchX, gridTop - labelH, kGalleryPatterns[c].label,
                   kDim);
    for (int n = 0; n < 4; ++n) {
        const int y = gridTop + n * pitchY;
        sheet.text(margin, y + cell / 2 - 7, kNoiseRows[n][0], kText, 2);
        for (int c = 0; c < columns; ++c) {
            q32preset::Preset preset = q32preset::DefaultPreset();
            applySettings(preset, kNoiseRows[n][1]);
            preset.fields.backImage = kGalleryPatterns[c].kind;
            Record record;
            if (!record.valid())
                failure("the library could not make a texture record");
            applyPreset(preset, record);
            drawCell(sheet, margin + rowLabel + c * pitchX, y, cell, record.get());
        }
    }

    sheet.text(margin, presetTop, "presets (" + dir + ")", kText, 2);
    for (size_t i = 0; i < presets.size(); ++i) {
        q32preset::Preset preset = q32preset::DefaultPreset();
        loadPreset(dir + "/" + presets[i], preset, true);
        Record record;
        if (!record.valid())
            failure("the library could not make a texture record");
        applyPreset(preset, record);
        const int col = int(i) % presetColumns, row = int(i) / presetColumns;
        const int x = margin + rowLabel + col * pitchX, y = presetTop + 24 + row * pitchY;
        drawCell(sheet, x, y, cell, record.get());
        sheet.text(x, y + cell + 4, presets[i].substr(0, presets[i].size() - 7), kDim);
    }
    writeSheet(sheet, output);
    return kExitOk;
}

} // namespace q32tex
