// q32GenerateTexture: every record word (hostile values included), keys,
// modes, sizes, masks, destinations and index images of any kind, the colour
// table output, allocations that fail, and a hook that cancels at a chosen
// report or re-enters the library: it changes the caller's record, frees it,
// or renders a copy of it.  Checks the ownership of the destination, that a
// failure writes nothing the caller gave, the hook's protocol, the error
// codes, the table delivered, where the colour is one table entry image
// against index image, and that a hook's meddling leaves the image the
// record had when the call began.
#include "fuzz_support.h"

#include <algorithm>

using namespace q32fuzz;

namespace {

// Lattice-noise evaluations allowed per input; keeps every run short.
constexpr int64_t kBudget = 150000;
constexpr int32_t kMaxSide = 96;

Image MakeImage(FuzzedDataProvider &in, uint8_t kind, int32_t bpp, int32_t w, int32_t h) {
    Image img;
    switch (kind) {
    case 0: return img;                                  // handle 0
    case 1: img.handle = 0xFFFFFF00u | kind; return img; // never existed
    case 2:                                              // freed
        FUZZ_CHECK(buf32Alloc(&img.handle, 8, 1, 1, 0, 0));
        buf32Free(img.handle);
        return img;
    case 3: bpp = 4 - bpp; break; // the other format
    default: break;
    }
    img.bpp = bpp;
    img.width = w;
    img.height = h;
    FUZZ_CHECK(buf32Alloc(&img.handle, bpp * 8, w, h, 0, 0));
    std::vector<uint8_t> px(size_t(w) * h * bpp);
    const uint8_t a = in.ConsumeIntegral<uint8_t>(), b = in.ConsumeIntegral<uint8_t>();
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = (i * a + b) % 7 == 0 ? 0 : uint8_t(i + a); // zeros here and there, for masks
    buf32MergeMem(img.handle, 0, 0, px.data(), w, h);
    return img;
}

// What the hook does to the caller's record at its chosen call.
enum Meddle { kNone, kChange, kFree, kNested };

struct Recorder {
    std::vector<int32_t> codes, values;
    int32_t cancelAt = -1; // index of the code-2 report answered with 0
    int32_t reports = 0;
    bool cancelled = false;
    Meddle meddle = kNone;
    size_t meddleAt = 0; // index of the call that meddles
    bool meddled = false;
    TextureData *td = nullptr;
    ColorEntry *globalKeys = nullptr; // the record's own array and count
    int32_t keyCount = 0;
};

// Re-enters the library from inside a render.  Change and free first give
// the record back its own array, so that nothing is lost.
void MeddleWith(Recorder &r) {
    r.meddled = true;
    TextureData *td = r.td;
    if (r.meddle == kNested) { // a render of a copy; the caller's error stays
        int32_t saved[6];
        const bool hadError = c32GetLastDLLErrInfo(saved) != 0;
        TextureData *copy = nullptr;
        if (q32TextureDataDuplicate(td, &copy) != 1)
            return;
        BufferHandle dest = 0;
        GenerateRequest req{};
        req.mode = Q32_MODE_RENDER;
        req.data = copy;
        req.width = 5;
        req.height = 4;
        req.dest = &dest;
        const int32_t result = q32GenerateTexture(req);
        FUZZ_CHECK(result == 0 || result == 1);
        FUZZ_CHECK((result == 1) == (dest != 0));
        if (dest)
            buf32Free(dest);
        FUZZ_CHECK(q32TextureDataFree(copy) == 1);
        if (hadError)
            c32SetDLLErrInfo(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5]);
        else
            c32ClearDLLErrInfo();
        return;
    }
    td->colors = r.globalKeys;
    td->colorCount = r.keyCount;
    if (r.meddle == kFree) {
        FUZZ_CHECK(q32TextureDataFree(td) == 1);
        return;
    }
    int32_t *words = reinterpret_cast<int32_t *>(td);
    for (int w = 0; w < 14; ++w)
        words[w] = w == 1 ? (words[w] & 3) ^ 1 : words[w] ^ 5;
    const ColorEntry keys[3] = {{0, 1, 2, 3, 0}, {99, 200, 10, 40, 0}, {255, 9, 250, 90, 0}};
    if (q32TextureSetColorEntry(td, 3, keys) == 1) { // frees the old array
        r.globalKeys = td->colors;
        r.keyCount = 3;
    }
}

int32_t Q32CALL Callback(int32_t code, int32_t value, int32_t zero, uintptr_t host) {
    Recorder &r = *reinterpret_cast<Recorder *>(host);
    FUZZ_CHECK(zero == 0);
    FUZZ_CHECK(!r.cancelled || code == Q32_PROGRESS_END);
    r.codes.push_back(code);
    r.values.push_back(value);
    if (r.meddle != kNone && !r.meddled && r.codes.size() - 1 == r.meddleAt)
        MeddleWith(r);
    if (code == Q32_PROGRESS_STEP && r.reports++ == r.cancelAt) {
        r.cancelled = true;
        return 0;
    }
    return 1;
}

// The destination's pixels of a render of record (its fourteen parameters
// and keys as they were) with mask, into a fresh image of w × h.
std::vector<uint8_t> Reference(const TextureData &record, const std::vector<ColorEntry> &keys,
                               BufferHandle mask, int32_t w, int32_t h) {
    TextureData *td = nullptr;
    FUZZ_CHECK(q32TextureDataAlloc(&td, 0, 0) == 1);
    std::memcpy(td, &record, 14 * sizeof(int32_t));
    FUZZ_CHECK(q32TextureSetColorEntry(td, record.colorCount, keys.data()) == 1);
    BufferHandle dest = 0;
    FUZZ_CHECK(buf32Alloc(&dest, 24, w, h, 0, 0) == 1);
    GenerateRequest req{};
    req.mode = Q32_MODE_RENDER;
    req.data = td;
    req.mask = mask;
    req.dest = &dest;
    FUZZ_CHECK(q32GenerateTexture(req) == 1);
    const std::vector<uint8_t> px = Pixels(Image{dest, 3, w, h});
    buf32Free(dest);
    FUZZ_CHECK(q32TextureDataFree(td) == 1);
    return px;
}

// Side of a square-ish image that keeps the noise work within the budget.
int64_t PixelBudget(const TextureData &td) {
    if (td.noiseType == 3)
        return kMaxSide * kMaxSide;
    const int64_t octaves = td.noiseType == 0 ? 1 : std::clamp<int64_t>(td.hiFreq, 1, 1024);
    return std::max<int64_t>(1, kBudget / (octaves * (td.noiseType == 1 ? 6 : 1)));
}

void Fit(int32_t &w, int32_t &h, int64_t pixels) {
    while (int64_t(w) * h > pixels) {
        if (w >= h)
            w = std::max(w / 2, 1);
        else
            h = std::max(h / 2, 1);
        if (w == 1 && h == 1)
            break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const Balance balance;

    // The record: every parameter word, then the keys.
    TextureData *td = nullptr;
    FUZZ_CHECK(q32TextureDataAlloc(&td, 0, 0) == 1);
    td->betterQuality = Word(in, 0, 1);
    td->noiseType = Word(in, 0, 3);
    td->xSize = Word(in, 0, 12);
    td->ySize = Word(in, 0, 12);
    td->coorType = Word(in, 0, 5);
    td->shift = Word(in, -20, 120);
    td->amplitude = Word(in, 0, 200);
    td->hiFreq = Word(in, 0, 12);
    if (in.ConsumeIntegral<uint8_t>() < 16)
        td->hiFreq = in.ConsumeIntegralInRange<int32_t>(13, 100);
    td->dnoiseFact = Word(in, 0, 100);
    td->dnoiseBias = Word(in, 0, 100);
    td->xyzCoor = Word(in, 0, 100);
    td->maxRandom = Word(in, 1, 48);
    if (in.ConsumeIntegral<uint8_t>() < 24)
        td->maxRandom = in.ConsumeIntegralInRange<int32_t>(49, 256);
    td->hue = Word(in, 0, 360);
    td->backImage = Word(in, 0, 17);
    const std::vector<ColorEntry> keys = Keys(in, 24);
    FUZZ_CHECK(q32TextureSetColorEntry(td, int32_t(keys.size()), keys.data()) == 1);
    const uint8_t keyTrick = in.ConsumeIntegral<uint8_t>() % 16;
    if (keyTrick == 0 && td->colors) // keys without a count
        td->colorCount = 0;
    if (keyTrick == 2 && td->colors) // a count beyond the array
        td->colorCount += in.ConsumeIntegralInRange<int32_t>(1, 4096);
    // The host's own key array, not a global block, or none for the count.
    ColorEntry *const globalKeys = td->colors;
    std::vector<ColorEntry> hostKeys = keys;
    if (keyTrick == 3)
        td->colors = nullptr;
    if (keyTrick == 4 && !hostKeys.empty())
        td->colors = hostKeys.data();
    const TextureData record = *td;

    // Sizes and images.
    const int32_t mode = Word(in, 0, 5);
    const int64_t pixels = PixelBudget(record);
    int32_t width = Word(in, 0, kMaxSide), height = Word(in, 0, kMaxSide);
    const bool hostileSize = width < 0 || height < 0 || int64_t(width) * height > INT32_MAX / 3;
    if (!hostileSize) {
        width %= kMaxSide + 1;
        height %= kMaxSide + 1;
        Fit(width, height, pixels);
    }
    auto side = [&](int32_t max) { return in.ConsumeIntegralInRange<int32_t>(0, max); };
    int32_t mw = side(kMaxSide), mh = side(kMaxSide);
    Fit(mw, mh, pixels);
    const uint8_t maskKind = in.ConsumeIntegral<uint8_t>() % 8;
    // Kinds: 0 none, 1 never existed, 2 freed, 3 a 24-bit image, 4 … 7 a mask.
    const Image mask = MakeImage(in, maskKind < 4 ? maskKind : 4, 1, mw, mh);
    const bool maskUsed = maskKind >= 4;
    const bool sizeKnown = maskKind != 3;

    int32_t dw = side(kMaxSide), dh = side(kMaxSide);
    Fit(dw, dh, pixels);
    const uint8_t destKind = in.ConsumeIntegral<uint8_t>() % 8;
    const bool destNull = destKind == 7;
    const Image dest = MakeImage(in, destKind >= 4 ? 0 : destKind == 0 ? 4 : destKind, 3, dw, dh);
    BufferHandle destSlot = destKind >= 4 ? 0 : dest.handle;
    const bool libraryMakes = destSlot == 0 && !destNull;
    const int32_t expectW = maskUsed ? mask.width : width,
                  expectH = maskUsed ? mask.height : height;

    const uint8_t indexKind = in.ConsumeIntegral<uint8_t>() % 8;
    int32_t iw = dest.bpp ? dest.width : expectW, ih = dest.bpp ? dest.height : expectH;
    if (indexKind == 6 || hostileSize) { // another size than the destination's
        iw = side(kMaxSide);
        ih = side(kMaxSide);
        Fit(iw, ih, pixels);
    }
    const Image index =
        MakeImage(in, indexKind < 4 ? indexKind : 4, 1, std::max(iw, 0), std::max(ih, 0));
    BufferHandle indexSlot = index.handle;
    const bool indexNull = indexKind == 7;

    const bool withTable = in.ConsumeIntegral<bool>();
    std::vector<uint8_t> tableOut(768, 0x5A);

    Recorder rec;
    ProgressHook hook{};
    const uint8_t hookKind = in.ConsumeIntegral<uint8_t>() % 4;
    hook.owner = 0xDEADu;
    hook.callback = hookKind == 1 ? nullptr : Callback;
    hook.hostWord = reinterpret_cast<uintptr_t>(&rec);
    hook.start = Word(in, 0, 10);
    hook.end = Word(in, 0, 100);
    rec.cancelAt =
        in.ConsumeIntegral<uint8_t>() < 128 ? -1 : in.ConsumeIntegralInRange<int32_t>(0, 120);
    const uint8_t meddle = in.ConsumeIntegral<uint8_t>();
    if (meddle < 96 && keyTrick != 1) {
        rec.meddle = Meddle(1 + meddle % 3);
        rec.meddleAt = in.ConsumeIntegralInRange<size_t>(0, 40);
        rec.td = td;
        rec.globalKeys = globalKeys;
        rec.keyCount = int32_t(keys.size());
    }
    const ProgressHook hookBefore = hook;
    // The keys as the render must read them: the first colorCount of the
    // array the record names, when it holds them.
    std::vector<ColorEntry> keysUsed;
    if (record.colorCount > 0 && record.colors && size_t(record.colorCount) <= keys.size())
        keysUsed.assign(record.colors, record.colors + record.colorCount);
    Failures failures;
    failures.Take(in, 10, 2);

    const std::vector<uint8_t> destBefore = Pixels(dest), indexBefore = Pixels(index);
    const std::vector<uint8_t> maskBefore = Pixels(mask);

    GenerateRequest req{};
    req.mode = mode;
    req.owner = nullptr;
    req.data = keyTrick == 1 ? nullptr : td;
    req.width = width;
    req.height = height;
    req.mask = mask.handle;
    req.dest = destNull ? nullptr : &destSlot;
    req.index = indexNull ? nullptr : &indexSlot;
    req.colorTableOut = withTable ? tableOut.data() : nullptr;
    req.hook = hookKind == 0 ? nullptr : &hook;

    c32ClearDLLErrInfo();
    failures.Arm();
    const int32_t r = q32GenerateTexture(req);
    const bool globalFailed = failures.GlobalFired(), imageFailed = failures.ImageFired();
    failures.Disarm();
    int32_t err[6] = {0, 0, 0, 0, 0, 0};
    const bool errSet = c32GetLastDLLErrInfo(err) != 0;

    FUZZ_CHECK(r == 0 || r == 1);
    // An allocation that failed fails the call, unless the hook's own
    // allocations took it.
    if ((globalFailed || imageFailed) && !rec.meddled)
        FUZZ_CHECK(r == 0 && errSet && err[1] == Q32_ERR_NO_MEMORY);
    // The caller's inputs stay as they were, but for the hook's meddling.
    const bool freed = rec.meddled && rec.meddle == kFree;
    const bool changed = rec.meddled && rec.meddle != kNested;
    if (!changed) {
        FUZZ_CHECK(std::memcmp(td, &record, sizeof record) == 0);
        FUZZ_CHECK(SameKeys(globalKeys, keys.data(), keys.size()));
    }
    FUZZ_CHECK(std::memcmp(&hook, &hookBefore, sizeof hook) == 0);
    FUZZ_CHECK(Pixels(mask) == maskBefore);
    FUZZ_CHECK(indexSlot == index.handle);
    if (!libraryMakes && !destNull)
        FUZZ_CHECK(destSlot == dest.handle);

    if (r == 0) {
        FUZZ_CHECK(Pixels(dest) == destBefore);
        FUZZ_CHECK(Pixels(index) == indexBefore);
        FUZZ_CHECK(tableOut == std::vector<uint8_t>(768, 0x5A));
        if (libraryMakes)
            FUZZ_CHECK(destSlot == 0);
        if (errSet) {
            FUZZ_CHECK(err[0] == 0 && err[2] == 0 && err[3] == 800);
            FUZZ_CHECK((err[1] == Q32_ERR_NO_MEMORY && err[4] == 100 && err[5] == 115) ||
                       ((err[1] == Q32_ERR_NO_MEMORY || err[1] == Q32_ERR_CANCELLED) &&
                        err[4] == 9 && err[5] == 1));
        }
        if (rec.cancelled)
            FUZZ_CHECK(errSet && err[1] == Q32_ERR_CANCELLED);
    } else {
        FUZZ_CHECK(!errSet && !rec.cancelled);
        FUZZ_CHECK(mode != 1 && mode != 4 && record.colorCount > 0 && record.colors);
        FUZZ_CHECK(keyTrick != 2 && keyTrick != 3);
        BufferHandle made = libraryMakes ? destSlot : dest.handle;
        int32_t w = -1, h = -1, bpp = -1;
        FUZZ_CHECK(made && buf32GetWHU(made, &w, &h, &bpp));
        FUZZ_CHECK(bpp == 3);
        if (libraryMakes && sizeKnown)
            FUZZ_CHECK(w == expectW && h == expectH);
        // A hook's meddling changes nothing of the image.
        if (rec.meddled) {
            Image out;
            out.handle = made;
            out.bpp = 3;
            out.width = w;
            out.height = h;
            FUZZ_CHECK(Pixels(out) == Reference(record, keysUsed, mask.handle, w, h));
        }
        if (withTable) {
            std::vector<uint8_t> expect(768, 0);
            q32Get256ColorTable(record.colorCount, keysUsed.data(), record.hue, 0, expect.data());
            FUZZ_CHECK(expect == tableOut);
        }
        // Without a mask, where the colour is one table entry, the image is
        // the index image looked up in the table.
        const bool oneEntry = record.betterQuality == 0 || record.noiseType == 3;
        if (oneEntry && !maskUsed && !indexNull && index.bpp == 1 && index.width == w &&
            index.height == h) {
            std::vector<uint8_t> table(768, 0);
            q32Get256ColorTable(record.colorCount, keysUsed.data(), record.hue, 0, table.data());
            Image out;
            out.handle = made;
            out.bpp = 3;
            out.width = w;
            out.height = h;
            const std::vector<uint8_t> px = Pixels(out), idx = Pixels(index);
            for (size_t i = 0; i < idx.size(); ++i)
                FUZZ_CHECK(std::memcmp(&px[3 * i], &table[3 * size_t(idx[i])], 3) == 0);
        }
        if (libraryMakes)
            buf32Free(destSlot);
    }

    // The hook's protocol: [1 with start] [2 rising] … 4 with end, nothing after.
    if (!rec.codes.empty()) {
        FUZZ_CHECK(hookKind >= 2 && rec.codes.back() == Q32_PROGRESS_END);
        FUZZ_CHECK(rec.values.back() == hook.end);
        int64_t last = hook.start;
        for (size_t i = 0; i + 1 < rec.codes.size(); ++i) {
            const int32_t code = rec.codes[i];
            if (code == Q32_PROGRESS_BEGIN) {
                FUZZ_CHECK(i == 0 && rec.values[i] == hook.start);
            } else {
                FUZZ_CHECK(code == Q32_PROGRESS_STEP && rec.values[i] > last);
                last = rec.values[i];
            }
        }
    }

    for (const Image *img : {&mask, &dest, &index})
        if (img->bpp)
            buf32Free(img->handle);
    FUZZ_CHECK(hostKeys.empty() ||
               std::memcmp(hostKeys.data(), keys.data(), keys.size() * sizeof(ColorEntry)) == 0);
    if (!freed) {
        if (!changed) {
            td->colorCount = int32_t(keys.size());
            td->colors = globalKeys;
        }
        FUZZ_CHECK(q32TextureDataFree(td) == 1);
    }
    balance.Check();
    return 0;
}
