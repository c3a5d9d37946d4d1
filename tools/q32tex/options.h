// Command-line parsing, record options and preset files of q32tex.
#ifndef Q32TEX_OPTIONS_H
#define Q32TEX_OPTIONS_H

#include "library.h"
#include "q32preset.h"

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

// Throwing forms of the q32preset parsers: a bad value is a usage error.
int32_t parseRanged(const std::string &text, int32_t lo, int32_t hi, bool force,
                    const std::string &what);
// "WxH" with both sides 1 … kMaxPngSide.
void parseSize(const std::string &text, int &width, int &height);
std::vector<ColorEntry> parseKeys(const std::string &text, bool force, const std::string &what);
// Sets the record field of a parameter option (x-size, noise, …) or preset
// field (xSize, noiseType, …).  Returns false when name is neither.
bool setParam(TextureData &record, const std::string &name, const std::string &value,
              bool force, const std::string &what);
// A palette number 1 … 53 (any number with force) or a palette name.
int32_t parsePalette(const std::string &text, bool force, const std::string &what);
// Keys of palette 1 … 53 through the library; usage error naming what
// when the library has no such palette.
std::vector<ColorEntry> keysOfPalette(int32_t palette, const std::string &what);

// Reads a preset file onto preset (see q32preset.h): a file that cannot be
// read is a failure, bad content a usage error.
void loadPreset(const std::string &path, q32preset::Preset &preset, bool force);
// Writes the preset's fields and keys into the record.
void applyPreset(const q32preset::Preset &preset, Record &record);

} // namespace q32tex

#endif
