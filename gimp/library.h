// The plug-in's side of the texture library: its settings, the record made
// from them, renders of a rectangle of the texture in bands of rows on
// several threads with progress and cancel, and the settings blob kept
// between runs.  Nothing here knows GIMP.
#ifndef Q32GIMP_LIBRARY_H
#define Q32GIMP_LIBRARY_H

#include "q32params.h"
#include "q32preset.h"
#include "q32txtur.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace q32gimp {

// Number of record fields the plug-in sets (betterQuality … backImage).
constexpr int kFieldCount = int(q32::kParamCount);
constexpr int kPaletteCount = q32::kPaletteCount;

// Palette choice: the keys of a new record, a predefined palette 1 … 53,
// or keys of the plug-in's own (from a preset file).
constexpr int32_t kPaletteNewRecord = 0;
constexpr int32_t kPaletteOwnKeys = -1;

struct Settings {
    int32_t fields[kFieldCount]; // in record order
    int32_t palette = kPaletteNewRecord;
    std::vector<ColorEntry> keys; // used when palette is kPaletteOwnKeys
    uint32_t seed = 0;            // q32RenderRect's seed, as q32tex's --seed

    Settings(); // the defaults of a new record
    int32_t &Field(int32_t TextureData::*member);
    int32_t Field(int32_t TextureData::*member) const;
};

// Owns a record made by q32TextureDataAlloc (td 0 when it could not be).
struct Record {
    TextureData *td = nullptr;
    Record();
    ~Record();
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;
};

// The settings' fields and keys into the record; false when the keys
// cannot be had or set.
bool MakeRecord(const Settings &s, Record &record);

// The parameter of column i of Settings::fields (record order).
const q32::ParamInfo &Param(int i);

// Keys of predefined palette 1 … 53, or of a new record for 0; false
// when the library has none.
bool PaletteKeys(int32_t palette, std::vector<ColorEntry> &keys);

// Colour table of the settings' keys with the given hue; false when there
// are no keys.
bool ColourTable(const Settings &s, int32_t hue, uint8_t table[768]);

// What a render hands back to its caller on the way, on the caller's
// thread: progress as a fraction 0 … 1 whenever the whole percent grows,
// and a question asked between bands and every 2 ms while the threads
// render, whose answer false stops the render.
class RenderObserver {
  public:
    virtual ~RenderObserver() = default;
    virtual void Progress(double /*fraction*/) {}
    virtual bool KeepGoing() { return true; }
};

// Unmerged: the host did not take the rendered pixels.  TooLarge: more
// than a host image holds (width × height × 3 bytes within kHostImageBytes).
enum class RenderStatus { Ok, Cancelled, NoMemory, TooLarge, Refused, Unmerged };

// The host's image limit, in bytes.
constexpr uint64_t kHostImageBytes = 0x7FFFFFFF;

// The rectangle (x, y, w, h) of a texture of width × height.
struct Area {
    int width = 0, height = 0;
    int x = 0, y = 0, w = 0, h = 0;
    static Area Whole(int width, int height) { return {width, height, 0, 0, width, height}; }
};

// Rows of 3-byte pixels, packed, rendered by the library.
struct Band {
    int y = 0, rows = 0; // the first row in the rectangle and the count
    const uint8_t *rgb = nullptr;
};
using BandSink = std::function<void(const Band &)>;

// Rows of a band.
constexpr int kBandRows = 64;

// The rendering threads of a machine: its cores.
int DefaultThreads();

// Renders the area of the settings' texture through q32RenderRect, in bands
// of kBandRows rows on `threads` threads (at least one besides the caller),
// and hands every band to sink on the calling thread, in order from the
// top.  Refused: the library renders nothing for these values, or the
// record could not be made; TooLarge for a texture beyond the library's
// image limit.  A cancel stops every thread within a row.
RenderStatus RenderBands(const Settings &s, const Area &area, int threads, RenderObserver *observer,
                         const BandSink &sink);

// A 24-bit texture rendered by the library, rows packed, owned here.
struct Texture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t *Pixel(int x, int y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
};

// The area's pixels into out (w × h) through RenderBands.
RenderStatus Render(const Settings &s, const Area &area, int threads, RenderObserver *observer,
                    Texture &out);

// One line for a failed render.
std::string StatusText(RenderStatus status);

// The settings of a preset file of q32tex, over the defaults of a new
// record, its values held to the dialog's ranges, with its seed; false with
// one line in message, settings untouched.
bool LoadPreset(const std::string &path, Settings &s, std::string &message);

// The settings as the bytes kept between runs, and back.  Decode is false
// (settings untouched) for bytes that are not a whole blob of this layout or
// of the one before the seed (whose seed is 0).
std::vector<uint8_t> Encode(const Settings &s);
bool Decode(const uint8_t *data, size_t size, Settings &s);

// Writes n texture colours over the colour of n RGBA pixels, keeping their
// alpha: bytes as they are, or floats of 0 … 1.
void PutColour(const uint8_t *rgb, uint8_t *rgba, size_t n);
void PutColour(const uint8_t *rgb, float *rgba, size_t n);

} // namespace q32gimp

#endif
