// The PNG encoder: signature, IHDR, the image data as one zlib stream in
// IDAT chunks, IEND.  The filtered rows are cut into bands; each band is
// deflated on its own (deflate_band.h: raw deflate left open on a byte
// boundary, so that the bands join), the Adler-32 checksums of the bands are
// combined and a final empty block closes the stream, as pigz does.  Bands
// are deflated on worker threads and written in order.  A band whose rows
// (and the rows before it) equal those of a band one row period earlier
// deflates to the same bytes, and takes them instead: a texture's tiles are
// deflated once.
#include "png_io.h"

#include "deflate_band.h"
#include "signals.h"
#include "threads.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace q32tex {

namespace {

// Raw bytes of a band: large enough that the bands' own costs vanish, small
// enough that a 4096² image gives every thread several bands.  More threads
// than kMaxThreads cost more in start-up and fresh memory than they gain.
constexpr size_t kBandBytes = size_t(1) << 20;
// Raw bytes below which a band deflated on its own compresses markedly
// worse: the least band of a layout by row periods.
constexpr size_t kMinBandBytes = size_t(256) << 10;
constexpr int kMaxThreads = 8;
// Raw bytes of each of the two samples that choose the filter.
constexpr size_t kSampleBytes = size_t(32) << 10;

void Put32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The rows as written: the image's channels, an alpha channel from the mask,
// or the image with masked pixels zeroed.
class RowSource {
  public:
    RowSource(const ImageView &image, const PngWriteOptions &o)
        : image_(image), mask_(o.maskUse == MaskUse::kNone ? nullptr : o.mask),
          use_(mask_ ? o.maskUse : MaskUse::kNone), sample_(size_t(image.depth / 8)) {}

    int Channels() const { return image_.channels + (use_ == MaskUse::kAlpha ? 1 : 0); }
    // Bytes of a pixel and of a row as written.
    size_t PixelBytes() const { return size_t(Channels()) * sample_; }
    size_t Bytes() const { return size_t(image_.width) * PixelBytes(); }

    // Row y as written; scratch holds Bytes() when the row must be built.
    const uint8_t *Row(int y, uint8_t *scratch) const {
        const size_t w = size_t(image_.width), px = size_t(image_.channels) * sample_;
        const uint8_t *src = image_.pixels + size_t(y) * w * px;
        if (use_ == MaskUse::kNone)
            return src;
        const uint8_t *m = mask_ + size_t(y) * w;
        if (use_ == MaskUse::kZero) {
            for (size_t x = 0; x < w; ++x)
                for (size_t c = 0; c < px; ++c)
                    scratch[x * px + c] = m[x] ? src[x * px + c] : 0;
        } else {
            const size_t out = px + sample_;
            for (size_t x = 0; x < w; ++x) {
                std::memcpy(scratch + x * out, src + x * px, px);
                std::memset(scratch + x * out + px, m[x] ? 255 : 0, sample_);
            }
        }
        return scratch;
    }

  private:
    ImageView image_;
    const uint8_t *mask_;
    MaskUse use_;
    size_t sample_; // bytes a sample
};

inline uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// out[0] = filter type, out[1 …] = the filtered row; prev is null for the
// first row (a row of zeros).
void FilterRow(PngFilter filter, const uint8_t *row, const uint8_t *prev, size_t n, size_t bpp,
               uint8_t *out) {
    out[0] = uint8_t(filter);
    uint8_t *f = out + 1;
    switch (filter) {
    case PngFilter::kNone: std::memcpy(f, row, n); break;
    case PngFilter::kSub:
        for (size_t i = 0; i < bpp && i < n; ++i)
            f[i] = row[i];
        for (size_t i = bpp; i < n; ++i)
            f[i] = uint8_t(row[i] - row[i - bpp]);
        break;
    case PngFilter::kUp:
        for (size_t i = 0; i < n; ++i)
            f[i] = uint8_t(row[i] - (prev ? prev[i] : 0));
        break;
    case PngFilter::kAverage:
        for (size_t i = 0; i < n; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0, b = prev ? prev[i] : 0;
            f[i] = uint8_t(row[i] - ((a + b) >> 1));
        }
        break;
    case PngFilter::kAuto: // chosen before any row is filtered
    case PngFilter::kPaeth:
        for (size_t i = 0; i < n; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0, b = prev ? prev[i] : 0;
            const int c = i >= bpp && prev ? prev[i - bpp] : 0;
            f[i] = uint8_t(row[i] - Paeth(a, b, c));
        }
        break;
    }
}

struct Band {
    int y0 = 0, y1 = 0;
    int source = -1;                         // an earlier band whose rows these may repeat, or -1
    std::shared_ptr<const std::string> data; // raw deflate, ends on a byte boundary
    uLong adler = 1;
    uLong length = 0; // filtered bytes
    bool ok = false;
    bool done = false; // guarded by the writer's lock
};

// What one thread reuses from band to band: the compressor and the
// buffers, so that no band pays for fresh memory.
struct Context {
    BandCompressor compressor;
    std::vector<uint8_t> filtered, s0, s1, out;
};

} // namespace

// The pool's threads wait for a job, each with its own Context, made and
// started (its compressor, its buffers) before the first job comes.
struct PngThreads::Impl {
    std::mutex lock;
    std::condition_variable wake, idle;
    std::function<void(Context &)> job; // guarded by lock
    unsigned generation = 0;            // one more for every job
    int running = 0;                    // threads still in the current job
    bool stop = false;
    std::vector<std::thread> threads;

    void Loop() {
        // Memory touched now, while the caller renders, is not touched later.
        Context c;
        for (std::vector<uint8_t> *v : {&c.s0, &c.s1})
            v->resize(size_t(1) << 16);
        c.filtered.resize(kBandBytes + (size_t(1) << 16));
        c.compressor.Compress(kDefaultCompression, nullptr, 0, c.filtered.data(), kBandBytes,
                              c.out);
        unsigned seen = 0;
        for (;;) {
            std::function<void(Context &)> j;
            {
                std::unique_lock<std::mutex> guard(lock);
                wake.wait(guard, [&] { return stop || generation != seen; });
                if (stop)
                    return;
                seen = generation;
                j = job;
            }
            j(c);
            {
                std::lock_guard<std::mutex> guard(lock);
                --running;
            }
            idle.notify_all();
        }
    }
    // Runs job on every thread; Wait returns once all have returned.
    void Run(std::function<void(Context &)> j) {
        {
            std::lock_guard<std::mutex> guard(lock);
            job = std::move(j);
            running = int(threads.size());
            ++generation;
        }
        wake.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> guard(lock);
        idle.wait(guard, [&] { return running == 0; });
    }
};

PngThreads::PngThreads(int threads) : impl_(std::make_shared<Impl>()) {
    if (threads <= 0)
        threads = Processors();
    threads = std::min(threads, kMaxThreads);
    if (threads <= 1)
        return;        // the writer deflates on its own thread
    SignalBlock block; // signals go to the caller's thread, never to a worker
    for (int t = 0; t < threads; ++t)
        impl_->threads.emplace_back([impl = impl_] { impl->Loop(); });
}

// The threads end on their own, each holding the pool's state, so that
// their memory is given back beside the caller's work, not in its way.
PngThreads::~PngThreads() {
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        impl_->stop = true;
    }
    impl_->wake.notify_all();
    for (std::thread &t : impl_->threads)
        t.detach();
}

int PngThreads::Count() const {
    return int(impl_->threads.size());
}

namespace {

class Encoder {
  public:
    Encoder(const ImageView &image, const PngWriteOptions &o)
        : source_(image, o), options_(o),
          filter_(o.filter == PngFilter::kAuto ? PngFilter::kSub : o.filter),
          choose_(o.filter == PngFilter::kAuto), bpp_(source_.PixelBytes()),
          rowBytes_(source_.Bytes()), rowsBack_(DictionaryRows(o.level)) {}

    int Channels() const { return source_.Channels(); }
    // Rows before a band that its bytes depend on: its dictionary's, and the
    // one its first row is filtered against when the filter reads it.
    int RowsBefore() const {
        const bool up = filter_ == PngFilter::kUp || filter_ == PngFilter::kAverage ||
                        filter_ == PngFilter::kPaeth;
        return rowsBack_ + (up ? 1 : 0);
    }
    int RowsPerBand() const { return int(std::max<size_t>(1, kBandBytes / (rowBytes_ + 1))); }
    int MinBandRows() const { return int(std::max<size_t>(1, kMinBandBytes / (rowBytes_ + 1))); }

    // Filtered rows y0 … y1 − 1 into dst (each 1 + rowBytes_).  Built rows
    // alternate between the two scratch rows, so the previous one survives.
    void Filter(PngFilter filter, int y0, int y1, std::vector<uint8_t> &dst,
                std::vector<uint8_t> &s0, std::vector<uint8_t> &s1) const {
        dst.resize(size_t(y1 - y0) * (rowBytes_ + 1));
        s0.resize(rowBytes_);
        s1.resize(rowBytes_);
        uint8_t *scratch[2] = {s0.data(), s1.data()};
        int k = 0;
        const uint8_t *prev = y0 > 0 ? source_.Row(y0 - 1, scratch[k ^= 1]) : nullptr;
        for (int y = y0; y < y1; ++y) {
            const uint8_t *row = source_.Row(y, scratch[k ^= 1]);
            FilterRow(filter, row, prev, rowBytes_, bpp_,
                      dst.data() + size_t(y - y0) * (rowBytes_ + 1));
            prev = row;
        }
    }

    // Deflates a band, left open on a byte boundary.
    void Deflate(Band &band, Context &c) const {
        band.ok = DeflateRows(filter_, options_.level, band, c);
    }

    // True when rows y0 − RowsBefore() … y1 − 1 (the band and the rows
    // before it that its bytes depend on) and the same rows shifted by d
    // read the same, so that the two bands deflate to the same bytes.
    bool SameRows(int y0, int y1, int d) const {
        std::vector<uint8_t> a(rowBytes_), b(rowBytes_);
        for (int y = std::max(0, y0 - RowsBefore()); y < y1; ++y)
            if (std::memcmp(source_.Row(y, a.data()), source_.Row(y - d, b.data()), rowBytes_))
                return false;
        return true;
    }

    // The least row period p of the image, when rows p … 2p − 1 repeat
    // rows 0 … p − 1 (a texture whose tile the caller did not name); 0 when
    // there is none.  A row that starts no second period is mostly told by
    // its first bytes; the work stops after as many row comparisons as the
    // image has rows.
    int RowPeriod(int height) const {
        std::vector<uint8_t> a(rowBytes_), b(rowBytes_), first(rowBytes_);
        const uint8_t *row0 = source_.Row(0, first.data());
        long budget = height;
        for (int p = 1; p <= height / 2 && budget > 0; ++p) {
            if (--budget, std::memcmp(source_.Row(p, a.data()), row0, rowBytes_) != 0)
                continue;
            int k = 1;
            for (; k < p && budget > 0; ++k, --budget)
                if (std::memcmp(source_.Row(p + k, a.data()), source_.Row(k, b.data()), rowBytes_))
                    break;
            if (k == p)
                return p;
        }
        return 0;
    }

    // The filter of the smallest output over a sample of the image, when
    // the options leave the choice to the encoder.
    void ChooseFilter(int height, Context &c) {
        if (!choose_)
            return;
        const int rows = int(std::max<size_t>(1, kSampleBytes / (rowBytes_ + 1)));
        size_t best = SIZE_MAX;
        for (PngFilter f : {PngFilter::kSub, PngFilter::kNone, PngFilter::kPaeth}) {
            size_t total = 0;
            for (int part = 1; part <= 2; ++part) {
                Band sample;
                sample.y0 = std::min(height - 1, height * part / 3);
                sample.y1 = std::min(height, sample.y0 + rows);
                if (!DeflateRows(f, 1, sample, c))
                    return;
                total += sample.data->size();
            }
            if (total < best) {
                best = total;
                filter_ = f;
            }
        }
    }

  private:
    // Rows before a band whose filtered bytes prime its deflate at a level.
    int DictionaryRows(int level) const {
        const size_t d = BandCompressor::DictionaryBytes(level);
        return d ? int((d + rowBytes_) / (rowBytes_ + 1)) : 0;
    }

    // The band's rows (after those of its dictionary) filtered into the
    // thread's buffer, their checksum, and their deflated bytes.
    bool DeflateRows(PngFilter filter, int level, Band &band, Context &c) const {
        const int first = std::max(0, band.y0 - DictionaryRows(level));
        Filter(filter, first, band.y1, c.filtered, c.s0, c.s1);
        const size_t skip = size_t(band.y0 - first) * (rowBytes_ + 1);
        const uint8_t *rows = c.filtered.data() + skip;
        const size_t n = c.filtered.size() - skip;
        band.length = uLong(n);
        band.adler = Adler32(1, rows, n);
        if (!c.compressor.Compress(level, c.filtered.data(), skip, rows, n, c.out))
            return false;
        band.data = std::make_shared<const std::string>(
            reinterpret_cast<const char *>(c.out.data()), c.out.size());
        return true;
    }

    RowSource source_;
    const PngWriteOptions &options_;
    PngFilter filter_;
    bool choose_;
    size_t bpp_, rowBytes_;
    int rowsBack_; // rows of a band's dictionary
};

// The bands of an image.  With a row period (rows r and r + period alike),
// every period is cut the same way, so that a band of a later period has the
// rows of the band one period before it and may take its output.  A period
// shorter than minRows is taken as often as it takes to reach them.
std::vector<Band> LayOut(int height, int perBand, int minRows, int period, int rowsBefore) {
    std::vector<Band> bands;
    auto add = [&](int y0, int y1, int source) {
        bands.emplace_back();
        bands.back().y0 = y0;
        bands.back().y1 = y1;
        bands.back().source = source;
    };
    // A period takes a short lead band of the rows that depend on the
    // period before (their dictionary, the row the first is filtered
    // against), so that the second period's lead is deflated again, then
    // the rest cut for every thread: the first period is all that is
    // deflated.
    if (period > 0 && period < minRows)
        period *= (minRows + period - 1) / period;
    const int lead = rowsBefore;
    if (period <= 2 * lead || period >= height) {
        for (int y = 0; y < height; y += perBand)
            add(y, std::min(height, y + perBand), -1);
        return bands;
    }
    // As many bands as the most threads, each of minRows or more: the layout,
    // and so the file's bytes, never depend on the threads at hand.
    const int count = std::max(1, std::min(kMaxThreads, (period - lead) / minRows));
    const int rest = std::max(1, std::min(perBand, (period - lead + count - 1) / count));
    std::vector<int> previous; // band index of each offset in the period before
    for (int p0 = 0; p0 < height; p0 += period) {
        std::vector<int> here;
        for (int s = 0; s < period && p0 + s < height;) {
            const int y1 =
                std::min({height, p0 + period, p0 + s + (s == 0 && lead > 0 ? lead : rest)});
            int source = -1;
            if (here.size() < previous.size()) {
                const Band &b = bands[size_t(previous[here.size()])];
                if (b.y1 - b.y0 == y1 - p0 - s && b.y0 >= rowsBefore)
                    source = previous[here.size()];
            }
            here.push_back(int(bands.size()));
            add(p0 + s, y1, source);
            s = y1 - p0;
        }
        previous = here;
    }
    return bands;
}

class ChunkWriter {
  public:
    ChunkWriter(const ByteSink &sink, std::string &err) : sink_(sink), err_(err) {}
    bool Raw(const void *p, size_t n) { return sink_(p, n, err_); }
    bool Chunk(const char type[4], const void *data, size_t n) {
        uint8_t head[8];
        Put32(head, uint32_t(n));
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32(0, head + 4, 4);
        if (n > 0) // crc32 of a null buffer restarts the checksum
            crc = crc32(crc, static_cast<const Bytef *>(data), uInt(n));
        uint8_t tail[4];
        Put32(tail, uint32_t(crc));
        return Raw(head, 8) && (n == 0 || Raw(data, n)) && Raw(tail, 4);
    }

  private:
    const ByteSink &sink_;
    std::string &err_;
};

// Deflates the bands on worker threads (the pool's, or threads of its own)
// and hands them to the writer in order.  Workers take bands in order, at
// most a few ahead of the writer, and mark every band they take done (not
// ok after a cancel).  On one thread the writer deflates each band itself.
class BandQueue {
  public:
    BandQueue(const Encoder &encoder, std::vector<Band> &bands, const PngWriteOptions &options,
              PngThreads::Impl *pool, int threads)
        : encoder_(encoder), bands_(bands), options_(options), pool_(pool), threads_(threads),
          count_(int(bands.size())) {}
    // However the write leaves, the workers stop and are waited for before
    // what they use goes.
    ~BandQueue() { Stop(); }
    BandQueue(const BandQueue &) = delete;
    BandQueue &operator=(const BandQueue &) = delete;

    void Start() {
        auto work = [this](Context &c) { Work(c); };
        if (pool_ && threads_ > 1) {
            started_ = true;
            pool_->Run(work);
        } else if (threads_ > 1) {
            SignalBlock block; // signals go to this thread, never to a worker
            for (int t = 0; t < threads_; ++t)
                workers_.emplace_back([this] {
                    Context c;
                    Work(c);
                });
        }
    }

    bool Cancelled() const { return options_.cancel && *options_.cancel; }

    // Band b once it is done.
    const Band &Take(int b, Context &mainContext) {
        Band &band = bands_[size_t(b)];
        if (threads_ > 1) {
            std::unique_lock<std::mutex> guard(lock_);
            ready_.wait(guard, [&] { return band.done; });
        } else if (!Cancelled()) {
            Encode(b, false, mainContext);
            band.done = true;
        }
        return band;
    }

    // The writer is done with band b: room for the workers; after a failure
    // they stop.
    void Written(int b, bool ok) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            written_ = b + 1;
            stop_ = stop_ || !ok;
        }
        room_.notify_all();
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
        }
        room_.notify_all();
        for (std::thread &t : workers_)
            t.join();
        workers_.clear();
        if (started_)
            pool_->Wait();
        started_ = false;
    }

  private:
    // A band whose rows repeat those of its source takes the source's
    // output; any other is deflated.
    void Encode(int b, bool threaded, Context &c) {
        Band &band = bands_[size_t(b)];
        if (band.source >= 0) {
            const Band &src = bands_[size_t(band.source)];
            if (threaded) {
                std::unique_lock<std::mutex> guard(lock_);
                ready_.wait(guard, [&] { return src.done; });
            }
            if (src.ok && encoder_.SameRows(band.y0, band.y1, band.y0 - src.y0)) {
                band.data = src.data;
                band.adler = src.adler;
                band.length = src.length;
                band.ok = true;
                return;
            }
        }
        encoder_.Deflate(band, c);
    }

    void Work(Context &c) {
        for (;;) {
            int b;
            {
                std::unique_lock<std::mutex> guard(lock_);
                room_.wait(guard, [&] { return stop_ || next_ < written_ + 2 * threads_; });
                if (stop_ || next_ >= count_)
                    return;
                b = next_++;
            }
            if (!Cancelled()) {
                try {
                    Encode(b, true, c);
                } catch (const std::bad_alloc &) {
                    bands_[size_t(b)].ok = false; // the writer reports it
                }
            }
            {
                std::lock_guard<std::mutex> guard(lock_);
                bands_[size_t(b)].done = true;
            }
            ready_.notify_all();
        }
    }

    const Encoder &encoder_;
    std::vector<Band> &bands_;
    const PngWriteOptions &options_;
    PngThreads::Impl *pool_;
    const int threads_, count_;
    std::mutex lock_;
    std::condition_variable ready_, room_;
    int next_ = 0, written_ = 0; // guarded by lock_
    bool stop_ = false;          // guarded by lock_
    bool started_ = false;       // the pool runs the workers
    std::vector<std::thread> workers_;
};

bool Writable(const ImageView &image, const PngWriteOptions &options) {
    const bool channelsOk =
        image.channels >= 1 && image.channels <= 4 &&
        (options.maskUse != MaskUse::kAlpha || image.channels == 1 || image.channels == 3);
    return channelsOk && (image.depth == 8 || image.depth == 16) && image.width >= 1 &&
           image.height >= 1 && image.width <= kMaxPngSide && image.height <= kMaxPngSide &&
           image.pixels && options.level >= 0 && options.level <= 9 &&
           (options.maskUse == MaskUse::kNone || options.mask);
}

// Signature, IHDR and the zlib header (deflate with a 32 KiB window, the
// level's FLEVEL) in the first IDAT.
bool WriteHead(ChunkWriter &out, const ImageView &image, int channels, int level) {
    static const int kColourType[5] = {0, 0, 4, 2, 6};
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t ihdr[13];
    Put32(ihdr, uint32_t(image.width));
    Put32(ihdr + 4, uint32_t(image.height));
    ihdr[8] = uint8_t(image.depth);
    ihdr[9] = uint8_t(kColourType[channels]);
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    const int flevel = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    uint8_t zhead[2] = {0x78, uint8_t(flevel << 6)};
    zhead[1] = uint8_t(zhead[1] + 31 - (zhead[0] * 256 + zhead[1]) % 31);
    return out.Raw(kSignature, 8) && out.Chunk("IHDR", ihdr, 13) && out.Chunk("IDAT", zhead, 2);
}

// The bands as IDAT chunks, in order; the Adler-32 of all their rows.
bool WriteBands(BandQueue &queue, int bandCount, Context &mainContext, ChunkWriter &out,
                const PngWriteOptions &options, uLong &adler, std::string &err) {
    adler = 1;
    bool ok = true;
    for (int b = 0; b < bandCount && ok; ++b) {
        const Band &band = queue.Take(b, mainContext);
        if (queue.Cancelled()) {
            err = "cancelled";
            ok = false;
        } else if (!band.ok) {
            err = "cannot compress the image";
            ok = false;
        } else {
            adler = adler32_combine(adler, band.adler, z_off_t(band.length));
            ok = out.Chunk("IDAT", band.data->data(), band.data->size());
        }
        queue.Written(b, ok);
        if (ok && b == 0 && options.afterFirstBand)
            options.afterFirstBand();
    }
    return ok;
}

} // namespace

bool WritePng(const ImageView &image, const PngWriteOptions &options, const ByteSink &sink,
              std::string &err) {
    if (!Writable(image, options)) {
        err = "cannot write a PNG of this size or format";
        return false;
    }
    Encoder encoder(image, options);
    ChunkWriter out(sink, err);
    if (!WriteHead(out, image, encoder.Channels(), options.level))
        return false;

    Context mainContext;
    encoder.ChooseFilter(image.height, mainContext);
    int threads = options.pool          ? options.pool->Count()
                  : options.threads > 0 ? options.threads
                                        : Processors();
    threads = std::max(1, std::min(threads, kMaxThreads));
    const int period =
        options.repeatRows > 0 ? options.repeatRows : encoder.RowPeriod(image.height);
    std::vector<Band> bands = LayOut(image.height, encoder.RowsPerBand(), encoder.MinBandRows(),
                                     period, encoder.RowsBefore());
    const int bandCount = int(bands.size());
    if (!options.pool)
        threads = std::min(threads, bandCount);

    uLong adler = 1;
    {
        BandQueue queue(encoder, bands, options, options.pool ? options.pool->impl_.get() : nullptr,
                        threads);
        queue.Start();
        if (!WriteBands(queue, bandCount, mainContext, out, options, adler, err))
            return false;
    }
    // A final empty block (fixed codes, end of block at once) closes the
    // deflate stream; the Adler-32 of the whole closes the zlib stream.
    uint8_t trailer[6] = {0x03, 0x00};
    Put32(trailer + 2, uint32_t(adler));
    return out.Chunk("IDAT", trailer, 6) && out.Chunk("IEND", nullptr, 0);
}

} // namespace q32tex
