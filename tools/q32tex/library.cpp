/*
 * Calls the library's exports and ties what they hand out to C++ objects. Render and Recolour both
 * copy 8-bit pixels into host images, fill a request struct, make the call and then lock the
 * result, so that the returned views point into images the caller now owns. During a render the
 * library reports through OnProgress, which forwards to the Progress functions; these draw the bar
 * and pass a cancel back as a 0.
 */
#include "library.h"

#include "q32hostext.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <signal.h>
#include <unistd.h>

namespace q32tex {

Record::Record() {
    q32TextureDataAlloc(&td_, 0, 1);
}

Record::~Record() {
    if (td_)
        q32TextureDataFree(td_);
}

bool PaletteTable(int palette, int hue, uint8_t table[768]) {
    return q32GetPredefined256ColorTable(palette, hue, nullptr, nullptr, table) == 1;
}

std::string WhyNothingRendered(const TextureData &f) {
    // The same conditions as q32GenerateTexture's, in its order.
    if (f.colorCount <= 0 || !f.colors)
        return "a record without colour keys renders nothing";
    if (f.xSize < 0)
        return "xSize " + std::to_string(f.xSize) + " is below 0: nothing rendered";
    if (f.ySize < 0)
        return "ySize " + std::to_string(f.ySize) + " is below 0: nothing rendered";
    // The emboss path takes any period and any tile; the noise paths do not.
    if (f.noiseType == Q32_NOISE_EMBOSS)
        return "";
    if (f.maxRandom < 1 || f.maxRandom > 65534)
        return "maxRandom " + std::to_string(f.maxRandom) +
               " is outside 1 ... 65534: nothing rendered";
    // Multiplied in 64 bits, since the product can pass the 32-bit limit being tested: with
    // maxRandom 65534, an xSize of 32769 gives 2147483646 and passes, 32770 gives 2147549180 and
    // is refused.
    const int64_t w = int64_t(f.maxRandom) * f.xSize, h = int64_t(f.ySize) * f.maxRandom;
    if (w > INT32_MAX || h > INT32_MAX)
        return "the tile of " + std::to_string(w) + " x " + std::to_string(h) +
               " pixels is beyond 2^31 - 1: nothing rendered";
    return "";
}

HostImage::~HostImage() {
    // The lock has to go before the handle is freed; views from Lock are dead after this.
    if (locked_)
        buf32Unlock(handle);
    if (handle)
        buf32Free(handle);
}

bool HostImage::Alloc(int bits, int width, int height) {
    return buf32Alloc(&handle, bits, width, height, 0, 0) != 0;
}

ImageView HostImage::Lock(int channels) {
    // An image is locked once at most. Later calls get the same view back, or an empty one when
    // they ask for another channel count.
    if (locked_)
        return view_.channels == channels ? view_ : ImageView{};
    int32_t w = 0, h = 0, bpp = 0;
    void *pixels = nullptr;
    if (!handle || !buf32GetWHU(handle, &w, &h, &bpp) || bpp != channels ||
        !buf32Lock(handle, Q32_LOCK_READ, &pixels) || !pixels)
        return {};
    // Set only after buf32Lock has succeeded, so that the destructor's unlock always has a lock to
    // match.
    locked_ = true;
    view_ = {w, h, channels, static_cast<const uint8_t *>(pixels)};
    return view_;
}

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Quick renders on a terminal show no bar.
constexpr double kBarDelay = 0.4;

void DrawBar(Progress &p, int percent) {
    if (!p.bar && !(p.barIfSlow && Now() - p.started >= kBarDelay))
        return;
    p.drawn = true;
    char bar[41];
    // Rounds down to one of 40 cells: 37 percent gives 1480 / 100 = 14 filled. The carriage return
    // below redraws the bar in place.
    const int filled = percent * 40 / 100;
    for (int i = 0; i < 40; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[40] = '\0';
    std::fprintf(stderr, "\r%s [%s] %3d%%", p.label, bar, percent);
    std::fflush(stderr);
}

int32_t Q32CALL OnProgress(int32_t code, int32_t value, int32_t, uintptr_t word) {
    // The hook's host word carries the address of the Progress that Render was given, which must
    // outlive the call.
    auto *p = reinterpret_cast<Progress *>(word);
    if (code == Q32_PROGRESS_BEGIN)
        ProgressBegin(*p);
    else if (code == Q32_PROGRESS_STEP)
        return ProgressAt(*p, value) ? 1 : 0;
    else if (code == Q32_PROGRESS_END)
        ProgressEnd(*p);
    return 1;
}

} // namespace

void ProgressBegin(Progress &p) {
    p.last = -1;
    p.drawn = false;
    // Must come before DrawBar, which measures kBarDelay from it. The count of reports is not
    // reset here.
    p.started = Now();
    DrawBar(p, 0);
}

bool ProgressAt(Progress &p, int percent) {
    ++p.reports;
    if (p.raiseAt > 0 && p.reports == p.raiseAt) {
        // To the process, so that the thread that takes signals gets it
        // when this one holds them back; then wait until it has come.
        kill(getpid(), p.raiseSignal);
        // Waits at most about two seconds (2000 sleeps of 1 ms), and not at all without a cancel
        // flag to watch.
        for (int i = 0; i < 2000 && p.cancel && !*p.cancel; ++i)
            usleep(1000);
    }
    // A repeated percent is not redrawn, and one outside 0 to 100 is never drawn, but the cancel
    // flag is still checked on every report.
    if (percent != p.last && percent >= 0 && percent <= 100)
        DrawBar(p, percent);
    p.last = percent;
    return !(p.cancel && *p.cancel);
}

void ProgressEnd(Progress &p) {
    // Leaves the bar's line, so that later messages on stderr start on a fresh one.
    if (p.drawn)
        std::fputc('\n', stderr);
}

RenderResult Render(const TextureData *record, int width, int height, const Pixmap *mask,
                    bool wantIndex, Progress *progress) {
    RenderResult result;
    HostImage maskImage;
    result.colour = std::make_unique<HostImage>();
    if (wantIndex)
        result.index = std::make_unique<HostImage>();
    if (mask) {
        // The mask's size replaces the width and height passed in, for the index image and the
        // request alike.
        width = mask->width;
        height = mask->height;
        if (!maskImage.Alloc(8, width, height)) {
            result.errorCode = Q32_ERR_NO_MEMORY;
            return result;
        }
        buf32MergeMem(maskImage.handle, 0, 0, mask->pixels.data(), width, height);
    }
    if (wantIndex && !result.index->Alloc(8, width, height)) {
        result.errorCode = Q32_ERR_NO_MEMORY;
        return result;
    }
    ProgressHook hook{};
    hook.callback = OnProgress;
    hook.hostWord = reinterpret_cast<uintptr_t>(progress);
    hook.start = 0;
    hook.end = 100;

    GenerateRequest req{};
    req.mode = Q32_MODE_RENDER;
    req.data = const_cast<TextureData *>(record);
    req.width = width;
    req.height = height;
    req.mask = maskImage.handle;
    // The address of the handle is passed, not its value: the library puts its new image there,
    // and the HostImage frees it with the result.
    req.dest = &result.colour->handle;
    req.index = wantIndex ? &result.index->handle : nullptr;
    req.colorTableOut = result.table;
    req.hook = progress ? &hook : nullptr;

    // Clears any older error first, so that a code read after a failure belongs to this call.
    // Without one, errorCode stays 0 and WhyNothingRendered can give the reason.
    c32ClearDLLErrInfo();
    if (q32GenerateTexture(req) != 1) {
        int32_t words[6] = {};
        if (c32GetLastDLLErrInfo(words))
            result.errorCode = words[1];
        return result;
    }
    result.colourView = result.colour->Lock(3);
    if (wantIndex)
        result.indexView = result.index->Lock(1);
    // An image that cannot be locked, or has another pixel size than expected, is reported as lack
    // of memory too.
    if (!result.colourView.pixels || (wantIndex && !result.indexView.pixels)) {
        result.errorCode = Q32_ERR_NO_MEMORY;
        return result;
    }
    result.ok = true;
    return result;
}

bool Recolour(const Pixmap &index, int palette, int hue, const uint8_t *table,
              std::unique_ptr<HostImage> &out, ImageView &view, std::string &err) {
    HostImage source;
    out = std::make_unique<HostImage>();
    if (!source.Alloc(8, index.width, index.height) || !out->Alloc(24, index.width, index.height)) {
        err = "cannot allocate host images of " + std::to_string(index.width) + "x" +
              std::to_string(index.height);
        return false;
    }
    buf32MergeMem(source.handle, 0, 0, index.pixels.data(), index.width, index.height);
    RecolourRequest req{};
    req.dest = out->handle;
    req.source = source.handle;
    if (table) {
        req.mode = Q32_RECOLOUR_TABLE;
        req.choice = reinterpret_cast<uintptr_t>(table);
    } else {
        req.mode = Q32_RECOLOUR_PALETTE;
        // Palette in the high 16 bits, hue in the low: palette 5 with hue 120 gives 5 * 65536 +
        // 120 = 327800. The cast to uint16_t keeps the sign bits of a negative hue out of the
        // palette's half.
        req.choice = (uintptr_t(uint16_t(palette)) << 16) | uint16_t(hue);
    }
    if (q32ReGenerateTexture(req) != 1) {
        err = "the library could not recolour the image";
        return false;
    }
    // The view points into out's image, so it is valid only as long as the caller keeps out.
    view = out->Lock(3);
    if (!view.pixels) {
        err = "cannot read the recoloured image";
        return false;
    }
    return true;
}

} // namespace q32tex
