/*
 * Maps palette numbers to names and back through one table, where a name's position plus one is
 * its number. Lookup by name folds both the request and each table entry the same way and compares
 * the results whole, so reordering the table renumbers the palettes.
 */
#include "palette_names.h"

#include <cctype>

namespace q32tex {

namespace {

// As the library's catalogue names them; a test keeps the two in step.
const char *const kNames[kPaletteCount] = {
    "Sky",           "Pale wood",    "Embers",         "White marble", "Ocean",
    "Autumn leaves", "Sunset",       "Oak",            "Granite",      "Copper",
    "Gold",          "Default",      "Emerald",        "Spectrum",     "Lava",
    "Malachite",     "Sky II",       "Dunes",          "Glacier",      "Moss",
    "Cedar",         "Agate",        "Violet to amber", "Neon",        "Lapis lazuli",
    "Mahogany",      "Pastel",       "Opal",           "Steel",        "Amethyst",
    "Terracotta",    "Thunderstorm", "Aurora",         "Cold to hot",  "Black marble",
    "Ruby",          "Peacock",      "Cherry blossom", "Canyon",       "Jade",
    "Moonlight",     "Tiger's eye",  "Heat map",       "Verdigris",    "Zebra",
    "Soap film",     "Stained glass", "Grey ramp",     "Cocoa",        "Slate",
    "Nebula",        "Citrus",       "Abyss",
};

// "Sky II", "sky-ii" and "SKY_II" all become "skyii". The cast matters because std::tolower is
// undefined for negative char values.
std::string fold(const std::string &s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '-' && c != '_')
            out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

const char *paletteName(int n) { return n >= 1 && n <= kPaletteCount ? kNames[n - 1] : nullptr; }

int paletteByName(const std::string &name) {
    const std::string want = fold(name);
    // Text of separators alone, such as "--", folds to nothing and ends at 0, which paletteName in
    // turn answers with nullptr.
    for (int n = 1; n <= kPaletteCount; ++n)
        if (!want.empty() && fold(kNames[n - 1]) == want)
            return n;
    return 0;
}

} // namespace q32tex
