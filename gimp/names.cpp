/*
 * Makes display text from a parameter row or from the number of a pattern or palette, with a
 * fallback text for numbers that have no name.
 */
#include "names.h"

#include "palette_names.h"

namespace q32gimp {

std::string fieldTitle(const q32::ParamInfo &p) {
    if (!p.label)
        return p.name;
    std::string text = p.label;
    // Cuts "Hi freq (1..10):" down to "Hi freq"; a label without a range still loses its colon
    // below.
    const size_t cut = text.find(" (");
    if (cut != std::string::npos)
        text.erase(cut);
    while (!text.empty() && text.back() == ':')
        text.pop_back();
    return text;
}

const char *patternName(int kind) {
    static const char *const kNames[16] = {
        "Wave",           "Ramp across",   "Wavy stripes",   "Brick wall",
        "Radial ramp",    "Lines",         "Grid of quarters", "Diamonds 4 x 4",
        "Grid of halves", "Diamonds 2 x 2", "Ramp down",     "Squares",
        "Five stripes",   "Pyramid bricks", "Small bricks",  "Shaded small bricks",
    };
    // Kinds count from 1: 9 takes entry 8, "Grid of halves".
    return kind >= 1 && kind <= 16 ? kNames[kind - 1] : "None";
}

std::string paletteLabel(int palette) {
    if (const char *name = q32tex::paletteName(palette))
        return std::to_string(palette) + " " + name;
    return "Default keys";
}

} // namespace q32gimp
