// recolour and tile: index images recoloured, any image repeated.
#include "cmd_common.h"
#include "inputs.h"
#include "pipeline.h"
#include "q32names.h"
#include "quoted.h"
#include "signals.h"

#include <algorithm>

namespace q32tex {

namespace {

// The table q32ReGenerateTexture takes for palette and hue in mode 2: both
// as 16-bit words (what --force passes on), black for a palette that does
// not exist.
bool RecolourTable(int32_t palette, int32_t hue, uint8_t table[768]) {
    // The casts wrap modulo 65536, so a forced hue of 65896 becomes 360, and a forced palette of
    // -1 becomes 65535, which is out of range and so ends as black.
    const int32_t p = int32_t(uint16_t(palette)), h = int32_t(uint16_t(hue));
    std::fill(table, table + 768, uint8_t(0));
    // A failure of PaletteTable counts as an error just for a palette in 1 ... kPaletteCount;
    // outside that range the zeros filled in above are the wanted result.
    return PaletteTable(p, h, table) || p < 1 || p > q32::kPaletteCount;
}

} // namespace

const char *const kRecolourHelp =
    "usage: q32tex recolour INDEX.png (--palette N [--hue H] | --table FILE)\n"
    "                       -o OUT.png\n"
    "\n"
    "Recolours an index image (8-bit grey PNG, as 'render --index' writes it)\n"
    "through q32ReGenerateTexture, without rendering again.\n"
    "\n"
    "  --palette N|NAME     predefined palette 1..53, by number or name (mode 2)\n"
    "  --hue H              hue shift of the palette 0..360, default 0; 360 is the\n"
    "                       grey ramp\n"
    "  --table FILE         a colour table of 768 bytes, R G B of entries 0..255, as\n"
    "                       'render --table' writes it (mode 1)\n"
    "  -o, --output FILE    the recoloured image, RGB PNG, or TIFF for a name ending\n"
    "                       in .tif or .tiff ('-': standard output, PNG)\n"
    "  --compression N      zlib level 0..9\n"
    "  --threads N          threads, default the machine's processors: 1 recolours\n"
    "                       through q32ReGenerateTexture, more through\n"
    "                       q32RecolourRows; the bytes are the same\n"
    "  --force              pass a palette or hue outside the ranges to the library\n"
    "                       (hue is then taken modulo 65536; an unknown palette\n"
    "                       recolours black)\n";

// Checks the option combinations, declares the files, reads the table and the index image, then
// recolours by one of two paths depending on the thread count.
int RecolourCommand(const Args &args) {
    const std::vector<OptionDef> defs = {
        {"palette", true}, {"hue", true},        {"table", true},       {"output", true, 'o'},
        {"force", false},  {"help", false, 'h'}, {"compression", true}, {"threads", true}};
    const std::vector<ParsedArg> parsed = ParseArgs(args, defs, "recolour");
    const bool force = HasFlag(parsed, "force");
    std::string indexPath, output, tablePath;
    int32_t palette = 0, hue = 0;
    bool paletteGiven = false, hueGiven = false;
    // An argument with an empty name is the positional one, the index image, and a second one is
    // refused. A repeated option replaces the earlier value.
    for (const ParsedArg &a : parsed) {
        const std::string what = "--" + a.name;
        if (a.name.empty()) {
            if (!indexPath.empty())
                UsageError("unexpected argument '" + q32preset::Echo(a.value) +
                           "': give one index image");
            indexPath = a.value;
        } else if (a.name == "palette") {
            palette = ParsePalette(a.value, force, what, true);
            paletteGiven = true;
        } else if (a.name == "hue") {
            hue = ParseForceable(a.value, 0, 360, force, what);
            hueGiven = true;
        } else if (a.name == "table")
            tablePath = a.value;
        else if (a.name == "output")
            output = a.value;
    }
    const int level = CompressionOf(parsed);
    if (indexPath.empty())
        UsageError("no index image given (see q32tex recolour --help)");
    if (output.empty())
        UsageError("no output: give -o FILE");
    // Equal means both or neither: with --palette and --table both sides are true, with none of
    // them both are false. An empty table name counts as not given.
    if (paletteGiven == !tablePath.empty())
        UsageError("give either --palette or --table");
    if (hueGiven && !paletteGiven)
        UsageError("--hue goes with --palette; a colour table is used as it is");

    Outputs outputs(&g_signal);
    ImageOutput out;
    // The inputs are declared before the output, so that Outputs knows them when the output name
    // arrives. With --palette the table path is empty and its declaration does nothing.
    DeclareInput(outputs, indexPath, "the index image");
    DeclareInput(outputs, tablePath, "--table");
    DeclareImage(outputs, out, output);

    std::string err, table;
    if (!tablePath.empty()) {
        // 768 is the limit given to the reader: a shorter file comes back as kOk with its real
        // size, a longer one under another status, which is why the message below can give a count
        // for the first case and not for the second.
        const InputStatus read = ReadWholeFile(tablePath, 768, table, err, &g_signal);
        if (read == InputStatus::kCancelled)
            CancelledError();
        if (read == InputStatus::kFailed)
            Failure(err);
        if (read != InputStatus::kOk || table.size() != 768)
            UsageError("--table: " + Quoted(tablePath) + " holds " +
                       (read == InputStatus::kOk ? std::to_string(table.size())
                                                 : std::string("more than 768")) +
                       " bytes; a colour table is 768");
    }
    Pixmap index;
    ReadInput(indexPath, PngPurpose::kIndex, index);
    CheckCancel();
    PngWriteOptions png;
    png.level = level;
    // A null pointer tells both paths below that the colours come from palette and hue instead of
    // a file.
    const uint8_t *given =
        table.empty() ? nullptr : reinterpret_cast<const uint8_t *>(table.data());
    const int threads = ThreadsOf(parsed);
    // Above one thread the rows are recoloured from an explicit table; one thread goes through
    // Recolour further down. RecolourTable has to treat palette and hue as that path does, or the
    // bytes would depend on --threads.
    if (threads > 1) {
        uint8_t own[768];
        // own is filled just when no table file was given, and is read below under the same
        // condition.
        if (!given && !RecolourTable(palette, hue, own))
            Failure("the library could not make the colour table");
        Buffer<uint8_t> rgb;
        if (!RecolourRows(index, given ? given : own, threads, rgb))
            Failure("the library could not recolour the image");
        // The view borrows rgb, 3 bytes a pixel, so the write has to end before the buffer goes
        // out of scope.
        return WriteTheOutput(outputs, out, {index.width, index.height, 3, rgb.data()}, png);
    }
    // image is kept beside view, which is filled together with it, until the write has returned.
    std::unique_ptr<HostImage> image;
    ImageView view;
    if (!Recolour(index, palette, hue, given, image, view, err))
        Failure(err);
    return WriteTheOutput(outputs, out, view, png);
}

const char *const kTileHelp =
    "usage: q32tex tile IMAGE.png [--times NxM] -o OUT.png\n"
    "\n"
    "Writes a PNG repeated N times across and M times down (default 2x2), to\n"
    "see whether a texture tiles: a seamless one shows no edge where the\n"
    "copies meet.\n"
    "\n"
    "  --times NxM          copies across and down, default 2x2\n"
    "  -o, --output FILE    the tiled image, PNG (16 bits stay 16), or TIFF for a\n"
    "                       name ending in .tif or .tiff ('-': standard output, PNG)\n"
    "  --compression N      zlib level 0..9\n";

// Reads the image, lays its rows side by side and below one another in a second buffer, and writes
// that. The limit on the result is enforced while the input is being read, so the sizes computed
// afterwards are already bounded.
int TileCommand(const Args &args) {
    const std::vector<OptionDef> defs = {
        {"times", true}, {"output", true, 'o'}, {"compression", true}, {"help", false, 'h'}};
    const std::vector<ParsedArg> parsed = ParseArgs(args, defs, "tile");
    std::string input, output;
    int32_t across = 2, down = 2;
    for (const ParsedArg &a : parsed) {
        if (a.name.empty()) {
            if (!input.empty())
                UsageError("unexpected argument '" + q32preset::Echo(a.value) +
                           "': give one image");
            input = a.value;
        } else if (a.name == "times") {
            std::string message;
            if (!q32preset::ParseSize(a.value, across, down, message))
                UsageError("--times: " + message);
        } else if (a.name == "output")
            output = a.value;
    }
    const int level = CompressionOf(parsed);
    if (input.empty())
        UsageError("no image given (see q32tex tile --help)");
    if (output.empty())
        UsageError("no output: give -o FILE");
    Outputs outputs(&g_signal);
    ImageOutput out;
    DeclareInput(outputs, input, "the image");
    DeclareImage(outputs, out, output);
    // The tiled size is checked with the header, before the image is read.
    Pixmap image;
    // The true argument keeps 16-bit samples. An empty string from the callback accepts the size;
    // other text is the reason for refusing it.
    ReadInput(input, PngPurpose::kExact, image, true, [=](uint32_t width, uint32_t height) {
        // The 64-bit products hold what 32 bits would wrap: 70000 pixels times 70000 copies is
        // 4900000000. The side tests come first in the condition below, so w * h * 4 is evaluated
        // just for sides within kMaxPngSide.
        const uint64_t w = uint64_t(width) * uint64_t(across),
                       h = uint64_t(height) * uint64_t(down);
        if (w <= kMaxPngSide && h <= kMaxPngSide && w * h * 4 <= kHostImageBytes)
            return std::string();
        return "--times: " + std::to_string(w) + "x" + std::to_string(h) +
               " is larger than an image can be";
    });
    const int64_t w = int64_t(image.width) * across, h = int64_t(image.height) * down;
    Pixmap tiled;
    tiled.width = int(w);
    tiled.height = int(h);
    // Channels and depth are taken over as they are, because the rows are moved as bytes without
    // conversion.
    tiled.channels = image.channels;
    tiled.depth = image.depth;
    const size_t row = image.RowBytes();
    // With a row of 192 bytes, 3 copies across and 2 down of a 100-row image, this is 192 * 3 *
    // 200 = 115200 bytes.
    tiled.pixels.resize(row * size_t(across) * size_t(h));
    for (int64_t y = 0; y < h; ++y) {
        // The remainder restarts the source at the top of each copy down: with 100 rows, output
        // row 130 comes from source row 30.
        const uint8_t *src = image.pixels.data() + size_t(y % image.height) * row;
        uint8_t *dst = tiled.pixels.data() + size_t(y) * row * size_t(across);
        // Copy k starts k source rows of bytes into the output row, for 192 bytes at 0, 192 and
        // 384, so the copies meet without a gap.
        for (int32_t k = 0; k < across; ++k)
            std::copy(src, src + row, dst + size_t(k) * row);
    }
    CheckCancel();
    PngWriteOptions png;
    png.level = level;
    // Output rows y and y + image.height come from the same source row, so the picture repeats
    // with this period, and the writer is told of it. A change to the row order above has to
    // change this value too.
    png.repeatRows = image.height;
    return WriteTheOutput(outputs, out, tiled.View(), png);
}

} // namespace q32tex
