// Command-line parsing and the errors of q32tex: one line for stderr and the
// exit code, thrown as ToolError and caught in main.
#ifndef Q32TEX_OPTIONS_H
#define Q32TEX_OPTIONS_H

#include "q32preset.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace q32tex {

// Exit codes; a signal ends the command with 128 + its number.
enum {
    kExitOk = 0,
    kExitFailure = 1, // a file could not be read or written, the library failed
    kExitUsage = 2,   // bad option or value; a preset, mask or index image of the wrong content
    kExitSignal = 128 // + the signal's number
};

struct ToolError : std::runtime_error {
    int code;
    ToolError(int c, const std::string &msg) : std::runtime_error(msg), code(c) {}
};
[[noreturn]] void UsageError(const std::string &msg);
[[noreturn]] void Failure(const std::string &msg);

// One option a command accepts: name without dashes, shortName a letter or 0.
// optionalValue: an option without a value that also takes --name=VALUE.
struct OptionDef {
    const char *name;
    bool takesValue;
    char shortName = 0;
    bool optionalValue = false;
};

struct ParsedArg {
    std::string name;  // option name, empty for a positional argument
    std::string value; // the option's value or the positional text
};

// Thrown by ParseArgs when --help or -h is given as an option: the command's
// help is printed instead of running it.
struct HelpWanted {};

// Splits arguments into options (--name value, --name=value, -x value,
// -xvalue) and positionals.  "--" ends the options; "-" alone is a
// positional.  Unknown options are usage errors that name the nearest known
// one; a value that is itself an option ("-o --help") is a usage error.
// Throws HelpWanted before anything else when help is asked for.
std::vector<ParsedArg> ParseArgs(const std::vector<std::string> &args,
                                 const std::vector<OptionDef> &defs, const std::string &command);
bool HasFlag(const std::vector<ParsedArg> &parsed, const char *name);

// Throwing forms of the q32preset parsers: a bad value is a usage error.
// Where --force applies (the record's fields, keys, recolour's
// palette and hue), a value that --force would let through is refused with
// "(--force passes it on)".
int32_t ParseRanged(const std::string &text, int32_t lo, int32_t hi, bool force,
                    const std::string &what);
int32_t ParseForceable(const std::string &text, int32_t lo, int32_t hi, bool force,
                       const std::string &what);
void ParseSize(const std::string &text, int32_t &width, int32_t &height);
std::vector<ColorEntry> ParseKeys(const std::string &text, bool force, const std::string &what);
// Sets a parameter option (x-size, noise, …) or preset field (xSize, …);
// false when name is neither.
bool SetParam(TextureData &fields, const std::string &name, const std::string &value, bool force,
              const std::string &what);
// hint: --force lets a palette number outside 1 … 53 through (recolour).
int32_t ParsePalette(const std::string &text, bool force, const std::string &what,
                     bool hint = false);
// A finite decimal number in lo … hi.
double ParseNumber(const std::string &text, double lo, double hi, const std::string &what);
std::vector<ColorEntry> KeysOfPalette(int32_t palette, const std::string &what);
// Reads a preset file onto preset: a file that cannot be read is a
// failure, bad content a usage error, a signal during the read a cancel.
void LoadPreset(const std::string &path, q32preset::Preset &preset, bool force);
// The same for a file that must be a regular one: false, with nothing read,
// for anything else (a FIFO, a device).
bool LoadRegularPreset(const std::string &path, q32preset::Preset &preset, bool force);

} // namespace q32tex

#endif
