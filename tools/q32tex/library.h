// The tool's side of the library: records, host images and the calls into
// the exports, each owning what it makes.
#ifndef Q32TEX_LIBRARY_H
#define Q32TEX_LIBRARY_H

#include "png_io.h"

#include "q32txtur.h"

#include <csignal>
#include <string>
#include <vector>

namespace q32tex {

// A TextureData made by q32TextureDataAlloc and freed with the record.
class Record {
  public:
    Record(); // the defaults of a new record, with the default palette
    ~Record();
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;

    TextureData *get() const { return td_; }
    TextureData *operator->() const { return td_; }
    bool valid() const { return td_ != nullptr; }
    // Replaces the keys; false when the library refused them.
    bool setKeys(const std::vector<ColorEntry> &keys);

  private:
    TextureData *td_ = nullptr;
};

// Keys of predefined palette 1 … 53; false when the library has none.
bool paletteKeys(int palette, std::vector<ColorEntry> &keys);
// Colour table of a predefined palette with a hue; false when refused.
bool paletteTable(int palette, int hue, uint8_t table[768]);

// Progress and cancel of a render.  The callback reports to stderr when
// bar is set and asks the library to stop once *cancel is set.
struct Progress {
    bool bar = false;      // draw the bar (--progress)
    bool barIfSlow = false; // draw it once the render has run for a while (a terminal)
    const char *label = "rendering";
    volatile std::sig_atomic_t *cancel = nullptr;
    // Test hook: raise SIGINT at the n-th progress report (0: never).
    int raiseAt = 0;
    // Filled during the render.
    int reports = 0;
    int last = -1;
    bool drawn = false;
    double started = 0; // seconds on a monotonic clock
};

struct RenderResult {
    bool ok = false;
    int errorCode = 0; // c32SetDLLErrInfo's code after a failure, 0 when none
    Pixmap colour;     // 24-bit texture
    Pixmap index;      // 8-bit index image, when asked for
    uint8_t table[768] = {};
};

// Renders in mode 2 into an image the library allocates.  mask, when not
// null, is an 8-bit image that gives the size.  Never throws.
RenderResult render(const TextureData *record, int width, int height, const Pixmap *mask,
                    bool wantIndex, Progress *progress);

// q32ReGenerateTexture of an 8-bit index image: mode 2 with palette and
// hue, or mode 1 with a caller's table (when table is not null).
bool recolour(const Pixmap &index, int palette, int hue, const uint8_t *table, Pixmap &out,
              std::string &err);

} // namespace q32tex

#endif
