#include "library.h"

#include "q32hostext.h"
#ifndef _WIN32
#include "q32global.h"
#endif

#include <chrono>
#include <cstdio>
#include <cstring>

namespace q32tex {

Record::Record() { q32TextureDataAlloc(&td_, 0, 1); }

Record::~Record() {
    if (td_)
        q32TextureDataFree(td_);
}

bool Record::setKeys(const std::vector<ColorEntry> &keys) {
    return td_ && q32TextureSetColorEntry(td_, int32_t(keys.size()), keys.data()) == 1;
}

bool paletteKeys(int palette, std::vector<ColorEntry> &keys) {
    int32_t count = 0;
    ColorEntry *array = nullptr;
    if (q32GetPredefined256ColorTable(palette, 0, &count, &array, nullptr) != 1 || !array) {
        if (array)
            GlobalFree(GlobalHandle(array));
        return false;
    }
    keys.assign(array, array + (count > 0 ? count : 0));
    GlobalFree(GlobalHandle(array));
    return true;
}

bool paletteTable(int palette, int hue, uint8_t table[768]) {
    return q32GetPredefined256ColorTable(palette, hue, nullptr, nullptr, table) == 1;
}

namespace {

// Owns one host image.
struct HostImage {
    BufferHandle handle = 0;
    HostImage() = default;
    HostImage(const HostImage &) = delete;
    HostImage &operator=(const HostImage &) = delete;
    ~HostImage() {
        if (handle)
            buf32Free(handle);
    }
    bool alloc(int bits, int w, int h) { return buf32Alloc(&handle, bits, w, h, 0, 0) != 0; }
    bool read(Pixmap &out, int channels) {
        int32_t w = 0, h = 0, bpp = 0;
        if (!buf32GetWHU(handle, &w, &h, &bpp) || bpp != channels)
            return false;
        out.width = w;
        out.height = h;
        out.channels = channels;
        out.pixels.assign(size_t(w) * h * size_t(channels), 0);
        return buf32GetMem(handle, 0, 0, w, h, out.pixels.data()) != 0;
    }
};

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Quick renders on a terminal show no bar.
constexpr double kBarDelay = 0.4;

void drawBar(Progress &p, int percent) {
    if (!p.bar && !(p.barIfSlow && now() - p.started >= kBarDelay))
        return;
    p.drawn = true;
    char bar[41];
    const int filled = percent * 40 / 100;
    for (int i = 0; i < 40; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[40] = '\0';
    std::fprintf(stderr, "\r%s [%s] %3d%%", p.label, bar, percent);
    std::fflush(stderr);
}

int32_t Q32CALL onProgress(int32_t code, int32_t value, int32_t, uintptr_t word) {
    auto *p = reinterpret_cast<Progress *>(word);
    if (code == Q32_PROGRESS_BEGIN) {
        p->last = -1;
        p->drawn = false;
        p->started = now();
        drawBar(*p, 0);
    } else if (code == Q32_PROGRESS_STEP) {
        ++p->reports;
        if (p->raiseAt > 0 && p->reports == p->raiseAt)
            std::raise(SIGINT);
        if (value != p->last && value >= 0 && value <= 100)
            drawBar(*p, value);
        p->last = value;
        if (p->cancel && *p->cancel)
            return 0;
    } else if (code == Q32_PROGRESS_END) {
        if (p->drawn)
            std::fputc('\n', stderr);
    }
    return 1;
}

} // namespace

RenderResult render(const TextureData *record, int width, int height, const Pixmap *mask,
                    bool wantIndex, Progress *progress) {
    RenderResult result;
    HostImage maskImage, dest, index;
    if (mask) {
        width = mask->width;
        height = mask->height;
        if (!maskImage.alloc(8, width, height)) {
            result.errorCode = Q32_ERR_NO_MEMORY;
            return result;
        }
        buf32MergeMem(maskImage.handle, 0, 0, mask->pixels.data(), width, height);
    }
    if (wantIndex && !index.alloc(8, width, height)) {
        result.errorCode = Q32_ERR_NO_MEMORY;
        return result;
    }
    ProgressHook hook{};
    hook.callback = onProgress;
    hook.hostWord = reinterpret_cast<uintptr_t>(progress);
    hook.start = 0;
    hook.end = 100;

    GenerateRequest req{};
    req.mode = 2;
    req.data = const_cast<TextureData *>(record);
    req.width = width;
    req.height = height;
    req.mask = maskImage.handle;
    req.dest = &dest.handle;
    req.index = wantIndex ? &index.handle : nullptr;
    req.colorTableOut = result.table;
    req.hook = progress ? &hook : nullptr;

    c32ClearDLLErrInfo();
    if (q32GenerateTexture(req) != 1) {
        int32_t words[6] = {};
        if (c32GetLastDLLErrInfo(words))
            result.errorCode = words[1];
        return result;
    }
    if (!dest.read(result.colour, 3) || (wantIndex && !index.read(result.index, 1))) {
        result.errorCode = Q32_ERR_NO_MEMORY;
        return result;
    }
    result.ok = true;
    return result;
}

bool recolour(const Pixmap &index, int palette, int hue, const uint8_t *table, Pixmap &out,
              std::string &err) {
    HostImage source, dest;
    if (!source.alloc(8, index.width, index.height) ||
        !dest.alloc(24, index.width, index.height)) {
        err = "cannot allocate host images of " + std::to_string(index.width) + "x" +
              std::to_string(index.height);
        return false;
    }
    buf32MergeMem(source.handle, 0, 0, index.pixels.data(), index.width, index.height);
    RecolourRequest req{};
    req.dest = dest.handle;
    req.source = source.handle;
    if (table) {
        req.mode = 1;
        req.choice = reinterpret_cast<uintptr_t>(table);
    } else {
        req.mode = 2;
        req.choice = (uintptr_t(uint16_t(palette)) << 16) | uint16_t(hue);
    }
    if (q32ReGenerateTexture(req) != 1) {
        err = "the library could not recolour the image";
        return false;
    }
    if (!dest.read(out, 3)) {
        err = "cannot read the recoloured image back";
        return false;
    }
    return true;
}

} // namespace q32tex
