// Command-line parsing, record options and preset files of q32tex.
#ifndef Q32TEX_OPTIONS_H
#define Q32TEX_OPTIONS_H

#include "library.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace q32tex {

// Exit codes.
enum {
    kExitOk = 0,
    kExitFailure = 1,   // a file could not be read or written, the library failed
    kExitUsage = 2,     // unknown option, bad or out-of-range value
    kExitCancelled = 130 // Ctrl-C (SIGINT) during the command
};

// A failure of the command: one line for stderr and the exit code.
struct ToolError : std::runtime_error {
    int code;
    ToolError(int c, const std::string &msg) : std::runtime_error(msg), code(c) {}
};
[[noreturn]] void usageError(const std::string &msg);
[[noreturn]] void failure(const std::string &msg);

// One option a command accepts.  name without dashes; shortName a single
// letter or 0.
struct OptionDef {
    const char *name;
    bool takesValue;
    char shortName = 0;
};

struct ParsedArg {
    std::string name;  // option name, empty for a positional argument
    std::string value; // the option's value or the positional text
};

// Splits arguments into options (--name value, --name=value, -x value) and
// positionals.  "--" ends the options.  Unknown options are usage errors.
std::vector<ParsedArg> parseArgs(const std::vector<std::string> &args,
                                 const std::vector<OptionDef> &defs,
                                 const std::string &command);

// Strict integer: optional sign and decimal digits only, within int32.
bool parseInt(const std::string &text, int32_t &out);
// Integer in [lo, hi] unless force; what names the value in messages.
int32_t parseRanged(const std::string &text, int32_t lo, int32_t hi, bool force,
                    const std::string &what);
// "WxH" with both sides 1 … kMaxPngSide.
void parseSize(const std::string &text, int &width, int &height);

// Colour keys "L:R,G,B/L:R,G,B/…".  Levels 0 … 255 unless force; colours
// always 0 … 255.
std::vector<ColorEntry> parseKeys(const std::string &text, bool force, const std::string &what);
std::string formatKey(const ColorEntry &key);

// Sets the record field of a parameter option (x-size, noise, …) or preset
// field (xSize, noiseType, …).  Returns false when name is neither.
bool setParam(TextureData &record, const std::string &name, const std::string &value,
              bool force, const std::string &what);

// Preset files: "field = value" lines in any order, '#' comments, blank
// lines; field names as in TextureData (xSize, noiseType, …) or as the
// options spell them (x-size, noise, …); "palette = N" takes the keys of a
// predefined palette and "key = L:R,G,B" lines (one per key, in order) give
// explicit keys.  Fields not named keep their values.
void loadPreset(const std::string &path, Record &record, bool force);
std::string presetText(const TextureData &record, const std::string &title);

// A palette number 1 … 53 (any number with force) or a palette name.
int32_t parsePalette(const std::string &text, bool force, const std::string &what);
// Keys of palette 1 … 53 through the library; usage error naming what
// when the library has no such palette.
std::vector<ColorEntry> keysOfPalette(int32_t palette, const std::string &what);

} // namespace q32tex

#endif
