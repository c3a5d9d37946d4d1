// The renders of q32tex through the extensions of q32ext.h, on several
// threads: the texture's rows in bands through q32RenderRect (colours,
// index bytes, float heights; a seed), the rows that repeat a tile copied,
// heights made 16-bit or stretched, normal maps through q32NormalMap and
// index images recoloured through q32RecolourRows.  The bytes never depend
// on the number of threads.
#ifndef Q32TEX_PIPELINE_H
#define Q32TEX_PIPELINE_H

#include "library.h"

#include "q32ext.h"

#include <cstdint>
#include <memory>

namespace q32tex {

// Memory that is not filled when made: the threads that write it first
// touch its pages, each its own rows.
template <typename T> class Buffer {
  public:
    // Throws std::bad_alloc.
    void Make(size_t n) {
        data_.reset(n ? new T[n] : nullptr);
        size_ = n;
    }
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    T *data() { return data_.get(); }
    const T *data() const { return data_.get(); }
    T &operator[](size_t i) { return data_[i]; }
    const T &operator[](size_t i) const { return data_[i]; }

  private:
    std::unique_ptr<T[]> data_;
    size_t size_ = 0;
};

// What one render gives; each output empty when not asked for.
struct Layers {
    int width = 0, height = 0;
    Buffer<uint8_t> rgb, index;
    Buffer<float> heights;
    uint8_t table[768] = {};
};

struct RectRender {
    const TextureData *record = nullptr;
    uint32_t seed = 0;
    int width = 0, height = 0;
    const uint8_t *mask = nullptr; // width × height bytes, or null
    bool rgb = true, index = false, heights = false;
    int threads = 1;
    Progress *progress = nullptr; // or null
};

// Renders the job into out; false with the library's error code (or
// Q32_ERR_NO_MEMORY when the tool's own memory is short).
bool RenderRects(const RectRender &job, Layers &out, int32_t &error);

// Heights as a 16-bit grey PNG view's bytes (high byte first): floor(65536
// f), or stretched from lo … hi to 0 … 65535 when stretch; 0 outside the
// mask.
Buffer<uint8_t> Heights16(const Layers &layers, const uint8_t *mask, bool stretch, float lo,
                          float hi, int threads);
// Heights as floats: as rendered, or stretched from lo … hi to 0 … 1; 0
// outside the mask.
Buffer<float> HeightsFloat(const Layers &layers, const uint8_t *mask, bool stretch, float lo,
                           float hi, int threads);
// The least and greatest height inside the mask.
void HeightRange(const Layers &layers, const uint8_t *mask, float &lo, float &hi);

// The normal map of the heights, rows packed: 8-bit RGB bytes, or with
// sixteen 16-bit RGB samples high byte first (a PNG view's bytes).
struct NormalOptions {
    float strength = 8.0f;
    bool wrap = false, yDown = false, sixteen = false;
    // With wrap, an image of whole tiles of this size: the normals of one
    // tile (wrapped in it) are those of every copy, so only it is computed.
    int64_t tileWidth = 0, tileHeight = 0;
};
bool NormalMap(const Layers &layers, const NormalOptions &options, int threads,
               Buffer<uint8_t> &out, int32_t &error);

// q32RecolourRows of an index image through a table, on threads.
bool RecolourRows(const Pixmap &index, const uint8_t table[768], int threads, Buffer<uint8_t> &rgb);

// Threads for --threads 0 (or none given): the machine's processors.
int DefaultThreads();

} // namespace q32tex

#endif
