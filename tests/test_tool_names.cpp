// q32tex keeps its own copy of the palette names (it sees only the exports);
// this keeps the copy equal to the catalogue's.
#include "color/palettes.h"
#include "palette_names.h"

#include <gtest/gtest.h>

#include <string>

TEST(ToolPaletteNames, EqualTheCatalogue) {
    ASSERT_EQ(q32tex::kPaletteCount, q32::kPaletteCount);
    for (int n = 1; n <= q32::kPaletteCount; ++n) {
        ASSERT_NE(q32::PaletteName(n), nullptr) << n;
        EXPECT_EQ(std::string(q32tex::paletteName(n)), q32::PaletteName(n)) << n;
    }
    EXPECT_EQ(q32tex::paletteName(0), nullptr);
    EXPECT_EQ(q32tex::paletteName(54), nullptr);
}

TEST(ToolPaletteNames, LookupIgnoresCaseSpacesAndDashes) {
    const struct {
        const char *text;
        int palette;
    } cases[] = {{"sky", 1},          {"White marble", 4}, {"white-marble", 4},
                 {"WHITE_MARBLE", 4}, {"Sky II", 17},      {"skyii", 17},
                 {"Tiger's eye", 42}, {"abyss", 53},       {"", 0},
                 {"marble", 0},       {"12", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(q32tex::paletteByName(c.text), c.palette) << c.text;
}
