// Short names of the predefined palettes, for labels and --palette NAME.
#ifndef Q32TEX_PALETTE_NAMES_H
#define Q32TEX_PALETTE_NAMES_H

#include <string>

namespace q32tex {

constexpr int kPaletteCount = 53;

// Name of palette 1 … 53 ("Sky", "Oak", …), or nullptr outside.
const char *paletteName(int n);
// Number of the palette whose name matches, ignoring case, spaces, '-' and
// '_' ("white-marble", "WhiteMarble"); 0 when none does.
int paletteByName(const std::string &name);

} // namespace q32tex

#endif
