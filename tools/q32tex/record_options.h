// The options that make a record, shared by render and info: --preset, the
// fields, --palette, --keys, --seed, --size and --force, applied as the
// README says (the defaults, then the preset, then the options in order).
#ifndef Q32TEX_RECORD_OPTIONS_H
#define Q32TEX_RECORD_OPTIONS_H

#include "options.h"

#include <string>
#include <vector>

namespace q32tex {

constexpr int32_t kDefaultSide = 256;

struct RecordSetup {
    q32preset::Preset preset;
    std::string presetPath; // the file read, "" for none
    bool force = false;
    bool sizeGiven = false; // by --size or the preset's size
    int32_t width = kDefaultSide, height = kDefaultSide;
};

void AddRecordOptions(std::vector<OptionDef> &defs);
bool IsRecordOption(const std::string &name);
RecordSetup ReadRecordOptions(const std::vector<ParsedArg> &parsed);
// Usage error for a seed that would change nothing.
void CheckSeed(const RecordSetup &setup);
// The help of the record options, in aligned columns.
std::string RecordOptionsHelp();

// The shipped presets: <executable>/../share/q32txtur/presets when it
// exists (the build tree links it to the sources'), else "".
std::string PresetDir();
// Their names, without ".preset", sorted.
std::vector<std::string> ShippedPresets();
// A preset argument: a file as given when it exists or the text has a '/',
// else the shipped preset of that name; neither is a failure that lists
// the shipped names.
std::string FindPreset(const std::string &text);

} // namespace q32tex

#endif
