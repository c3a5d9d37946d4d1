// palettes and gallery: contact sheets drawn with the built-in font.
#include "canvas.h"
#include "cmd_common.h"
#include "commands.h"
#include "outputs.h"
#include "q32texture.h"
#include "quoted.h"
#include "record_options.h"
#include "signals.h"
#include "threads.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>

namespace q32tex {

using q32preset::PatternTiles;
using q32preset::TilingOf;

namespace {

constexpr Rgb kBackground{24, 24, 28};
constexpr Rgb kText{230, 230, 230};
constexpr Rgb kDim{150, 150, 160};
constexpr Rgb kFrame{70, 70, 80};

constexpr Rgb kGood{120, 200, 120};
constexpr Rgb kBad{220, 130, 110};

// An output name of a format q32tex writes, before anything is drawn.
void CheckFormat(const std::string &output) {
    // The format found is dropped, as WriteSheet works it out again from the name. The call is
    // made for its error, so that a bad extension is refused before the sheet is drawn.
    ImageFormat format;
    std::string err;
    if (!FormatOfPath(output, format, err))
        UsageError(err);
}

// The sheet in the format of the output's name.
void WriteSheet(const Canvas &canvas, const std::string &output) {
    // The outputs object lives only for this call, so declaring, writing and finishing the sheet
    // all happen here, once the canvas is complete.
    Outputs outputs(&g_signal);
    ImageOutput out;
    DeclareImage(outputs, out, output);
    WriteTheOutput(outputs, out, canvas.Image().View(), PngWriteOptions{});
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
    "  -o, --output FILE    the sheet, RGB PNG (TIFF for .tif, .tiff)\n";

namespace {

// Numbers below 10 get a leading space to take two characters like the rest: 7 starts as " 7", 12
// as "12". A palette with a null or empty name is labelled by its number alone.
std::string PaletteLabel(int n) {
    const char *name = q32preset::PaletteName(n);
    std::string label = (n < 10 ? " " : "") + std::to_string(n);
    if (name && *name)
        label += std::string("  ") + name;
    return label;
}

} // namespace

int PalettesCommand(const Args &args) {
    const std::vector<OptionDef> defs = {
        {"hue", true}, {"output", true, 'o'}, {"help", false, 'h'}};
    std::string output;
    int32_t hue = 0;
    for (const ParsedArg &a : ParseArgs(args, defs, "palettes")) {
        if (a.name.empty())
            UsageError("unexpected argument '" + q32preset::Echo(a.value) +
                       "' (see q32tex palettes --help)");
        if (a.name == "hue")
            hue = ParseRanged(a.value, 0, 360, false, "--hue");
        else if (a.name == "output")
            output = a.value;
    }
    if (output.empty())
        UsageError("no output: give -o FILE");
    CheckFormat(output);

    // Rounded up so that an odd count still gets a row for its last palette: 53 palettes in 2
    // columns make (53 + 1) / 2 = 27 rows.
    const int columns = 2, rows = (q32preset::kPaletteCount + columns - 1) / columns;
    const int labelWidth = 250, stripWidth = 512, stripHeight = 20, rowHeight = 28;
    const int margin = 20, titleHeight = 44, gap = 40;
    const int columnWidth = labelWidth + stripWidth;
    // Each column is 250 + 512 = 762 wide, so the width is 40 + 2 x 762 + 40 = 1604. With 27 rows
    // the height is 20 + 44 + 27 x 28 + 20 = 840.
    Canvas sheet(margin * 2 + columns * columnWidth + (columns - 1) * gap,
                 margin + titleHeight + rows * rowHeight + margin, kBackground);
    sheet.Text(margin, margin, "q32txtur: the 53 predefined palettes", kText, 2);
    sheet.Text(margin, margin + 20,
               hue == 360 ? std::string("hue 360: the grey ramp")
                          : "hue shift " + std::to_string(hue) + ", entries 0..255 left to right",
               kDim);
    // One buffer serves every palette; the loops below overwrite all of it before each Blit, so
    // nothing is left from the strip before.
    std::vector<uint8_t> strip(size_t(stripWidth) * stripHeight * 3);
    for (int n = 1; n <= q32preset::kPaletteCount; ++n) {
        CheckCancel();
        uint8_t table[768] = {};
        if (!PaletteTable(n, hue, table))
            Failure("the library has no palette " + std::to_string(n));
        // Palettes run down the first column and then the second. With 27 rows, number 27 gives
        // column 0, row 26, and number 28 gives column 1, row 0.
        const int col = (n - 1) / rows, row = (n - 1) % rows;
        const int x = margin + col * (columnWidth + gap);
        const int y = margin + titleHeight + row * rowHeight;
        sheet.Text(x, y + (stripHeight - kGlyphHeight * 2) / 2, PaletteLabel(n), kText, 2);
        for (int yy = 0; yy < stripHeight; ++yy)
            for (int xx = 0; xx < stripWidth; ++xx) {
                // Spreads 256 entries over 512 pixels, two for each: pixels 0 and 1 show entry 0,
                // pixel 511 shows entry 255.
                const int entry = xx * 256 / stripWidth;
                std::copy(table + entry * 3, table + entry * 3 + 3,
                          &strip[(size_t(yy) * stripWidth + xx) * 3]);
            }
        sheet.Blit(x + labelWidth, y, stripWidth, stripHeight, strip.data());
        // The frame lies one pixel outside the strip on each side, so it covers none of the
        // table's colours.
        sheet.Frame(x + labelWidth - 1, y - 1, stripWidth + 2, stripHeight + 2, kFrame);
    }
    WriteSheet(sheet, output);
    return kExitOk;
}

// ---- gallery ----------------------------------------------------------------

const char *const kGalleryHelp =
    "usage: q32tex gallery [--presets DIR] -o OUT.png\n"
    "\n"
    "Draws a contact sheet: the four noise types over the sixteen background\n"
    "patterns, then every preset file (*.preset) of a directory, labelled with\n"
    "its file name and marked 'seamless' when it tiles.  The thumbnails render\n"
    "on several threads.\n"
    "\n"
    "  --presets DIR        directory of preset files, default: the shipped presets\n"
    "  -o, --output FILE    the sheet, RGB PNG (TIFF for .tif, .tiff)\n";

namespace {

// Base record of each noise type in the grid (a row each, in the order of
// q32::kNoiseNames), over the defaults of a new record: a tile of 128 pixels
// (cell size times period), so that every pattern shows one whole tile, and
// a palette of its own per row.
const char *const kNoiseRows[q32preset::kNoiseCount] = {
    "noise=gradient xSize=8 ySize=8 maxRandom=16 palette=5",
    "noise=diff amplitude=40 xSize=16 ySize=16 maxRandom=8 palette=9",
    "noise=turbulence amplitude=100 shift=35 hiFreq=3 xSize=16 ySize=16 maxRandom=8 palette=15",
    "noise=emboss amplitude=100 xSize=4 ySize=4 maxRandom=32 palette=10",
};

// Takes name=value items separated by single spaces. In "noise=diff amplitude=40" the first item
// ends at 10 and the next starts at 11. Two spaces in a row would give an empty item without '=',
// which ends in Failure.
void ApplySettings(q32preset::Preset &preset, const std::string &settings) {
    size_t start = 0;
    while (start < settings.size()) {
        // The last item has no space after it, so its end is the string's size; start then becomes
        // size + 1 and the loop stops.
        size_t end = settings.find(' ', start);
        if (end == std::string::npos)
            end = settings.size();
        const std::string item = settings.substr(start, end - start);
        const size_t eq = item.find('=');
        if (eq == std::string::npos)
            Failure("bad gallery setting '" + item + "'");
        const std::string name = item.substr(0, eq), value = item.substr(eq + 1);
        // A palette is not a plain field that SetParam could set: its number and the colour keys
        // made from it have to change together, and the hue goes back to 0.
        if (name == "palette") {
            preset.palette = ParsePalette(value, false, item);
            preset.keys = KeysOfPalette(preset.palette, item);
            preset.fields.hue = 0;
        } else if (!SetParam(preset.fields, name, value, true, item))
            Failure("bad gallery setting '" + item + "'");
        start = end + 1;
    }
}

std::vector<std::string> PresetFiles(const std::string &dir) {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d)
        Failure("cannot open the preset directory " + Quoted(dir));
    while (dirent *e = readdir(d)) {
        // Copied at once, because readdir may reuse the entry on its next call.
        const std::string name = e->d_name;
        // The length is tested first because size() - 7 would wrap for a shorter name. More than 7
        // also leaves out a file called just ".preset", whose label would be empty.
        if (name.size() > 7 && name.compare(name.size() - 7, 7, ".preset") == 0)
            names.push_back(name);
    }
    closedir(d);
    // readdir gives no fixed order; sorting keeps the cells in the same places from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// One thumbnail: what to render, where its top left corner goes, and what came of it. DrawCells
// fills result and error in its workers, then draws from them.
struct Cell {
    q32preset::Preset preset;
    int x = 0, y = 0;
    RenderResult result;
    std::string error;
};

// The gallery's geometry: cells of kCell pixels under their labels.
constexpr int kCell = 128, kGapX = 12, kLabelH = 26, kGapY = 10, kMargin = 20;
constexpr int kRowLabel = 136;
// One more than the patterns, because column 0 shows backImage 0.
constexpr int kColumns = q32preset::kPatternCount + 1;
// From one cell to the next it is 128 + 12 = 140 pixels across and 128 + 26 + 10 = 164 down.
constexpr int kPitchX = kCell + kGapX, kPitchY = kCell + kLabelH + kGapY;
constexpr int kPresetColumns = std::min(kColumns, 10);
constexpr int kGridTop = kMargin + 48 + kLabelH;
// Leaves room for four grid rows, one for each noise type: 94 + 4 x 164 + 30 = 780. Another row in
// the grid would need this number changed too.
constexpr int kPresetTop = kGridTop + 4 * kPitchY + 30;

// Rows of noise types by columns of patterns, with their labels.
void AddNoiseGrid(Canvas &sheet, std::vector<Cell> &cells) {
    for (int c = 0; c < kColumns; ++c) {
        const int x = kMargin + kRowLabel + c * kPitchX;
        sheet.Text(x, kGridTop - kLabelH, std::to_string(c) + " " + q32preset::PatternName(c),
                   kDim);
        // Judges the pattern alone; emboss is marked at its row instead, since it does not tile
        // over any pattern.
        if (!PatternTiles(c))
            sheet.Text(x, kGridTop - kLabelH + 11, "no tile", kBad);
    }
    for (int n = 0; n < q32preset::kNoiseCount; ++n) {
        const int y = kGridTop + n * kPitchY;
        sheet.Text(kMargin, y + kCell / 2 - 7, q32::kNoiseNames[n], kText, 2);
        if (n == Q32_NOISE_EMBOSS)
            sheet.Text(kMargin, y + kCell / 2 + 14, "no tile", kBad);
        for (int c = 0; c < kColumns; ++c) {
            Cell cell;
            cell.preset = q32preset::DefaultPreset();
            ApplySettings(cell.preset, kNoiseRows[n]);
            // Set after the row's settings, which leave the pattern alone, so a row's cells differ
            // only in their background.
            cell.preset.fields.backImage = c;
            cell.x = kMargin + kRowLabel + c * kPitchX;
            cell.y = y;
            cells.push_back(std::move(cell));
        }
    }
}

// The presets of dir that are regular files, read; the others are named on
// stderr and skipped.
std::vector<std::pair<std::string, q32preset::Preset>> ReadPresets(const std::string &dir) {
    std::vector<std::pair<std::string, q32preset::Preset>> presets;
    for (const std::string &name : PresetFiles(dir)) {
        q32preset::Preset preset = q32preset::DefaultPreset();
        const std::string path = dir + "/" + name;
        if (LoadRegularPreset(path, preset, true))
            presets.emplace_back(name.substr(0, name.size() - 7), std::move(preset));
        else
            std::fprintf(stderr, "q32tex: skipping %s: not a regular file\n", Quoted(path).c_str());
    }
    return presets;
}

// The presets, named, those that tile marked.
void AddPresets(Canvas &sheet, std::vector<Cell> &cells, const std::string &dir,
                const std::vector<std::pair<std::string, q32preset::Preset>> &presets) {
    sheet.Text(kMargin, kPresetTop, "presets (" + dir + ")", kText, 2);
    for (size_t i = 0; i < presets.size(); ++i) {
        Cell cell;
        cell.preset = presets[i].second;
        // Cells fill row by row: with 10 columns, preset 12 lands in column 2, row 1. Their labels
        // go below the picture, unlike the grid's, which stand above it.
        const int col = int(i) % kPresetColumns, row = int(i) / kPresetColumns;
        cell.x = kMargin + kRowLabel + col * kPitchX;
        cell.y = kPresetTop + 28 + row * kPitchY;
        sheet.Text(cell.x, cell.y + kCell + 4, presets[i].first, kDim);
        if (TilingOf(cell.preset.fields).tiles)
            sheet.Text(cell.x, cell.y + kCell + 15, "seamless", kGood);
        cells.push_back(std::move(cell));
    }
}

// Renders every cell (on all processors) and draws it, or why it failed.
void DrawCells(Canvas &sheet, std::vector<Cell> &cells) {
    // Each call works on its own cell, with its own record and progress, so the workers share no
    // data they write and need no lock. The cells must all be in the vector before this starts.
    ParallelFor(cells.size(), 0, [&](size_t i) {
        Cell &cell = cells[i];
        try {
            Record record;
            if (!record.Valid() || !q32preset::ApplyPreset(cell.preset, record.Get(), cell.error)) {
                cell.error = "no record";
                return;
            }
            Progress progress;
            progress.cancel = &g_signal;
            cell.result = Render(record.Get(), kCell, kCell, nullptr, false, &progress);
        } catch (const std::bad_alloc &) {
            cell.error = "out of memory";
        }
    });
    // A signal makes the renders stop early. Checking here ends the command before cancelled cells
    // could be drawn as failed ones.
    CheckCancel();
    // Drawing waits until all renders are done and runs on one thread, because the cells share the
    // canvas.
    for (const Cell &cell : cells) {
        if (cell.result.ok)
            sheet.Blit(cell.x, cell.y, kCell, kCell, cell.result.colourView.pixels);
        else
            sheet.Text(cell.x + 4, cell.y + kCell / 2 - 4,
                       cell.error.empty() ? "error " + std::to_string(cell.result.errorCode)
                                          : cell.error,
                       kDim);
        sheet.Frame(cell.x - 1, cell.y - 1, kCell + 2, kCell + 2, kFrame);
    }
}

} // namespace

int GalleryCommand(const Args &args) {
    const std::vector<OptionDef> defs = {
        {"presets", true}, {"output", true, 'o'}, {"help", false, 'h'}};
    std::string output, dir = PresetDir();
    for (const ParsedArg &a : ParseArgs(args, defs, "gallery")) {
        if (a.name.empty())
            UsageError("unexpected argument '" + q32preset::Echo(a.value) +
                       "' (see q32tex gallery --help)");
        if (a.name == "presets")
            dir = a.value;
        else if (a.name == "output")
            output = a.value;
    }
    if (output.empty())
        UsageError("no output: give -o FILE");
    CheckFormat(output);
    // Tested after the options, so an installation without shipped presets still works when
    // --presets names a directory.
    if (dir.empty())
        Failure("no shipped presets are installed beside q32tex; give --presets DIR");
    // Read before the canvas is made, because the number of presets decides its height.
    const auto presets = ReadPresets(dir);

    // Rounded up: 11 presets need 2 rows, and none need 0, in which case only the heading is
    // drawn.
    const int presetRows = (int(presets.size()) + kPresetColumns - 1) / kPresetColumns;
    // The last column and row have no neighbour, so one gap is taken off each side. With 17
    // columns the width is 40 + 136 + 17 x 140 - 12 = 2544.
    Canvas sheet(kMargin * 2 + kRowLabel + kColumns * kPitchX - kGapX,
                 kPresetTop + 28 + presetRows * kPitchY + kMargin - kGapY, kBackground);
    sheet.Text(kMargin, kMargin, "q32txtur: noise types and background patterns", kText, 2);
    sheet.Text(kMargin, kMargin + 22,
               "rows: noise type; columns: background pattern (one whole tile each). "
               "'no tile': never seamless; the others tile at whole tiles (q32tex info).",
               kDim);
    std::vector<Cell> cells;
    // Both Add calls write their labels at once but only queue the pictures; DrawCells then
    // renders the whole queue in one go.
    AddNoiseGrid(sheet, cells);
    AddPresets(sheet, cells, dir, presets);
    DrawCells(sheet, cells);
    WriteSheet(sheet, output);
    return kExitOk;
}

} // namespace q32tex
