// The page's module, run in its Web Worker: the parameter table and the
// names as JSON, the record of a URL fragment (q32tex's render options) with
// a message for every value not taken, preset text in and out, and the
// render by rows through q32RenderRect into the module's own image, with
// the progress hook answered by the worker's JavaScript, and its normal map.
#include "json.h"
#include "q32ext.h"
#include "q32texture.h"
#include "record.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using q32web::Record;

// The worker's answer to a progress report: 0 stops the render.
EM_JS(int32_t, q32web_step, (int32_t code, int32_t value),
      { return Module.q32Step ? Module.q32Step(code, value) : 1; });

namespace {

// The current record and its image: RGB and heights of the whole texture,
// and the RGBA rows of the last band for the canvas.
struct Image {
    Record record;
    TextureData fields{};
    std::vector<ColorEntry> keys;
    int32_t width = 0, height = 0;
    int32_t tileRows = 0; // rows after these repeat the first ones (noise paths)
    uint8_t *rgb = nullptr;
    float *heights = nullptr;
    uint8_t *normals = nullptr; // made on demand
    uint8_t *band = nullptr;
    size_t bandBytes = 0;
    int32_t error = 0;
};

Image g_image;
std::string g_text; // the last string handed out
uint8_t g_palettes[q32::kPaletteCount * 768];

const char *Hand(std::string text) {
    g_text = std::move(text);
    return g_text.c_str();
}

int32_t Q32CALL Step(int32_t code, int32_t value, int32_t, uintptr_t) {
    return q32web_step(code, value);
}

std::vector<q32web::Pair> SplitQuery(const std::string &query) {
    std::vector<q32web::Pair> pairs;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string part = query.substr(start, end - start);
        const size_t eq = part.find('=');
        if (!part.empty())
            pairs.push_back({q32web::Unescape(part.substr(0, eq)),
                             eq == std::string::npos ? "" : q32web::Unescape(part.substr(eq + 1))});
        start = end + 1;
    }
    return pairs;
}

std::string Fragment(const std::vector<q32web::Pair> &pairs) {
    std::string out;
    for (const q32web::Pair &p : pairs) {
        out += (out.empty() ? "" : "&") + q32web::Escape(p.name);
        if (!p.value.empty() || p.name != "seamless")
            out += "=" + q32web::Escape(p.value);
    }
    return out;
}

std::string RecordJson(const Record &r) {
    q32web::Json j;
    j.Open('{');
    j.Key("fragment").String(Fragment(q32web::EssentialPairs(r)));
    j.Key("values").Open('{');
    for (const q32::ParamInfo &p : q32::kParams)
        j.Key(p.option).Int(r.preset.fields.*(p.field));
    j.Close('}');
    j.Key("palette").Int(r.preset.palette).Key("keys").Open('[');
    for (const ColorEntry &k : r.preset.keys)
        j.Open('[').Int(k.level).Int(k.r).Int(k.g).Int(k.b).Close(']');
    j.Close(']');
    j.Key("seed").Int(r.preset.seed).Key("width").Int(r.width).Key("height").Int(r.height);
    j.Key("sizeGiven").Bool(r.sizeGiven).Key("seamless").Bool(r.seamless);
    j.Key("preset").String(r.presetName);
    j.Key("tile").Open('{').Key("width").Int(r.tiling.width).Key("height").Int(r.tiling.height);
    j.Key("tiles").Bool(r.tiling.tiles).Key("why").String(r.tiling.why).Close('}');
    j.Key("messages").Open('{');
    for (const auto &m : r.messages)
        j.Key(m.first).String(m.second);
    j.Close('}');
    j.Close('}');
    return j.Text();
}

void FreeImage() {
    std::free(g_image.rgb);
    std::free(g_image.heights);
    std::free(g_image.band);
    std::free(g_image.normals);
    g_image.rgb = g_image.band = g_image.normals = nullptr;
    g_image.heights = nullptr;
    g_image.bandBytes = 0;
}

} // namespace

extern "C" {

// The parameter table, the names, the shipped presets and the page's limits.
EMSCRIPTEN_KEEPALIVE const char *q32web_describe() {
    return Hand(q32web::DescribeJson());
}

// Reads a fragment ("noise=turbulence&amplitude=120", percent-encoded) as the
// current record; its JSON, with the fragment that says it in fewest pairs.
EMSCRIPTEN_KEEPALIVE const char *q32web_record(const char *query) {
    Record r = q32web::ReadRecord(SplitQuery(query ? query : ""));
    const std::string json = RecordJson(r);
    g_image.record = std::move(r);
    return Hand(json);
}

// The preset file of the current record (its size included).
EMSCRIPTEN_KEEPALIVE const char *q32web_preset_text() {
    q32preset::Preset p = g_image.record.preset;
    p.width = g_image.record.width;
    p.height = g_image.record.height;
    return Hand(q32preset::PresetText(p, "saved from the q32txtur page"));
}

// A preset file's text as a fragment: {"fragment": …} or {"message": …}.
EMSCRIPTEN_KEEPALIVE const char *q32web_preset_fragment(const char *text) {
    std::vector<q32web::Pair> pairs;
    std::string message;
    q32web::Json j;
    j.Open('{');
    if (q32web::PresetPairs(text ? text : "", pairs, message))
        j.Key("fragment").String(Fragment(q32web::EssentialPairs(q32web::ReadRecord(pairs))));
    else
        j.Key("message").String(message);
    j.Close('}');
    return Hand(j.Text());
}

// The predefined palettes' colour tables with a hue, 768 bytes each, for the palette strips.
EMSCRIPTEN_KEEPALIVE const uint8_t *q32web_palettes(int32_t hue) {
    int32_t count = 0;
    for (int32_t n = 1; n <= q32::kPaletteCount; ++n)
        q32GetPredefined256ColorTable(n, hue, &count, nullptr, g_palettes + 768 * (n - 1));
    return g_palettes;
}

// Makes the current record's image: 1, or 0 when the record cannot render
// or the memory cannot be had (q32web_error says which).
EMSCRIPTEN_KEEPALIVE int32_t q32web_begin() {
    Image &im = g_image;
    FreeImage();
    im.error = 0;
    im.keys = im.record.preset.keys;
    if (!q32web::RenderFields(im.record, im.fields)) {
        im.error = Q32_ERR_BAD_REQUEST;
        return 0;
    }
    im.fields.colorCount = int32_t(im.keys.size());
    im.fields.colors = im.keys.data();
    im.width = im.record.width;
    im.height = im.record.height;
    // The noise paths copy the first tile's rows over the image.
    im.tileRows = im.fields.noiseType != Q32_NOISE_EMBOSS && im.record.tiling.height > 0
                      ? int32_t(std::min<int64_t>(im.record.tiling.height, im.height))
                      : 0;
    const size_t pixels = size_t(im.width) * size_t(im.height);
    im.rgb = static_cast<uint8_t *>(std::malloc(3 * pixels));
    im.heights = static_cast<float *>(std::malloc(sizeof(float) * pixels));
    if (!im.rgb || !im.heights) {
        FreeImage();
        im.error = Q32_ERR_NO_MEMORY;
        return 0;
    }
    return 1;
}

// Renders rows y0 … y0 + h − 1 of the image (those below the first tile
// copied from it) and their RGBA into q32web_band: 1, or 0 after a cancel or
// a failure (q32web_error).
EMSCRIPTEN_KEEPALIVE int32_t q32web_rows(int32_t y0, int32_t h) {
    Image &im = g_image;
    if (!im.rgb || y0 < 0 || h < 1 || h > im.height - y0)
        return 0;
    const size_t w = size_t(im.width);
    if (im.bandBytes < 4 * w * size_t(h)) {
        std::free(im.band);
        im.bandBytes = 4 * w * size_t(h);
        im.band = static_cast<uint8_t *>(std::malloc(im.bandBytes));
        if (!im.band) {
            im.bandBytes = 0;
            im.error = Q32_ERR_NO_MEMORY;
            return 0;
        }
    }
    const int32_t computed = im.tileRows > 0 ? std::clamp(im.tileRows - y0, 0, h) : h;
    if (computed > 0) {
        const ProgressHook hook{0, Step, 0, 0, 100};
        Q32RectRequest q{};
        q.size = sizeof q;
        q.data = &im.fields;
        q.width = im.width;
        q.height = im.height;
        q.x = 0;
        q.y = y0;
        q.w = im.width;
        q.h = computed;
        q.seed = im.record.preset.seed;
        q.rgb = im.rgb + 3 * w * size_t(y0);
        q.rgbStride = ptrdiff_t(3 * w);
        q.heights = im.heights + w * size_t(y0);
        q.heightStride = ptrdiff_t(sizeof(float) * w);
        q.hook = &hook;
        if (!q32RenderRect(&q)) {
            im.error = q.error;
            return 0;
        }
    }
    for (int32_t y = y0 + computed; y < y0 + h; ++y) {
        const size_t from = size_t(y % im.tileRows);
        std::memcpy(im.rgb + 3 * w * size_t(y), im.rgb + 3 * w * from, 3 * w);
        std::memcpy(im.heights + w * size_t(y), im.heights + w * from, sizeof(float) * w);
    }
    const uint8_t *src = im.rgb + 3 * w * size_t(y0);
    for (size_t i = 0, n = w * size_t(h); i < n; ++i) {
        std::memcpy(im.band + 4 * i, src + 3 * i, 3);
        im.band[4 * i + 3] = 255;
    }
    return 1;
}

EMSCRIPTEN_KEEPALIVE const uint8_t *q32web_band() {
    return g_image.band;
}
EMSCRIPTEN_KEEPALIVE const uint8_t *q32web_rgb() {
    return g_image.rgb;
}
EMSCRIPTEN_KEEPALIVE const float *q32web_heights() {
    return g_image.heights;
}
// The 8-bit normal map of the rendered image, as q32tex render --normal
// writes it: differences wrapped where the image is whole tiles, green up
// (OpenGL) or down (DirectX).  Null when memory runs out or the strength is
// outside 0 … 10000 (q32web_error says which).
EMSCRIPTEN_KEEPALIVE const uint8_t *q32web_normals(double strength, int32_t yDown) {
    Image &im = g_image;
    if (!im.heights || !(strength >= 0.0 && strength <= 10000.0)) {
        im.error = Q32_ERR_BAD_STRENGTH;
        return nullptr;
    }
    std::free(im.normals);
    im.normals = static_cast<uint8_t *>(std::malloc(3 * size_t(im.width) * size_t(im.height)));
    if (!im.normals) {
        im.error = Q32_ERR_NO_MEMORY;
        return nullptr;
    }
    const q32preset::Tiling t = q32preset::TilingOf(im.fields);
    const bool wrap = t.tiles && im.width % t.width == 0 && im.height % t.height == 0;
    Q32NormalRequest q{};
    q.size = sizeof q;
    q.heights = im.heights;
    q.heightStride = ptrdiff_t(sizeof(float)) * im.width;
    q.width = q.w = im.width;
    q.height = q.h = im.height;
    q.strength = float(strength);
    q.flags = (wrap ? uint32_t(Q32_NORMAL_WRAP) : 0u) | (yDown ? uint32_t(Q32_NORMAL_Y_DOWN) : 0u);
    q.rgb = im.normals;
    q.rgbStride = 3 * ptrdiff_t(im.width);
    if (!q32NormalMap(&q)) {
        im.error = q.error;
        return nullptr;
    }
    return im.normals;
}

// The error of the last failed call, with its text.
EMSCRIPTEN_KEEPALIVE int32_t q32web_error() {
    return g_image.error;
}
EMSCRIPTEN_KEEPALIVE const char *q32web_error_text(int32_t code) {
    return q32ErrorText(code);
}

} // extern "C"
