// Writes the Python package's _tables.py from the parameter table and the
// names of q32names.h, so that the package names fields, options, noise
// types, patterns and palettes exactly as the library and q32tex do:
//   q32pytables OUT.py
#include "q32names.h"
#include "q32params.h"
#include "q32preset.h"

#include <cstdio>
#include <string>

namespace {

// Turns text into a double-quoted Python literal by putting a backslash before each quote or
// backslash: a"b becomes "a\"b". Text must not be null, and a line break would pass through raw
// and end the literal early.
std::string Quoted(const char *text) {
    std::string out = "\"";
    for (const char *p = text; *p; ++p) {
        if (*p == '"' || *p == '\\')
            out += '\\';
        out += *p;
    }
    return out + "\"";
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: q32pytables OUT.py\n");
        return 2;
    }
    std::string out = "# Made by the build from the parameter table and the names table.\n";
    // The word fourteen is fixed text and does not follow kParamCount, so a change in the table's
    // length needs an edit here too.
    out += "\n# The fourteen parameter fields in record order: name, option, min, max,\n"
           "# and what the field does to the texture.\n";
    out += "FIELDS = (\n";
    const q32::ParamInfo *const *params = q32preset::ParamsInRecordOrder();
    for (size_t i = 0; i < q32::kParamCount; ++i) {
        const q32::ParamInfo &p = *params[i];
        out += "    (" + Quoted(p.name) + ", " + Quoted(p.option) + ", " + std::to_string(p.min) +
               ", " + std::to_string(p.max) + ",\n     " + Quoted(p.meaning) + "),\n";
    }
    out += ")\n\n# Names of the noise types 0 ... 3.\nNOISE_NAMES = (";
    // The comma after each name, the last included, is valid in a Python tuple and keeps even a
    // single entry a tuple.
    for (const char *name : q32::kNoiseNames)
        out += Quoted(name) + ", ";
    // The count in this heading comes from kPaletteCount but the rows come from kPaletteNames, so
    // the two must agree. Python tuples start at 0, so palette 1 is PALETTE_NAMES[0].
    out += ")\n\n# Names of the predefined palettes 1 ... " + std::to_string(q32::kPaletteCount) +
           ".\nPALETTE_NAMES = (\n";
    for (const char *name : q32::kPaletteNames)
        out += "    " + Quoted(name) + ",\n";
    out += ")\n\n# Names of the pattern kinds 0 ... " + std::to_string(q32::kPatternCount) +
           " (0: none), as q32tex spells them.\nPATTERN_NAMES = (\n";
    for (const char *name : q32::kPatternNames)
        out += "    " + Quoted(name) + ",\n";
    out += ")\n\n# A preset's seed (q32RenderRect's seed): 0 ... MAX_SEED.\n";
    out += "MAX_SEED = " + std::to_string(q32preset::kMaxSeed) + "\n";
    out += "# Largest side of a preset's size.\nMAX_SIDE = " + std::to_string(q32preset::kMaxSide) +
           "\n";

    FILE *f = std::fopen(argv[1], "wb");
    // The order matters: a failed open stops before the write, and fclose is checked because
    // buffered bytes may fail only when flushed there.
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
