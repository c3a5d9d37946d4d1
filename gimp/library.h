// The plug-in's side of the texture library: its settings, the record made
// from them, a render into a host image with progress and cancel, and the
// settings blob kept between runs.  Nothing here knows GIMP.
#ifndef Q32GIMP_LIBRARY_H
#define Q32GIMP_LIBRARY_H

#include "q32params.h"
#include "q32preset.h"
#include "q32txtur.h"

#include <cstdint>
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

    Settings(); // the defaults of a new record
    int32_t &Field(int32_t TextureData::*member);
    int32_t Field(int32_t TextureData::*member) const;
};

// The parameter of column i of Settings::fields (record order).
const q32::ParamInfo &Param(int i);

// Keys of predefined palette 1 … 53, or of a new record for 0; false
// when the library has none.
bool PaletteKeys(int32_t palette, std::vector<ColorEntry> &keys);

// Colour table of the settings' keys with the given hue; false when there
// are no keys.
bool ColourTable(const Settings &s, int32_t hue, uint8_t table[768]);

// What a render hands back to its caller on the way: progress as a
// fraction 0 … 1 whenever the whole percent grows, and a question asked
// after every row, whose answer false stops the render.
class RenderObserver {
  public:
    virtual ~RenderObserver() = default;
    virtual void Progress(double /*fraction*/) {}
    virtual bool KeepGoing() { return true; }
};

// Unmerged: the host did not take the rendered pixels.
enum class RenderStatus { Ok, Cancelled, NoMemory, Refused, Unmerged };

// A 24-bit texture rendered by the library, rows packed, owned here.
struct Texture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t *Pixel(int x, int y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
};

// Renders the settings at width × height through q32GenerateTexture
// (mode 2) into an image the library allocates.  Refused: the library
// rendered nothing for these values (no error code), or the record could
// not be made.
RenderStatus Render(const Settings &s, int width, int height, RenderObserver *observer,
                    Texture &out);

// One line for a failed render.
std::string StatusText(RenderStatus status);

// The settings of a preset file of q32tex, over the defaults of a new
// record, its values held to the dialog's ranges (a seed is not a field);
// false with one line in message, settings untouched.
bool LoadPreset(const std::string &path, Settings &s, std::string &message);

// The settings as the bytes kept between runs, and back.  Decode is false
// (settings untouched) for bytes that are not a whole blob of this layout.
std::vector<uint8_t> Encode(const Settings &s);
bool Decode(const uint8_t *data, size_t size, Settings &s);

// Writes n texture colours over the colour of n RGBA pixels, keeping their
// alpha: bytes as they are, or floats of 0 … 1.
void PutColour(const uint8_t *rgb, uint8_t *rgba, size_t n);
void PutColour(const uint8_t *rgb, float *rgba, size_t n);

} // namespace q32gimp

#endif
