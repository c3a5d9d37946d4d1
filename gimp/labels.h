// What the plug-in and the GEGL operation show besides the parameter table:
// the plug-in's procedure and binary, the fields' titles, their meanings as
// sentences and the names of the noise, pattern and palette choices.
#ifndef Q32GIMP_LABELS_H
#define Q32GIMP_LABELS_H

#include "q32params.h"

#include <string>

namespace q32gimp {

inline constexpr const char kProcedure[] = "plug-in-q32-texture";
inline constexpr const char kBinary[] = "q32txtur-gimp";

// What the seed does, one sentence without a full stop, as q32tex's --seed.
inline constexpr const char kSeedMeaning[] =
    "0 renders the record's own texture; any other seed an independent texture of the same "
    "kind, as q32tex --seed does";

// The field's dialog label without its trailing range and colon:
// "Hi freq (1..10):" -> "Hi freq".  The scale entries show the real range.
std::string FieldTitle(const q32::ParamInfo &p);

// A title for every field: FieldTitle for the slider rows, the option
// spelled as words for the buttons ("better-quality" -> "Better quality").
std::string DisplayTitle(const q32::ParamInfo &p);

// The field's meaning as a sentence: a capital first and a full stop.
std::string Sentence(const q32::ParamInfo &p);

// Label of noise type 0 … 3 ("2 turbulence").
std::string NoiseLabel(int type);

// Label of background pattern 1 … 16 ("9 grid"), "None" for every other value.
std::string PatternLabel(int kind);

// Label of palette choice 0 (the keys of a new record) or 1 … 53.
std::string PaletteLabel(int palette);

} // namespace q32gimp

#endif
