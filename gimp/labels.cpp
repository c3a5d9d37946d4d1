#include "labels.h"

#include "q32names.h"

namespace q32gimp {

std::string FieldTitle(const q32::ParamInfo &p) {
    if (!p.label)
        return p.name;
    std::string text = p.label;
    const size_t cut = text.find(" (");
    if (cut != std::string::npos)
        text.erase(cut);
    while (!text.empty() && text.back() == ':')
        text.pop_back();
    return text;
}

std::string PatternLabel(int kind) {
    if (kind >= 1 && kind <= q32::kPatternCount)
        return std::to_string(kind) + " " + q32::PatternName(kind);
    return "None";
}

std::string PaletteLabel(int palette) {
    if (const char *name = q32::PaletteName(palette))
        return std::to_string(palette) + " " + name;
    return "Default keys";
}

} // namespace q32gimp
