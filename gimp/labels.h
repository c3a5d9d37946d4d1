// What the plug-in shows besides the parameter table: its procedure and
// binary, the fields' titles and the pattern and palette choices.
#ifndef Q32GIMP_LABELS_H
#define Q32GIMP_LABELS_H

#include "q32params.h"

#include <string>

namespace q32gimp {

inline constexpr const char kProcedure[] = "plug-in-q32-texture";
inline constexpr const char kBinary[] = "q32txtur-gimp";

// The field's dialog label without its trailing range and colon:
// "Hi freq (1..10):" -> "Hi freq".  The scale entries show the real range.
std::string FieldTitle(const q32::ParamInfo &p);

// Label of background pattern 1 … 16 ("9 grid"), "None" for every other value.
std::string PatternLabel(int kind);

// Label of palette choice 0 (the keys of a new record) or 1 … 53.
std::string PaletteLabel(int palette);

} // namespace q32gimp

#endif
