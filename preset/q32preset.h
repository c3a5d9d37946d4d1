// q32preset: the preset files of q32tex and the value syntax they share with
// the tool's options (numbers, noise types, patterns, palettes, colour keys,
// sizes).  Over the library's public header only; nothing here throws but
// std::bad_alloc: every failure comes back as false (or a Status) with one
// line of text in message.
//
// A preset file is text, one "field = value" line each, '#' comments and
// blank lines ignored:
//   - the record's fields by their names (xSize, noiseType, …) or as the
//     tool's options spell them (x-size, noise, …);
//   - "palette = N|NAME" (the keys of a predefined palette) or one
//     "key = LEVEL:R,G,B" line per colour key, in order (not both);
//   - "seed = N" (q32RenderRect's seed) and "size = WxH".
// Fields not named keep the values the preset had before reading.  A preset
// that names a palette but no hue renders the palette unshifted (hue 0).
#ifndef Q32PRESET_H
#define Q32PRESET_H

#include "q32names.h"
#include "q32params.h"
#include "q32txtur.h"

#include <cstdint>
#include <string>
#include <vector>

namespace q32preset {

// The counts and names of q32names.h.
using q32::kNoiseCount;
using q32::kPaletteCount;
using q32::kPatternCount;
using q32::PaletteName;
using q32::PatternName;

// Largest side of "size = WxH" and of the tool's --size.
constexpr int32_t kMaxSide = 65535;
// Largest seed: q32RenderRect's seed takes every 32-bit unsigned value.
constexpr uint32_t kMaxSeed = 4294967295u;
// Longest text echoed back in a message (see Echo).
constexpr size_t kEchoLimit = 200;

// What a read gives: Ok, a file that cannot be read (the tool's exit 1), or
// content that is not a valid preset (exit 2).
enum class Status { Ok = 0, ReadFailed = 1, BadContent = 2 };

// Everything a preset describes.
struct Preset {
    // The fourteen parameter fields; colorCount and colors are not used.
    TextureData fields{};
    // The colour keys, always given (the default palette unless a file or
    // the caller names others).
    std::vector<ColorEntry> keys;
    // The predefined palette the keys were taken from, 0 for explicit keys.
    int32_t palette = 0;
    // The seed of q32RenderRect: 0 the record's own texture, any other an
    // independent one of the same kind (its own noise basis and emboss
    // draws); 0 … kMaxSeed.
    uint32_t seed = 0;
    // "size = WxH", 0 × 0 when not given.
    int32_t width = 0, height = 0;
};

// The defaults of a new record with the default palette (palette 12).
Preset DefaultPreset();

// Reads the lines of text onto preset.  name (a path) starts every message,
// with the line number.  force lets field values and key levels outside the
// dialog's ranges through.  On failure preset may hold some of the lines.
Status ParsePreset(const std::string &text, const std::string &name, bool force, Preset &preset,
                   std::string &message);
// Reads a whole file into out: ReadFailed with a message when it cannot be
// opened or read, BadContent (message left to the caller) above limit bytes.
Status ReadFile(const std::string &path, size_t limit, std::string &out, std::string &message);
// ParsePreset of a file of at most 1 MiB.
Status ReadPreset(const std::string &path, bool force, Preset &preset, std::string &message);

// The text of a preset: every field in the record's order, the seed when it
// is not 0, the size when given, and "palette = NAME" when the keys are an
// unchanged predefined palette, else one "key =" line per key.  title, when
// not empty, goes into the first comment line.
std::string PresetText(const Preset &preset, const std::string &title = "");

// The fields a render uses: the preset's own.  The seed is not a field: a
// render passes it to q32RenderRect (Q32RectRequest.seed).  Always true.
bool RenderFields(const Preset &preset, TextureData &fields, std::string &message);
// Writes the fields and the keys into a record made by the library.
bool ApplyPreset(const Preset &preset, TextureData *record, std::string &message);

// ---- values ------------------------------------------------------------
// Each names the value by what ("--hue", "wood.preset:3") in its message.
// Messages name no program's options: one whose --force (or the like) lets
// a refused value through says so itself.

// Optional sign and decimal digits, within 32 bits.
bool ParseInt(const std::string &text, int32_t &out);
// A seed: decimal digits, 0 … kMaxSeed.
bool ParseSeed(const std::string &text, const std::string &what, uint32_t &seed,
               std::string &message);
// A whole number in lo … hi (any 32-bit number with force).
bool ParseRanged(const std::string &text, int32_t lo, int32_t hi, bool force,
                 const std::string &what, int32_t &out, std::string &message);
// "WxH", each side 1 … kMaxSide.
bool ParseSize(const std::string &text, int32_t &width, int32_t &height, std::string &message);
// "LEVEL:R,G,B", levels 0 … 255 (any with force), colours 0 … 255.
bool ParseKey(const std::string &text, bool force, const std::string &what, ColorEntry &key,
              std::string &message);
// Keys separated by '/'.
bool ParseKeys(const std::string &text, bool force, const std::string &what,
               std::vector<ColorEntry> &keys, std::string &message);
std::string FormatKey(const ColorEntry &key);
// A name as presets and options spell it: lower case, spaces as '-', no
// apostrophe ("Tiger's Eye" is tigers-eye).
std::string SpelledName(const char *name);

// The fourteen parameters in the order of the record's words.
const q32::ParamInfo *const *ParamsInRecordOrder();
// The parameter of a field name or option name, or nullptr.
const q32::ParamInfo *FindParam(const std::string &name);
// Sets one parameter from its text: a number in the dialog's range (any
// with force), or for noiseType a noise name, for backImage a pattern name.
bool SetParam(TextureData &fields, const q32::ParamInfo &param, const std::string &value,
              bool force, const std::string &what, std::string &message);

// Names ignore case, spaces, '-', '_' and apostrophes ("white-marble",
// "WhiteMarble", "tigers-eye").
int PaletteByName(const std::string &name); // 0 when none matches
// A palette number 1 … 53 (any with force) or name.
bool ParsePalette(const std::string &text, bool force, const std::string &what, int32_t &palette,
                  std::string &message);
// The keys of predefined palette 1 … 53, from the library.
bool PaletteKeys(int32_t palette, std::vector<ColorEntry> &keys);
// The predefined palette whose keys equal keys (the lower number when two
// do), 0 when none.
int32_t PaletteOfKeys(const std::vector<ColorEntry> &keys);

// Pattern kinds 0 … 16 by q32::kPatternNames.
int PatternByName(const std::string &name); // -1 when none matches
// Noise types 0 … 3 by q32::kNoiseNames.
int NoiseByName(const std::string &name); // -1 when none matches

// Text for a message: control characters and bytes above 126 as \n, \t or
// \xHH, cut to kEchoLimit bytes with "..." after a cut.
std::string Echo(const std::string &text);

} // namespace q32preset

#endif
