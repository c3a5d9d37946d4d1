// render and recolour.
#include "commands.h"
#include "inputs.h"
#include "outputs.h"
#include "quoted.h"
#include "record_options.h"
#include "signals.h"
#include "tiling.h"

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace q32tex {

namespace {

// Message for a render that the library did not complete.
[[noreturn]] void RenderFailed(const RenderResult &r, const TextureData &fields, int width,
                               int height) {
    if (r.errorCode == Q32_ERR_CANCELLED || g_signal)
        CancelledError("(error " + std::to_string(Q32_ERR_CANCELLED) + ")");
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // The host's images hold width x height x 3 bytes at most: a larger
    // image is refused as such, not as memory that ran out.
    if (r.errorCode == Q32_ERR_NO_MEMORY &&
        uint64_t(width) * uint64_t(height) * 3 > kHostImageBytes)
        UsageError(size + " is larger than a host image can be (width x height x 3 <= " +
                   std::to_string(kHostImageBytes) + " bytes)");
    if (r.errorCode == Q32_ERR_NO_MEMORY)
        Failure("the library could not allocate a " + size + " texture (error 1001)");
    if (r.errorCode != 0)
        Failure("the library failed with error " + std::to_string(r.errorCode));
    const std::string why = WhyNothingRendered(fields);
    Failure(why.empty() ? "the library rendered nothing" : why);
}

// Exit 2 for usage and content, 1 for files; a cancel by its signal.
[[noreturn]] void OutputFailed(const Outputs &outputs, const std::string &err) {
    if (g_signal)
        CancelledError();
    if (outputs.Fault() == OutputFault::kUsage)
        UsageError(err);
    Failure(err);
}

// Reads a PNG input; exit 2 for content, 1 for files, a cancel by its signal.
void ReadInput(const std::string &path, PngPurpose purpose, Pixmap &out,
               const std::function<std::string(uint32_t, uint32_t)> &refuse = nullptr) {
    PngReadOptions options;
    options.purpose = purpose;
    options.refuse = refuse;
    options.maxPixels = MachinePixels();
    options.cancel = &g_signal;
    std::string err;
    switch (ReadPng(path, out, err, options)) {
    case PngStatus::kOk: return;
    case PngStatus::kCancelled: CancelledError();
    case PngStatus::kReadFailed: Failure(err);
    case PngStatus::kBadContent: UsageError(err);
    }
}

int32_t CompressionOf(const std::vector<ParsedArg> &parsed) {
    int32_t level = kDefaultCompression;
    for (const ParsedArg &a : parsed)
        if (a.name == "compression")
            level = ParseRanged(a.value, 0, 9, false, "--compression");
    return level;
}

void Declare(Outputs &outputs, int &slot, const std::string &path, bool binary) {
    std::string err;
    if (!path.empty() && (slot = outputs.Declare(path, binary, err)) < 0)
        OutputFailed(outputs, err);
}

void DeclareInput(Outputs &outputs, const std::string &path, const std::string &what) {
    std::string err;
    if (!path.empty() && !outputs.DeclareInput(path, what, err))
        OutputFailed(outputs, err);
}

// A command of one PNG output: writes it and commits.
int WriteTheOutput(Outputs &outputs, int slot, const ImageView &image, const PngWriteOptions &png) {
    std::string err;
    if (!outputs.WritePng(slot, image, png, err))
        OutputFailed(outputs, err);
    CheckCancel();
    if (!outputs.Commit(err))
        OutputFailed(outputs, err);
    return kExitOk;
}

} // namespace

std::string RenderHelp() {
    return "usage: q32tex render [OPTIONS] -o OUT.png\n"
           "\n"
           "Renders one texture through q32GenerateTexture.  The record starts with\n"
           "the defaults of a new record (default palette), then takes --preset, then\n"
           "the options in the order given.\n"
           "\n" +
           RecordOptionsHelp() +
           "\n"
           "image:\n"
           "  --size WxH            image size, default 256x256 (or the preset's size)\n"
           "  --seamless            a texture that tiles: without --size one tile, or the\n"
           "                        smallest whole number of tiles of 256 pixels or more a\n"
           "                        side; a --size that is not a whole number of tiles, or a\n"
           "                        record that cannot tile, is refused (see q32tex info)\n"
           "  --mask FILE           a PNG (grey, palette, RGB, 1 to 16 bits, alpha as\n"
           "                        coverage) that gives the size; the texture gets an\n"
           "                        alpha channel, transparent where the mask is 0\n"
           "  --mask-fill alpha|black  black: RGB with the pixels outside the mask black\n"
           "\n"
           "outputs (at least one; all are written, or none; '-' is standard output):\n"
           "  -o, --output FILE     the texture, RGB PNG (RGBA with --mask)\n"
           "  --index FILE          the grey level of every pixel, 8-bit grey PNG\n"
           "  --table FILE          the colour table used: 768 bytes, R G B of 0..255\n"
           "  --save-preset FILE    the record as a preset file (renders nothing unless\n"
           "                        an image output is given too)\n"
           "  --compression N       zlib level of the PNG files, 0..9, default " +
           std::to_string(kDefaultCompression) +
           "\n"
           "\n"
           "other:\n"
           "  --progress            progress bar on stderr from the start, also when stderr\n"
           "                        is not a terminal (on a terminal it shows by itself\n"
           "                        when a render takes long)\n"
           "\n"
           "Ctrl-C (or SIGTERM, SIGHUP, SIGQUIT) cancels a render and leaves no file;\n"
           "the exit code is 128 + the signal's number.\n";
}

namespace {

// What render's own options ask for, beside the record's.
struct RenderArgs {
    std::string output, indexPath, tablePath, savePath, maskPath, maskFill;
    bool seamless = false;
    int failRename = 0, writeSignal = 0;
    Progress progress;
};

std::vector<OptionDef> RenderOptionDefs() {
    std::vector<OptionDef> defs = {
        {"mask", true},
        {"mask-fill", true},
        {"output", true, 'o'},
        {"index", true},
        {"table", true},
        {"save-preset", true},
        {"seamless", false},
        {"compression", true},
        {"progress", false},
        {"help", false, 'h'},
        // Test hooks: a signal at the n-th progress report or during the PNG
        // write, and a failed rename.
        {"test-sigint-at", true},
        {"test-signal-at", true},
        {"test-fail-rename", true},
    };
    AddRecordOptions(defs);
    return defs;
}

// --test-signal-at SIGNAL:N (the n-th progress report) or SIGNAL:write.
void ReadSignalAt(const std::string &value, const std::string &what, RenderArgs &ra) {
    const size_t colon = value.find(':');
    const int signal = ParseSignal(value.substr(0, colon));
    if (!signal || colon == std::string::npos)
        UsageError(what + ": give SIGNAL:N or SIGNAL:write");
    if (value.substr(colon + 1) == "write") {
        ra.writeSignal = signal;
    } else {
        ra.progress.raiseSignal = signal;
        ra.progress.raiseAt = ParseRanged(value.substr(colon + 1), 1, INT32_MAX, false, what);
    }
}

RenderArgs ReadRenderArgs(const std::vector<ParsedArg> &parsed) {
    RenderArgs ra;
    ra.progress.barIfSlow = isatty(STDERR_FILENO) != 0;
    ra.progress.cancel = &g_signal;
    for (const ParsedArg &a : parsed) {
        const std::string what = "--" + a.name;
        if (a.name.empty())
            UsageError("unexpected argument '" + q32preset::Echo(a.value) +
                       "' (see q32tex render --help)");
        else if (a.name == "mask")
            ra.maskPath = a.value;
        else if (a.name == "mask-fill") {
            if (a.value != "alpha" && a.value != "black")
                UsageError("--mask-fill: '" + q32preset::Echo(a.value) +
                           "' is neither alpha nor black");
            ra.maskFill = a.value;
        } else if (a.name == "output")
            ra.output = a.value;
        else if (a.name == "index")
            ra.indexPath = a.value;
        else if (a.name == "table")
            ra.tablePath = a.value;
        else if (a.name == "save-preset")
            ra.savePath = a.value;
        else if (a.name == "seamless")
            ra.seamless = true;
        else if (a.name == "progress")
            ra.progress.bar = true;
        else if (a.name == "test-sigint-at")
            ra.progress.raiseAt = ParseRanged(a.value, 1, INT32_MAX, false, what);
        else if (a.name == "test-signal-at")
            ReadSignalAt(a.value, what, ra);
        else if (a.name == "test-fail-rename")
            ra.failRename = ParseRanged(a.value, 1, 100, false, what);
    }
    return ra;
}

// The image's size: the record's, the mask's, or the seamless one.
void ImageSize(const RecordSetup &setup, const RenderArgs &ra, Pixmap &mask, int32_t &width,
               int32_t &height) {
    width = setup.width;
    height = setup.height;
    if (!ra.maskPath.empty()) {
        ReadInput(ra.maskPath, PngPurpose::kMask, mask);
        if (setup.sizeGiven && (mask.width != width || mask.height != height))
            UsageError("--size " + std::to_string(width) + "x" + std::to_string(height) +
                       " differs from the mask's " + std::to_string(mask.width) + "x" +
                       std::to_string(mask.height) + "; the mask gives the size");
        width = mask.width;
        height = mask.height;
    }
    if (ra.seamless) {
        const Tiling tiling = TilingOf(setup.preset.fields);
        if (!tiling.tiles)
            UsageError("--seamless: this record cannot tile: " + tiling.why);
        if (!setup.sizeGiven && ra.maskPath.empty())
            SeamlessSize(tiling, width, height);
        const std::string problem = SeamlessSizeProblem(tiling, width, height);
        if (!problem.empty())
            UsageError("--seamless: " + problem);
    }
}

// The declared outputs of a render.
struct Slots {
    int out = -1, index = -1, table = -1, save = -1;
};

// Renders the record and writes the texture, the index image and the table.
void RenderOutputs(Outputs &outputs, const Slots &slots, const RecordSetup &setup, RenderArgs &ra,
                   const Pixmap &mask, int32_t width, int32_t height, int level) {
    Record record;
    if (!record.Valid())
        Failure("the library could not make a texture record");
    std::string err;
    if (!q32preset::ApplyPreset(setup.preset, record.Get(), err))
        Failure(err);
    const bool masked = !ra.maskPath.empty();
    // The encoder's threads start while the library renders.
    PngThreads pool;
    const RenderResult r = Render(record.Get(), width, height, masked ? &mask : nullptr,
                                  slots.index >= 0, &ra.progress);
    if (!r.ok)
        RenderFailed(r, *record.Get(), width, height);
    CheckCancel();
    PngWriteOptions png;
    png.level = level;
    png.pool = &pool;
    // The noise paths copy the tile down the image: its rows repeat.
    const Tiling tiling = TilingOf(*record.Get());
    if (record->noiseType != Q32_NOISE_EMBOSS && tiling.height > 0 && tiling.height < height)
        png.repeatRows = int(tiling.height);
    if (ra.writeSignal)
        png.afterFirstBand = [signal = ra.writeSignal] { std::raise(signal); };
    if (masked) {
        png.mask = mask.pixels.data();
        png.maskUse = ra.maskFill == "black" ? MaskUse::kZero : MaskUse::kAlpha;
    }
    if (slots.out >= 0 && !outputs.WritePng(slots.out, r.colourView, png, err))
        OutputFailed(outputs, err);
    png.afterFirstBand = nullptr;
    if (png.maskUse != MaskUse::kNone)
        png.maskUse = MaskUse::kZero; // the index image stays grey: 0 outside
    if (slots.index >= 0 && !outputs.WritePng(slots.index, r.indexView, png, err))
        OutputFailed(outputs, err);
    if (slots.table >= 0 && !outputs.WriteBytes(slots.table, r.table, 768, err))
        OutputFailed(outputs, err);
}

} // namespace

int RenderCommand(const Args &args) {
    const std::vector<ParsedArg> parsed = ParseArgs(args, RenderOptionDefs(), "render");
    RecordSetup setup = ReadRecordOptions(parsed);
    RenderArgs ra = ReadRenderArgs(parsed);
    const int level = CompressionOf(parsed);
    CheckSeed(setup);
    if (ra.output.empty() && ra.indexPath.empty() && ra.tablePath.empty() && ra.savePath.empty())
        UsageError("no output: give -o FILE (or --index, --table, --save-preset)");
    if (!ra.maskFill.empty() && ra.maskPath.empty())
        UsageError("--mask-fill goes with --mask");

    // Every output is checked before anything is read or rendered.
    Outputs outputs(&g_signal);
    outputs.FailRename(ra.failRename);
    Slots slots;
    DeclareInput(outputs, setup.presetPath, "--preset");
    DeclareInput(outputs, ra.maskPath, "--mask");
    Declare(outputs, slots.out, ra.output, true);
    Declare(outputs, slots.index, ra.indexPath, true);
    Declare(outputs, slots.table, ra.tablePath, true);
    Declare(outputs, slots.save, ra.savePath, false);

    int32_t width = 0, height = 0;
    Pixmap mask;
    ImageSize(setup, ra, mask, width, height);
    CheckCancel();

    if (slots.out >= 0 || slots.index >= 0 || slots.table >= 0)
        RenderOutputs(outputs, slots, setup, ra, mask, width, height, level);
    std::string err;
    if (slots.save >= 0) {
        const std::string text = q32preset::PresetText(setup.preset);
        if (!outputs.WriteBytes(slots.save, text.data(), text.size(), err))
            OutputFailed(outputs, err);
    }
    CheckCancel();
    if (!outputs.Commit(err))
        OutputFailed(outputs, err);
    return kExitOk;
}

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
    "  -o, --output FILE    the recoloured image, RGB PNG ('-': standard output)\n"
    "  --compression N      zlib level 0..9\n"
    "  --force              pass a palette or hue outside the ranges to the library\n"
    "                       (hue is then taken modulo 65536; an unknown palette\n"
    "                       recolours black)\n";

int RecolourCommand(const Args &args) {
    const std::vector<OptionDef> defs = {
        {"palette", true}, {"hue", true},        {"table", true},      {"output", true, 'o'},
        {"force", false},  {"help", false, 'h'}, {"compression", true}};
    const std::vector<ParsedArg> parsed = ParseArgs(args, defs, "recolour");
    const bool force = HasFlag(parsed, "force");
    std::string indexPath, output, tablePath;
    int32_t palette = 0, hue = 0;
    bool paletteGiven = false, hueGiven = false;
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
    if (paletteGiven == !tablePath.empty())
        UsageError("give either --palette or --table");
    if (hueGiven && !paletteGiven)
        UsageError("--hue goes with --palette; a colour table is used as it is");

    Outputs outputs(&g_signal);
    int outSlot = -1;
    DeclareInput(outputs, indexPath, "the index image");
    DeclareInput(outputs, tablePath, "--table");
    Declare(outputs, outSlot, output, true);

    std::string err, table;
    if (!tablePath.empty()) {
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
    std::unique_ptr<HostImage> image;
    ImageView view;
    if (!Recolour(index, palette, hue,
                  table.empty() ? nullptr : reinterpret_cast<const uint8_t *>(table.data()), image,
                  view, err))
        Failure(err);
    PngWriteOptions png;
    png.level = level;
    return WriteTheOutput(outputs, outSlot, view, png);
}

const char *const kTileHelp =
    "usage: q32tex tile IMAGE.png [--times NxM] -o OUT.png\n"
    "\n"
    "Writes a PNG repeated N times across and M times down (default 2x2), to\n"
    "see whether a texture tiles: a seamless one shows no edge where the\n"
    "copies meet.\n"
    "\n"
    "  --times NxM          copies across and down, default 2x2\n"
    "  -o, --output FILE    the tiled image ('-': standard output)\n"
    "  --compression N      zlib level 0..9\n";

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
    int slot = -1;
    DeclareInput(outputs, input, "the image");
    Declare(outputs, slot, output, true);
    // The tiled size is checked with the header, before the image is read.
    Pixmap image;
    ReadInput(input, PngPurpose::kExact, image, [=](uint32_t width, uint32_t height) {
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
    tiled.channels = image.channels;
    const size_t row = size_t(image.width) * size_t(image.channels);
    tiled.pixels.resize(size_t(w) * size_t(h) * size_t(image.channels));
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t *src = image.pixels.data() + size_t(y % image.height) * row;
        uint8_t *dst = tiled.pixels.data() + size_t(y) * row * size_t(across);
        for (int32_t k = 0; k < across; ++k)
            std::copy(src, src + row, dst + size_t(k) * row);
    }
    CheckCancel();
    PngWriteOptions png;
    png.level = level;
    png.repeatRows = image.height;
    return WriteTheOutput(outputs, slot, tiled.View(), png);
}

} // namespace q32tex
