/*
 * Turns rows of the parameter table and the numbers of noise, pattern and palette choices into the
 * text shown to the user. DisplayTitle goes through FieldTitle when a field has a label; Sentence
 * builds on the meaning instead.
 */
#include "labels.h"

#include "q32names.h"

#include <cctype>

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

std::string DisplayTitle(const q32::ParamInfo &p) {
    if (p.label)
        return FieldTitle(p);
    std::string text = p.option;
    for (char &c : text)
        if (c == '-')
            c = ' ';
    // The option must not be empty, as its first character is replaced; toupper takes no negative
    // char, hence the cast.
    text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::string Sentence(const q32::ParamInfo &p) {
    std::string text = p.meaning;
    text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    return text + ".";
}

std::string NoiseLabel(int type) {
    return std::to_string(type) + " " + q32::NoiseName(type);
}

std::string PatternLabel(int kind) {
    if (kind >= 1 && kind <= q32::kPatternCount)
        return std::to_string(kind) + " " + q32::PatternName(kind);
    return "None";
}

std::string PaletteLabel(int palette) {
    // A null name, not a range check, leads to the default text.
    if (const char *name = q32::PaletteName(palette))
        return std::to_string(palette) + " " + name;
    return "Default keys";
}

} // namespace q32gimp
