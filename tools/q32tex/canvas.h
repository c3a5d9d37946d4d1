// RGB drawing surface for the contact sheets, with a built-in 5×7 font.
#ifndef Q32TEX_CANVAS_H
#define Q32TEX_CANVAS_H

#include "png_io.h"

#include <cstdint>
#include <string>

namespace q32tex {

struct Rgb {
    uint8_t r, g, b;
};

class Canvas {
  public:
    Canvas(int width, int height, Rgb background);

    int Width() const { return image_.width; }
    int Height() const { return image_.height; }
    const Pixmap &Image() const { return image_; }

    // Every drawing call clips to the canvas.
    void Fill(int x, int y, int w, int h, Rgb colour);
    void Frame(int x, int y, int w, int h, Rgb colour); // one-pixel outline
    // Copies packed RGB rows of w × h with the top-left corner at (x, y).
    void Blit(int x, int y, int w, int h, const uint8_t *rgb);
    // Draws ASCII text; characters outside 32 … 126 are drawn as '?'.
    // scale enlarges every font pixel to scale × scale.
    void Text(int x, int y, const std::string &s, Rgb colour, int scale = 1);

  private:
    void Put(int x, int y, Rgb colour);
    Pixmap image_;
};

// Font cell: each glyph is 5 × 7 pixels above the baseline plus one row of
// descender, in a 6 × 10 cell (one column and two rows of spacing).
constexpr int kGlyphWidth = 5, kGlyphHeight = 8, kCellWidth = 6, kCellHeight = 10;

// Rows of the glyph of c, top first; bit 4 is the leftmost pixel.
const uint8_t *Glyph(char c);

} // namespace q32tex

#endif
