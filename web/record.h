// The page's record: q32tex's render options (the URL fragment's pairs)
// read onto a preset the way q32tex reads its command line, with a message
// for every value that is not taken instead of an exit.
#ifndef Q32WEB_RECORD_H
#define Q32WEB_RECORD_H

#include "q32names.h"
#include "q32preset.h"
#include "q32texture.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace q32web {

// Largest image the page renders: sides up to kMaxSide, kMaxPixels in all
// (q32tex takes 65535 a side; a browser holds far less).
constexpr int32_t kMaxSide = 8192;
constexpr int64_t kMaxPixels = int64_t(4096) * 4096;
constexpr int32_t kDefaultSide = 256;

struct Pair {
    std::string name, value;
};

struct ShippedPreset {
    const char *name;
    const char *text;
};
// The presets of tools/presets, compiled in (presets.cpp, made by CMake).
extern const ShippedPreset kShippedPresets[];
extern const int kShippedPresetCount;

struct Record {
    q32preset::Preset preset; // fields, keys, palette, seed (size: width, height)
    std::string presetName;   // the shipped preset read first, "" for none
    bool paletteGiven = false, keysGiven = false, seamless = false, sizeGiven = false;
    int32_t width = kDefaultSide, height = kDefaultSide;
    q32preset::Tiling tiling;
    // Option → why its value was not taken ("" for options the page does
    // not know).
    std::map<std::string, std::string> messages;
    // The pairs taken, one per option, values as q32tex spells them.
    std::vector<Pair> pairs;
};

// The options the fragment may name, in the order they are written: preset,
// the fourteen fields in the record's order, palette, keys, seed, size,
// seamless.
const std::vector<std::string> &OptionOrder();

// Reads the pairs (decoded; a later pair of an option replaces an earlier
// one) as q32tex render reads its options, then the page's size limits.
Record ReadRecord(const std::vector<Pair> &pairs);

// The pairs of r without those that change nothing (the record read without
// a pair equals the record read with it), in OptionOrder.
std::vector<Pair> EssentialPairs(const Record &r);

// The fields a render takes (the seed applied), false when they leave 32
// bits (ReadRecord has refused such seeds already).
bool RenderFields(const Record &r, TextureData &fields);

// The pairs that give a preset file's record, or false with a message.
bool PresetPairs(const std::string &text, std::vector<Pair> &pairs, std::string &message);

} // namespace q32web

#endif
