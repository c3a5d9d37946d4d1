// render: one texture, its index image, heights, normal map and colour
// table, through q32GenerateTexture on one thread or q32RenderRect on
// several.
#include "cmd_common.h"
#include "pipeline.h"
#include "q32texture.h"
#include "record_options.h"
#include "signals.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace q32tex {

namespace {

// Message for a render that the library did not complete.
[[noreturn]] void RenderFailed(int errorCode, const TextureData &fields, int width, int height) {
    // A pending signal counts as a cancel whatever code came back. This test stands first so that
    // an interrupted render is not reported as a size or memory error, and the message carries the
    // cancel code in both cases.
    if (errorCode == Q32_ERR_CANCELLED || g_signal)
        CancelledError("(error " + std::to_string(Q32_ERR_CANCELLED) + ")");
    // The size test below multiplies in 64 bits because width x height x 3 no longer fits a 32-bit
    // int from 26755 x 26755 on, and a wrapped product could fall under the limit.
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Beyond the host's image limit (width x height x 3 bytes) on either
    // path: said as such, not as memory that ran out.
    if (errorCode == Q32_ERR_TOO_LARGE ||
        (errorCode == Q32_ERR_NO_MEMORY &&
         uint64_t(width) * uint64_t(height) * 3 > kHostImageBytes))
        Failure(size + " is larger than the library renders: width x height x 3 stays within " +
                std::to_string(kHostImageBytes) + " bytes (error " + std::to_string(errorCode) +
                ")");
    // With this code, only sizes within the image limit get here, since larger ones were answered
    // above; what is left is an allocation that failed.
    if (errorCode == Q32_ERR_NO_MEMORY)
        Failure("the library could not allocate a " + size + " texture (error 1001)");
    // The record itself may explain why nothing came out. An empty string means it has no reason
    // to give, and the error code is reported instead.
    const std::string why = WhyNothingRendered(fields);
    if (!why.empty())
        Failure(why);
    if (errorCode != 0)
        Failure("the library failed with error " + std::to_string(errorCode) + " (" +
                q32ErrorText(errorCode) + ")");
    // Reached with error code 0 and no reason found in the record. The function is noreturn, so
    // this last call must not return either.
    Failure("the library rendered nothing");
}

} // namespace

// The text is put together at run time because the record's options come from RecordOptionsHelp
// and the default level from kDefaultCompression. The options written out here have to be kept in
// step with RenderOptionDefs by hand; the test hooks declared there are not described.
std::string RenderHelp() {
    return "usage: q32tex render [OPTIONS] -o OUT.png\n"
           "\n"
           "Renders one texture through the library: q32GenerateTexture with --threads 1,\n"
           "q32RenderRect in bands on several threads otherwise (and for a seed, --height\n"
           "or --normal); the bytes are the same.  The record starts with the defaults\n"
           "of a new record (default palette), then takes --preset, then the options in\n"
           "the order given.\n"
           "\n" +
           RecordOptionsHelp() +
           "\n"
           "image:\n"
           "  --size WxH            image size, default 256x256 (or the preset's size)\n"
           "  --seamless, --seamless=repeat\n"
           "                        a texture that tiles.  With a size (--size, the\n"
           "                        preset's or the mask's) a record without a pattern\n"
           "                        takes the maxRandom that makes one tile the whole\n"
           "                        image, xSize and ySize kept; =repeat (and a record\n"
           "                        with a pattern, whose tile is its period) repeats the\n"
           "                        record's tile a whole number of times.  Without a\n"
           "                        size: one tile, or the fewest tiles of 256 pixels or\n"
           "                        more a side.  A size that does not fit, or a record\n"
           "                        that cannot tile, is refused (see q32tex info)\n"
           "  --mask FILE           a PNG (grey, palette, RGB, 1 to 16 bits, alpha as\n"
           "                        coverage) that gives the size; the texture gets an\n"
           "                        alpha channel, transparent where the mask is 0\n"
           "  --mask-fill alpha|black  black: RGB with the pixels outside the mask black\n"
           "\n"
           "outputs (at least one; all are written, or none; '-' is standard output, a\n"
           "PNG; a name ending in .tif or .tiff is a TIFF, any other extension is refused):\n"
           "  -o, --output FILE     the texture, 8-bit RGB (RGBA with --mask)\n"
           "  --index FILE          the grey level of every pixel, 8-bit grey\n"
           "  --height FILE         the height before it became the grey level: 16-bit\n"
           "                        grey PNG (h >> 8 is the grey level) or 32-bit float\n"
           "                        TIFF (floor(256 f) is the grey level)\n"
           "  --height-range exact|full  full: the texture's lowest ... highest height\n"
           "                        stretched to 0..65535 (PNG) or 0..1 (TIFF), no longer\n"
           "                        tied to the grey level; default exact\n"
           "  --normal FILE         tangent-space normal map of the heights, RGB; the\n"
           "                        differences wrap when the image tiles, else they\n"
           "                        stop at the border\n"
           "  --normal-strength S   height scale in pixels (z = S x height), default 8\n"
           "  --normal-y up|down    green up the image (OpenGL, default) or down (DirectX)\n"
           "  --normal-bits 8|16    bits a sample of the normal map, default 8\n"
           "  --table FILE          the colour table used: 768 bytes, R G B of 0..255\n"
           "  --save-preset FILE    the record as a preset file (renders nothing unless\n"
           "                        an image output is given too)\n"
           "  --compression N       zlib level of the PNG and TIFF files, 0..9, default " +
           std::to_string(kDefaultCompression) +
           "\n"
           "\n"
           "other:\n"
           "  --threads N           threads of the render, default the machine's\n"
           "                        processors; the bytes never depend on N\n"
           "  --progress            progress bar on stderr from the start, also when stderr\n"
           "                        is not a terminal (on a terminal it shows by itself\n"
           "                        when a render takes long)\n"
           "\n"
           "A record that renders one colour, or no noise, is rendered with a warning on\n"
           "stderr that says why and which option changes it.\n"
           "\n"
           "Ctrl-C (or SIGTERM, SIGHUP, SIGQUIT) cancels a render and leaves no file;\n"
           "the exit code is 128 + the signal's number.\n";
}

namespace {

// What render's own options ask for, beside the record's.
struct RenderArgs {
    // An empty path means that the output or the mask was not asked for. maskFill also starts
    // empty, which lets RenderCommand tell an explicit --mask-fill from the default and refuse it
    // without --mask.
    std::string output, indexPath, tablePath, savePath, maskPath, maskFill;
    std::string heightPath, normalPath;
    bool seamless = false;
    // Read only when seamless is set; a bare --seamless leaves this value as it is.
    q32preset::SeamlessMode mode = q32preset::SeamlessMode::kUnique;
    bool fullRange = false;
    // The wrap flag and the tile size in here are not options. WriteNormals sets them just before
    // the map is made, which is why it takes RenderArgs without const.
    NormalOptions normal;
    int threads = 1;
    // Zero means that the test hook is off. Otherwise failRename is 1..100 and writeSignal is the
    // number of the signal to raise during the texture's write.
    int failRename = 0, writeSignal = 0;
    // Passed to the render by address, so the RenderArgs must stay alive until the render has
    // ended.
    Progress progress;
};

// Some names declared here are not read by ReadRenderArgs: threads goes to ThreadsOf and
// compression to CompressionOf. A new option needs its entry here as well as a branch in the
// reader.
std::vector<OptionDef> RenderOptionDefs() {
    std::vector<OptionDef> defs = {
        {"mask", true},
        {"mask-fill", true},
        {"output", true, 'o'},
        {"index", true},
        {"height", true},
        {"height-range", true},
        {"normal", true},
        {"normal-strength", true},
        {"normal-y", true},
        {"normal-bits", true},
        {"table", true},
        {"save-preset", true},
        {"seamless", false, 0, true},
        {"compression", true},
        {"threads", true},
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
    // For NAME:5 the part before the colon goes to ParseSignal and "5" is the report count.
    // Without a colon, find gives npos and npos + 1 wraps to 0, so the substr calls further down
    // would read the whole value; the check below ends the command before that.
    const size_t colon = value.find(':');
    const int signal = ParseSignal(value.substr(0, colon));
    if (!signal || colon == std::string::npos)
        UsageError(what + ": give SIGNAL:N or SIGNAL:write");
    if (value.substr(colon + 1) == "write") {
        ra.writeSignal = signal;
    } else {
        // Both the signal and the count are set here, whereas --test-sigint-at sets the count
        // alone and leaves the signal at the default that Progress has.
        ra.progress.raiseSignal = signal;
        ra.progress.raiseAt = ParseRanged(value.substr(colon + 1), 1, INT32_MAX, false, what);
    }
}

// One of the words of an option, or a usage error that names them.
std::string OneOf(const ParsedArg &a, const std::vector<std::string> &words) {
    // The match is exact, case included. Callers compare the returned word with one of the
    // choices, so that word has to be spelt the same in both places.
    if (std::find(words.begin(), words.end(), a.value) != words.end())
        return a.value;
    // Each separator is put before its word: nothing before the first, " or " before the last, ",
    // " before the others. Two words give "up or down", three would give "a, b or c".
    std::string list;
    for (size_t i = 0; i < words.size(); ++i)
        list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    UsageError("--" + a.name + ": '" + q32preset::Echo(a.value) + "' is not " + list);
}

// The options of the heights and the normal map; false for another option.
bool ReadSurfaceArg(const ParsedArg &a, RenderArgs &ra) {
    // The return value tells ReadRenderArgs whether the option was used up here. When an option is
    // repeated, the later value replaces the earlier one.
    if (a.name == "height")
        ra.heightPath = a.value;
    else if (a.name == "height-range")
        ra.fullRange = OneOf(a, {"exact", "full"}) == "full";
    else if (a.name == "normal")
        ra.normalPath = a.value;
    else if (a.name == "normal-strength")
        ra.normal.strength = float(ParseNumber(a.value, 0.0, 10000.0, "--normal-strength"));
    else if (a.name == "normal-y")
        ra.normal.yDown = OneOf(a, {"up", "down"}) == "down";
    else if (a.name == "normal-bits")
        ra.normal.sixteen = OneOf(a, {"8", "16"}) == "16";
    else if (a.name == "seamless") {
        // The option's value may be missing. A bare --seamless leaves the mode untouched, so it
        // stays kUnique by default, but --seamless=repeat followed by a bare --seamless still
        // repeats.
        ra.seamless = true;
        if (!a.value.empty())
            ra.mode = OneOf(a, {"unique", "repeat"}) == "repeat" ? q32preset::SeamlessMode::kRepeat
                                                                 : q32preset::SeamlessMode::kUnique;
    } else
        return false;
    return true;
}

RenderArgs ReadRenderArgs(const std::vector<ParsedArg> &parsed) {
    RenderArgs ra;
    // The automatic bar is tied to stderr being a terminal, so a redirected stderr gets no bar
    // unless --progress sets the separate bar flag below.
    ra.progress.barIfSlow = isatty(STDERR_FILENO) != 0;
    // The address is stored, not the value, so that a signal arriving after the options were read
    // is still seen during the render.
    ra.progress.cancel = &g_signal;
    ra.threads = ThreadsOf(parsed);
    for (const ParsedArg &a : parsed) {
        const std::string what = "--" + a.name;
        // An empty name marks an argument that belongs to no option; render takes none, so it is
        // refused.
        if (a.name.empty())
            UsageError("unexpected argument '" + q32preset::Echo(a.value) +
                       "' (see q32tex render --help)");
        else if (ReadSurfaceArg(a, ra))
            continue;
        else if (a.name == "mask")
            ra.maskPath = a.value;
        else if (a.name == "mask-fill")
            ra.maskFill = OneOf(a, {"alpha", "black"});
        else if (a.name == "output")
            ra.output = a.value;
        else if (a.name == "index")
            ra.indexPath = a.value;
        else if (a.name == "table")
            ra.tablePath = a.value;
        else if (a.name == "save-preset")
            ra.savePath = a.value;
        else if (a.name == "progress")
            ra.progress.bar = true;
        else if (a.name == "test-sigint-at")
            ra.progress.raiseAt = ParseRanged(a.value, 1, INT32_MAX, false, what);
        else if (a.name == "test-signal-at")
            ReadSignalAt(a.value, what, ra);
        else if (a.name == "test-fail-rename")
            ra.failRename = ParseRanged(a.value, 1, 100, false, what);
    }
    // A name that matched no branch above is passed over without an error, because the record's
    // options, threads and compression are in the same list and have readers of their own.
    return ra;
}

// The image's size: the record's, the mask's, or the seamless one (which
// may take another maxRandom).
void ImageSize(RecordSetup &setup, const RenderArgs &ra, Pixmap &mask, int32_t &width,
               int32_t &height) {
    // The mask must come in empty: without --mask it stays so, and later code takes an empty pixel
    // buffer to mean that there is no mask.
    width = setup.width;
    height = setup.height;
    const bool masked = !ra.maskPath.empty();
    if (masked) {
        ReadInput(ra.maskPath, PngPurpose::kMask, mask);
        // Sizes conflict only when sizeGiven is set. A plain default size gives way to the mask's
        // without a message.
        if (setup.sizeGiven && (mask.width != width || mask.height != height))
            UsageError("--size " + std::to_string(width) + "x" + std::to_string(height) +
                       " differs from the mask's " + std::to_string(mask.width) + "x" +
                       std::to_string(mask.height) + "; the mask gives the size");
        width = mask.width;
        height = mask.height;
    }
    if (!ra.seamless)
        return;
    // A mask fixes the size just as a given one does. With neither, 0 x 0 is passed so that
    // ChooseSeamless picks the size itself instead of fitting the default one.
    const bool sized = setup.sizeGiven || masked;
    const q32preset::Seamless s = q32preset::ChooseSeamless(setup.preset.fields, sized ? width : 0,
                                                            sized ? height : 0, ra.mode);
    if (!s.ok)
        UsageError("--seamless: " + s.message);
    if (!s.note.empty())
        std::fprintf(stderr, "q32tex: note: %s; the image holds %lld x %lld copies of it\n",
                     s.note.c_str(), (long long)s.across, (long long)s.down);
    width = s.width;
    height = s.height;
    // Written into setup and not into a copy, so that the render and a preset saved by
    // --save-preset both get the changed value. For this reason ImageSize has to run before
    // RenderOutputs and before PresetText.
    setup.preset.fields.maxRandom = s.maxRandom;
}

// The declared outputs of a render.
struct Slots {
    // A slot below 0 means that the output was not asked for. RenderCommand fills the slots
    // through DeclareImage and Declare, and the writers test them before every write.
    ImageOutput out, index, height, normal;
    int table = -1, save = -1;
    // The table and the saved preset are left out: RenderCommand tests the table by itself, and a
    // saved preset needs no render.
    bool Images() const {
        return out.slot >= 0 || index.slot >= 0 || height.slot >= 0 || normal.slot >= 0;
    }
};

// What a render gives the writers: the library's host images, or the
// layers of the rectangles.
struct Rendered {
    // The views and the table pointer below refer to memory held by host or by layers, depending
    // on the path taken, so this struct must outlive the last write.
    RenderResult host;
    Layers layers;
    ImageView colour, index;
    const uint8_t *table = nullptr;
};

// Fills r by one of two paths, and ends in RenderFailed when the chosen one fails. The layers stay
// empty on the first path, so whoever needs heights must make sure that the second is taken.
void RenderLayers(const Record &record, const RecordSetup &setup, RenderArgs &ra,
                  const Slots &slots, const Pixmap &mask, int32_t width, int32_t height,
                  Rendered &r) {
    const bool masked = !ra.maskPath.empty();
    const bool surface = slots.height.slot >= 0 || slots.normal.slot >= 0;
    // The single library call serves only one thread, seed 0 and no height or normal output. With
    // --threads 1 --normal, for example, surface is true and the rectangles are used, because the
    // heights exist only in their layers.
    if (ra.threads == 1 && setup.preset.seed == 0 && !surface) {
        r.host = Render(record.Get(), width, height, masked ? &mask : nullptr,
                        slots.index.slot >= 0, &ra.progress);
        if (!r.host.ok)
            RenderFailed(r.host.errorCode, *record.Get(), width, height);
        r.colour = r.host.colourView;
        r.index = r.host.indexView;
        r.table = r.host.table;
        return;
    }
    RectRender job;
    job.record = record.Get();
    job.seed = setup.preset.seed;
    job.width = width;
    job.height = height;
    // The pixels are borrowed from the caller's mask, one byte for each pixel. ImageSize made the
    // image as large as the mask, so the two line up.
    job.mask = masked ? mask.pixels.data() : nullptr;
    job.index = slots.index.slot >= 0;
    job.heights = surface;
    job.threads = ra.threads;
    job.progress = &ra.progress;
    int32_t error = 0;
    if (!RenderRects(job, r.layers, error))
        RenderFailed(error, *record.Get(), width, height);
    // Three channels even with a mask. The mask reaches the file later, through the writer's
    // options in RenderOutputs.
    r.colour = {width, height, 3, r.layers.rgb.data()};
    // Without an index output the view stays at its default, and RenderOutputs does not touch it
    // because that slot is below 0.
    if (job.index)
        r.index = {width, height, 1, r.layers.index.data()};
    r.table = r.layers.table;
}

// Warns of a texture that shows no noise, or one colour: the record's own
// reason when it has one, else what its pixels show.
void WarnIfFlat(const TextureData &fields, const ImageView &colour, const Pixmap &mask) {
    // What the record says about itself comes first, since it can name the option to change. The
    // pixels are compared only when the record gives no reason.
    const q32preset::Flatness flat = q32preset::FlatnessOf(fields);
    if (flat.kind == q32preset::Flat::kOneColour) {
        std::fprintf(stderr, "q32tex: warning: the texture is one colour: %s (%s changes it)\n",
                     flat.reason.c_str(), flat.option.c_str());
        return;
    }
    if (flat.kind != q32preset::Flat::kNone) {
        std::fprintf(stderr, "q32tex: warning: %s%s (%s changes it)\n",
                     flat.kind == q32preset::Flat::kNoNoise ? "no noise: " : "",
                     flat.reason.c_str(), flat.option.c_str());
        return;
    }
    // The first pixel inside the mask is the reference. The scan returns at the first pixel that
    // differs, so a varied texture is usually settled after a few steps, and only a uniform one is
    // read to its end.
    const size_t pixels = size_t(colour.width) * size_t(colour.height);
    const uint8_t *m = mask.pixels.empty() ? nullptr : mask.pixels.data();
    const uint8_t *first = nullptr;
    for (size_t i = 0; i < pixels; ++i) {
        // Pixels outside the mask do not count: with mask bytes 0, 255, 255 the reference is the
        // second pixel, and the first is never compared.
        if (m && !m[i])
            continue;
        const uint8_t *p = colour.pixels + 3 * i;
        if (!first)
            first = p;
        else if (p[0] != first[0] || p[1] != first[1] || p[2] != first[2])
            return;
    }
    // No warning when the mask excludes every pixel, which leaves first null, nor for a 1x1 image,
    // which cannot be anything but one colour.
    if (first && pixels > 1)
        std::fprintf(stderr,
                     "q32tex: warning: the texture is one colour (%d,%d,%d): every grey level "
                     "it reaches has that colour, or they all clamp to 0 or 255 (--shift, "
                     "--amplitude or the colours change it)\n",
                     first[0], first[1], first[2]);
}

} // namespace

namespace {

// The heights in the output's format: 16-bit grey PNG or float TIFF.
void WriteHeights(Outputs &outputs, const ImageOutput &out, const Layers &layers,
                  const Pixmap &mask, const RenderArgs &ra, const PngWriteOptions &png) {
    const uint8_t *m = mask.pixels.empty() ? nullptr : mask.pixels.data();
    // Both stay 0 unless the full range is asked for; the converters get fullRange beside them and
    // so know whether the limits were measured.
    float lo = 0, hi = 0;
    if (ra.fullRange)
        HeightRange(layers, m, lo, hi);
    std::string err;
    bool ok;
    if (out.format == ImageFormat::kPng) {
        const Buffer<uint8_t> grey = Heights16(layers, m, ra.fullRange, lo, hi, ra.threads);
        // The options are copied to switch the mask off for this file alone: Heights16 has already
        // been given the mask, and the caller's setting stays unchanged.
        PngWriteOptions o = png;
        o.maskUse = MaskUse::kNone;
        ok = outputs.WritePng(out.slot, {layers.width, layers.height, 1, grey.data(), 16}, o, err);
    } else {
        // The raster below only points into this buffer, so the buffer has to live until WriteWith
        // has returned.
        const Buffer<float> f = HeightsFloat(layers, m, ra.fullRange, lo, hi, ra.threads);
        Raster r;
        r.width = layers.width;
        r.height = layers.height;
        r.channels = 1;
        r.bits = 32;
        r.isFloat = true;
        r.pixels = f.data();
        ok = outputs.WriteWith(
            out.slot,
            [&](const ByteSink &sink, std::string &e) { return WriteTiff(r, png.level, sink, e); },
            err);
    }
    if (!ok)
        OutputFailed(outputs, err);
}

// The normal map, wrapped when the image tiles.
void WriteNormals(Outputs &outputs, const ImageOutput &out, const Layers &layers,
                  const TextureData &fields, RenderArgs &ra, const PngWriteOptions &png) {
    const q32preset::Tiling t = q32preset::TilingOf(fields);
    // Wrapping needs a record that tiles, no mask, and whole tiles both ways. With a tile of 128,
    // an image side of 256 leaves 0 and wraps, while 300 leaves 44 and does not. The test of
    // t.tiles comes first, so the remainders are taken only with the size of a real tile.
    ra.normal.wrap = t.tiles && ra.maskPath.empty() && layers.width % t.width == 0 &&
                     layers.height % t.height == 0;
    ra.normal.tileWidth = t.width;
    ra.normal.tileHeight = t.height;
    Buffer<uint8_t> normals;
    int32_t error = 0;
    if (!NormalMap(layers, ra.normal, ra.threads, normals, error))
        Failure(std::string("the library could not make the normal map: ") + q32ErrorText(error));
    std::string err;
    // The buffer is counted in bytes whatever the depth; the bits given here tell the writer
    // whether a sample takes one byte or two.
    const ImageView view{layers.width, layers.height, 3, normals.data(),
                         ra.normal.sixteen ? 16 : 8};
    if (!WriteImage(outputs, out, view, png, err))
        OutputFailed(outputs, err);
}

// Renders the record and writes every image output and the table.
void RenderOutputs(Outputs &outputs, const Slots &slots, const RecordSetup &setup, RenderArgs &ra,
                   const Pixmap &mask, int32_t width, int32_t height, int level) {
    // The record is made and filled before anything else, and it must live through the whole
    // function: the warning, the tiling and the normal map read its fields after the render.
    Record record;
    if (!record.Valid())
        Failure("the library could not make a texture record");
    std::string err;
    if (!q32preset::ApplyPreset(setup.preset, record.Get(), err))
        Failure(err);
    const bool masked = !ra.maskPath.empty();
    // The encoder's threads start while the library renders.
    PngThreads pool;
    Rendered r;
    RenderLayers(record, setup, ra, slots, mask, width, height, r);
    // Catches a signal that came too late for the render to notice, before any image is encoded.
    CheckCancel();
    WarnIfFlat(*record.Get(), r.colour, mask);
    PngWriteOptions png;
    png.level = level;
    png.pool = &pool;
    // The noise paths copy the tile down the image: its rows repeat.
    const q32preset::Tiling tiling = q32preset::TilingOf(*record.Get());
    // Set only when at least one row lies below the first tile: a tile of 128 in a height of 256
    // gives 128, while in a height of 128 nothing repeats and the default stays. Emboss is left
    // out because its rows do not follow the tile.
    if (record->noiseType != Q32_NOISE_EMBOSS && tiling.height > 0 && tiling.height < height)
        png.repeatRows = int(tiling.height);
    if (ra.writeSignal)
        png.afterFirstBand = [signal = ra.writeSignal] { std::raise(signal); };
    if (masked) {
        png.mask = mask.pixels.data();
        png.maskUse = ra.maskFill == "black" ? MaskUse::kZero : MaskUse::kAlpha;
    }
    if (slots.out.slot >= 0 && !WriteImage(outputs, slots.out, r.colour, png, err))
        OutputFailed(outputs, err);
    // The hook is cleared after the texture, so the test signal comes during the write of the -o
    // image or not at all.
    png.afterFirstBand = nullptr;
    // Has to come before the mask use changes below, because the normal map takes the same alpha
    // or black setting as the texture.
    if (slots.normal.slot >= 0)
        WriteNormals(outputs, slots.normal, r.layers, *record.Get(), ra, png);
    if (png.maskUse != MaskUse::kNone)
        png.maskUse = MaskUse::kZero; // the index image stays grey: 0 outside
    if (slots.index.slot >= 0 && !WriteImage(outputs, slots.index, r.index, png, err))
        OutputFailed(outputs, err);
    if (slots.height.slot >= 0)
        WriteHeights(outputs, slots.height, r.layers, mask, ra, png);
    // 768 bytes are 256 entries of three. Both render paths set r.table, so this works with
    // --table as the only output as well.
    if (slots.table >= 0 && !outputs.WriteBytes(slots.table, r.table, 768, err))
        OutputFailed(outputs, err);
}

} // namespace

// Options are read and cross-checked first, then the outputs are declared, the size is settled,
// and the files are rendered, written and committed. Errors leave through calls that do not
// return, so the only return is the successful one.
int RenderCommand(const Args &args) {
    const std::vector<ParsedArg> parsed = ParseArgs(args, RenderOptionDefs(), "render");
    RecordSetup setup = ReadRecordOptions(parsed);
    RenderArgs ra = ReadRenderArgs(parsed);
    const int level = CompressionOf(parsed);
    CheckSeed(setup);
    if (ra.output.empty() && ra.indexPath.empty() && ra.tablePath.empty() && ra.savePath.empty() &&
        ra.heightPath.empty() && ra.normalPath.empty())
        UsageError("no output: give -o FILE (or --index, --height, --normal, --table, "
                   "--save-preset)");
    if (!ra.maskFill.empty() && ra.maskPath.empty())
        UsageError("--mask-fill goes with --mask");

    // Every output is checked before anything is read or rendered.
    Outputs outputs(&g_signal);
    outputs.FailRename(ra.failRename);
    Slots slots;
    DeclareInput(outputs, setup.presetPath, "--preset");
    DeclareInput(outputs, ra.maskPath, "--mask");
    DeclareImage(outputs, slots.out, ra.output);
    DeclareImage(outputs, slots.index, ra.indexPath);
    DeclareImage(outputs, slots.height, ra.heightPath);
    DeclareImage(outputs, slots.normal, ra.normalPath);
    Declare(outputs, slots.table, ra.tablePath, true);
    Declare(outputs, slots.save, ra.savePath, false);

    int32_t width = 0, height = 0;
    Pixmap mask;
    // Can change the record's maxRandom as well as the size, so everything that uses setup.preset
    // comes after it.
    ImageSize(setup, ra, mask, width, height);
    CheckCancel();

    // A table alone still needs a render, since the bytes come from its result; --save-preset
    // alone skips this step.
    if (slots.Images() || slots.table >= 0)
        RenderOutputs(outputs, slots, setup, ra, mask, width, height, level);
    std::string err;
    if (slots.save >= 0) {
        // Taken after ImageSize, so with --seamless the file holds the maxRandom that was chosen
        // and not the one given.
        const std::string text = q32preset::PresetText(setup.preset);
        if (!outputs.WriteBytes(slots.save, text.data(), text.size(), err))
            OutputFailed(outputs, err);
    }
    // The last chance for a signal to stop the command before the outputs take their final names
    // in Commit.
    CheckCancel();
    if (!outputs.Commit(err))
        OutputFailed(outputs, err);
    return kExitOk;
}

} // namespace q32tex
