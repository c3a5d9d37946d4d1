// The tool's side of the library: records, host images and the calls into
// the exports, each owning what it makes.
#ifndef Q32TEX_LIBRARY_H
#define Q32TEX_LIBRARY_H

#include "png_io.h"

#include "q32txtur.h"

#include <csignal>
#include <memory>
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

    TextureData *Get() const { return td_; }
    TextureData *operator->() const { return td_; }
    bool Valid() const { return td_ != nullptr; }

  private:
    TextureData *td_ = nullptr;
};

// Colour table of a predefined palette with a hue; false when refused.
bool PaletteTable(int palette, int hue, uint8_t table[768]);

// Why a record renders nothing (the library returns 0 without an error code
// for these), or "" when it renders.
std::string WhyNothingRendered(const TextureData &fields);

// One host image of q32Base, locked for reading while the view is used.
class HostImage {
  public:
    HostImage() = default;
    HostImage(const HostImage &) = delete;
    HostImage &operator=(const HostImage &) = delete;
    ~HostImage();
    bool Alloc(int bits, int width, int height);
    BufferHandle handle = 0;
    // The pixels through buf32Lock; an empty view when the image is not
    // of channels bytes per pixel.
    ImageView Lock(int channels);

  private:
    bool locked_ = false;
    ImageView view_;
};

// Progress and cancel of a render.  The callback draws the bar on stderr
// when asked and asks the library to stop once *cancel is set.
struct Progress {
    bool bar = false;       // draw the bar (--progress)
    bool barIfSlow = false; // draw it once the render has run for a while (a terminal)
    const char *label = "rendering";
    const volatile std::sig_atomic_t *cancel = nullptr;
    // Test hook: raise this signal at the n-th progress report (0: never).
    int raiseAt = 0;
    int raiseSignal = SIGINT;
    // Filled during the render.
    int reports = 0;
    int last = -1;
    bool drawn = false;
    double started = 0; // seconds on a monotonic clock
};

// The steps of a render's progress, from the library's callback or from
// the bands of a render on several threads (one at a time): Begin at the
// start, At with every new percent (false once *cancel is set: stop), End
// at the end.
void ProgressBegin(Progress &p);
bool ProgressAt(Progress &p, int percent);
void ProgressEnd(Progress &p);

struct RenderResult {
    bool ok = false;
    int errorCode = 0; // c32SetDLLErrInfo's code after a failure, 0 when none
    std::unique_ptr<HostImage> colour, index;
    ImageView colourView, indexView; // the host images' own pixels
    uint8_t table[768] = {};
};

// Renders in mode 2 into an image the library allocates.  mask, when not
// null, is an 8-bit image that gives the size.  Never throws.
RenderResult Render(const TextureData *record, int width, int height, const Pixmap *mask,
                    bool wantIndex, Progress *progress);

// q32ReGenerateTexture of an 8-bit index image: mode 2 with palette and
// hue, or mode 1 with a caller's table (when table is not null).  out holds
// the recoloured host image, view its pixels.
bool Recolour(const Pixmap &index, int palette, int hue, const uint8_t *table,
              std::unique_ptr<HostImage> &out, ImageView &view, std::string &err);

} // namespace q32tex

#endif
