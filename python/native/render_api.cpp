// q32pyRender: a whole texture as rectangles of rows (q32RenderRect) on
// worker threads, written straight into the caller's arrays.  The calling
// thread only waits and hands the progress on, so that the caller's
// callback always runs on the thread that called.
//
// Unmasked noise textures whose tile is shorter than the image render the
// tile's rows as rectangles and copy the rows below from them, as the
// library's own render does (rectangles lower down would compute the same
// tile rows again).  Masked renders take rectangles of every row, so that
// each rectangle gets the library's bytes and its mask at once.
#include "q32py.h"

#include "q32ext.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

// Rows of one rectangle: a few per thread for balance, few enough that a
// masked rectangle's colours stay in a small buffer.
constexpr int32_t kBandsPerThread = 8;
constexpr size_t kScratchBytes = size_t(16) << 20;

class Driver {
  public:
    explicit Driver(Q32PyRender &r) : r_(r) {}
    int32_t Run();

  private:
    struct Call {
        Driver *driver;
        int32_t last;
    };
    static int32_t Q32CALL OnStep(int32_t code, int32_t value, int32_t, uintptr_t word);

    void Phase(int32_t first, int32_t end, bool copy);
    void Work(int32_t first, int32_t end, bool copy);
    bool RenderBand(int32_t y, int32_t h, std::vector<uint8_t> &scratch);
    void ApplyMask(int32_t y, int32_t h, const uint8_t *rgb);
    void CopyRows(int32_t y, int32_t h);
    void AddRows(int64_t n);
    void Fail(int32_t error);
    void WaitAndReport();
    void Report(int32_t percent);

    Q32PyRender &r_;
    int32_t threads_ = 1, band_ = 1, tileRows_ = 0;
    std::atomic<int32_t> next_{0}, error_{0};
    std::atomic<int64_t> rows_{0};
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::condition_variable cv_;
    int32_t percent_ = 0, reported_ = 0, running_ = 0; // under m_
};

int32_t Q32CALL Driver::OnStep(int32_t code, int32_t value, int32_t, uintptr_t word) {
    Call &c = *reinterpret_cast<Call *>(word);
    if (code != Q32_PROGRESS_STEP)
        return 1;
    c.driver->AddRows(value - c.last);
    c.last = value;
    return c.driver->stop_ ? 0 : 1;
}

void Driver::AddRows(int64_t n) {
    const int64_t done = rows_ += n;
    const int32_t percent = int32_t(std::min<int64_t>(100, done * 100 / r_.height));
    std::lock_guard<std::mutex> lock(m_);
    if (percent > percent_) {
        percent_ = percent;
        cv_.notify_all();
    }
}

void Driver::Fail(int32_t error) {
    int32_t none = 0;
    error_.compare_exchange_strong(none, error);
    stop_ = true;
}

bool Driver::RenderBand(int32_t y, int32_t h, std::vector<uint8_t> &scratch) {
    const size_t w = size_t(r_.width);
    Call call{this, 0};
    const ProgressHook hook{0, OnStep, reinterpret_cast<uintptr_t>(&call), 0, h};
    Q32RectRequest q{};
    q.size = sizeof q;
    q.data = r_.data;
    q.width = r_.width;
    q.height = r_.height;
    q.x = 0;
    q.y = y;
    q.w = r_.width;
    q.h = h;
    q.seed = r_.seed;
    q.mask = r_.mask;
    q.maskStride = r_.width;
    const bool alpha = r_.rgb && r_.mask && r_.maskFill == Q32PY_MASK_ALPHA;
    if (alpha)
        scratch.resize(3 * w * size_t(h));
    q.rgb = alpha ? scratch.data() : r_.rgb ? r_.rgb + 3 * w * size_t(y) : nullptr;
    q.rgbStride = ptrdiff_t(3 * w);
    q.index = r_.index ? r_.index + w * size_t(y) : nullptr;
    q.indexStride = ptrdiff_t(w);
    q.heights = r_.heights ? r_.heights + w * size_t(y) : nullptr;
    q.heightStride = ptrdiff_t(4 * w);
    q.colorTableOut = y == 0 ? r_.colorTableOut : nullptr;
    q.hook = &hook;
    if (!q32RenderRect(&q)) {
        Fail(q.error);
        return false;
    }
    if (r_.mask)
        ApplyMask(y, h, alpha ? scratch.data() : nullptr);
    return true;
}

// The library's bytes of rows y … y + h − 1 as q32tex writes a masked
// texture; rgb holds the colours for an RGBA output.
void Driver::ApplyMask(int32_t y, int32_t h, const uint8_t *rgb) {
    const size_t w = size_t(r_.width);
    for (size_t row = 0; row < size_t(h); ++row) {
        const size_t at = (size_t(y) + row) * w;
        const uint8_t *m = r_.mask + at;
        if (rgb) {
            uint8_t *out = r_.rgb + 4 * at;
            const uint8_t *in = rgb + 3 * w * row;
            for (size_t x = 0; x < w; ++x) {
                std::memcpy(out + 4 * x, in + 3 * x, 3);
                out[4 * x + 3] = m[x] ? 255 : 0;
            }
        } else if (r_.rgb) {
            for (size_t x = 0; x < w; ++x)
                if (!m[x])
                    std::memset(r_.rgb + 3 * (at + x), 0, 3);
        }
        for (size_t x = 0; x < w; ++x) {
            if (m[x])
                continue;
            if (r_.index)
                r_.index[at + x] = 0;
            if (r_.heights)
                r_.heights[at + x] = 0.0f;
        }
    }
}

// Rows below the tile repeat the tile's rows.
void Driver::CopyRows(int32_t y, int32_t h) {
    const size_t w = size_t(r_.width);
    for (int32_t row = y; row < y + h; ++row) {
        const size_t to = size_t(row) * w, from = size_t(row % tileRows_) * w;
        if (r_.rgb)
            std::memcpy(r_.rgb + 3 * to, r_.rgb + 3 * from, 3 * w);
        if (r_.index)
            std::memcpy(r_.index + to, r_.index + from, w);
        if (r_.heights)
            std::memcpy(r_.heights + to, r_.heights + from, sizeof(float) * w);
    }
    AddRows(h);
}

void Driver::Work(int32_t first, int32_t end, bool copy) {
    std::vector<uint8_t> scratch;
    try {
        for (;;) {
            const int32_t y = first + next_.fetch_add(band_);
            if (stop_ || y >= end)
                break;
            const int32_t h = std::min(band_, end - y);
            if (copy)
                CopyRows(y, h);
            else if (!RenderBand(y, h, scratch))
                break;
        }
    } catch (const std::bad_alloc &) {
        Fail(Q32_ERR_NO_MEMORY);
    }
    std::lock_guard<std::mutex> lock(m_);
    --running_;
    cv_.notify_all();
}

void Driver::Report(int32_t percent) {
    if (r_.progress && r_.progress(percent, r_.user) == 0)
        Fail(Q32_ERR_CANCELLED);
}

// The caller's thread: progress and polls until every worker has ended.
void Driver::WaitAndReport() {
    const auto poll = std::chrono::milliseconds(std::max(1, r_.pollMilliseconds));
    std::unique_lock<std::mutex> lock(m_);
    while (running_ > 0) {
        cv_.wait_for(lock, poll, [&] { return percent_ > reported_ || running_ == 0; });
        const bool news = percent_ > reported_;
        if (!news && running_ == 0)
            break;
        const int32_t percent = news ? percent_ : -1;
        if (news)
            reported_ = percent;
        lock.unlock();
        if (!stop_)
            Report(percent);
        lock.lock();
    }
}

void Driver::Phase(int32_t first, int32_t end, bool copy) {
    const int32_t bands = (end - first + band_ - 1) / band_;
    const int32_t n = std::max(1, std::min(threads_, bands));
    next_ = 0;
    {
        std::lock_guard<std::mutex> lock(m_);
        running_ = n;
    }
    std::vector<std::thread> pool;
    try {
        pool.reserve(size_t(n));
        for (int32_t t = 0; t < n; ++t)
            pool.emplace_back([this, first, end, copy] { Work(first, end, copy); });
    } catch (const std::exception &) { // no thread to be had: those started end early
        Fail(Q32_ERR_NO_MEMORY);
        std::lock_guard<std::mutex> lock(m_);
        running_ -= n - int32_t(pool.size());
    }
    WaitAndReport();
    for (std::thread &t : pool)
        t.join();
}

int32_t Driver::Run() {
    const TextureData &td = *r_.data;
    threads_ = r_.threads > 0 ? r_.threads : q32pyCores();
    int32_t rows = r_.height;
    const int64_t tile = int64_t(td.ySize) * td.maxRandom;
    if (!r_.mask && threads_ > 1 && td.noiseType != Q32_NOISE_EMBOSS && tile > 0 &&
        tile < r_.height)
        rows = tileRows_ = int32_t(tile);
    band_ =
        threads_ > 1
            ? std::max(1, (rows + threads_ * kBandsPerThread - 1) / (threads_ * kBandsPerThread))
            : rows;
    if (r_.mask && r_.rgb)
        band_ = std::max<int32_t>(
            1, std::min<int64_t>(band_, int64_t(kScratchBytes / (3 * size_t(r_.width)))));
    Phase(0, rows, false);
    if (tileRows_ && !stop_)
        Phase(rows, r_.height, true);
    if (!stop_ && reported_ < 100)
        Report(100);
    return error_;
}

} // namespace

extern "C" {

int32_t q32pyRender(Q32PyRender *request) {
    if (!request)
        return 0;
    Q32PyRender &r = *request;
    r.error = 0;
    if (r.size < sizeof(Q32PyRender) || !r.data)
        r.error = Q32_ERR_BAD_REQUEST;
    else if (r.width < 1 || r.height < 1)
        r.error = Q32_ERR_BAD_RECT;
    if (r.error)
        return 0;
    Driver driver(r);
    r.error = driver.Run();
    return r.error == 0 ? 1 : 0;
}

int32_t q32pyCores(void) {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return int32_t(std::max(1u, std::thread::hardware_concurrency()));
}

} // extern "C"
