// Bands of a texture's rectangle rendered by q32RenderRect on worker
// threads, taken in order by the caller's thread, which alone talks to the
// observer and the sink (GIMP's wire is not shared between threads).
#include "library.h"

#include "q32ext.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace q32gimp {

namespace {

// Bands rendered ahead of the one the caller hands on next, per thread: the
// memory in flight is bounded by threads · kAhead bands.
constexpr int kAhead = 2;
// How long the caller waits for a band before it asks the observer again:
// GIMP kills a cancelled plug-in 10 ms after it asks it to quit, and the
// plug-in says why before that.
constexpr auto kPoll = std::chrono::milliseconds(2);
// The hook's end value: its percent grows after every row of a band, so
// that a stop is seen within a row.
constexpr int32_t kHookEnd = 1 << 20;

struct Job {
    const TextureData *record = nullptr;
    Area area;
    uint32_t seed = 0;
    int count = 0;  // bands
    int window = 0; // bands in flight at most
    std::mutex m;
    std::condition_variable cv;
    int next = 0;      // the next band a thread takes
    int delivered = 0; // bands handed to the sink
    std::map<int, std::vector<uint8_t>> done;
    int32_t error = 0;
    std::atomic<bool> stop{false};
};

int32_t Q32CALL OnRow(int32_t code, int32_t, int32_t, uintptr_t word) {
    return code == Q32_PROGRESS_STEP && reinterpret_cast<Job *>(word)->stop ? 0 : 1;
}

int32_t RenderBand(Job &job, int band, std::vector<uint8_t> &rgb) {
    const Area &a = job.area;
    const int y = band * kBandRows, rows = std::min(kBandRows, a.h - y);
    rgb.resize(3 * size_t(a.w) * size_t(rows));
    ProgressHook hook{};
    hook.callback = OnRow;
    hook.hostWord = reinterpret_cast<uintptr_t>(&job);
    hook.end = kHookEnd;
    Q32RectRequest q{};
    q.size = sizeof q;
    q.data = job.record;
    q.width = a.width;
    q.height = a.height;
    q.x = a.x;
    q.y = a.y + y;
    q.w = a.w;
    q.h = rows;
    q.seed = job.seed;
    q.rgb = rgb.data();
    q.rgbStride = 3 * ptrdiff_t(a.w);
    q.hook = &hook;
    return q32RenderRect(&q) ? 0 : q.error;
}

void Worker(Job &job) {
    for (;;) {
        std::unique_lock lock(job.m);
        job.cv.wait(lock, [&] {
            return job.stop || job.next >= job.count || job.next < job.delivered + job.window;
        });
        if (job.stop || job.next >= job.count)
            return;
        const int band = job.next++;
        lock.unlock();
        std::vector<uint8_t> rgb;
        const int32_t error = RenderBand(job, band, rgb);
        lock.lock();
        if (error) {
            if (!job.error)
                job.error = error;
            job.stop = true;
        } else {
            job.done.emplace(band, std::move(rgb));
        }
        job.cv.notify_all();
    }
}

RenderStatus StatusOf(int32_t error) {
    switch (error) {
    case 0: return RenderStatus::Ok;
    case Q32_ERR_CANCELLED: return RenderStatus::Cancelled;
    case Q32_ERR_NO_MEMORY: return RenderStatus::NoMemory;
    case Q32_ERR_TOO_LARGE: return RenderStatus::TooLarge;
    default: return RenderStatus::Refused;
    }
}

// Hands the bands to the sink in order while the workers render; false
// when the observer stopped the render.
bool Deliver(Job &job, RenderObserver &observer, const BandSink &sink) {
    int percent = 0;
    while (job.delivered < job.count) {
        std::unique_lock lock(job.m);
        job.cv.wait_for(lock, kPoll, [&] { return job.error || job.done.count(job.delivered); });
        if (job.error)
            return true;
        auto it = job.done.find(job.delivered);
        if (it != job.done.end()) {
            const std::vector<uint8_t> rgb = std::move(it->second);
            job.done.erase(it);
            const int y = job.delivered * kBandRows;
            ++job.delivered;
            job.cv.notify_all();
            lock.unlock();
            sink({y, std::min(kBandRows, job.area.h - y), rgb.data()});
            const int now = int(int64_t(job.delivered) * 100 / job.count);
            if (now > percent)
                observer.Progress((percent = now) / 100.0);
        } else {
            lock.unlock();
        }
        if (!observer.KeepGoing())
            return false;
    }
    return true;
}

} // namespace

int DefaultThreads() {
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

RenderStatus RenderBands(const Settings &s, const Area &area, int threads, RenderObserver *observer,
                         const BandSink &sink) {
    Record record;
    if (!MakeRecord(s, record))
        return RenderStatus::Refused;
    Job job;
    job.record = record.td;
    job.area = area;
    job.seed = s.seed;
    job.count = (area.h + kBandRows - 1) / kBandRows;
    const int workers = std::clamp(threads, 1, std::max(1, job.count));
    job.window = kAhead * workers;
    RenderObserver quiet;
    std::vector<std::thread> pool;
    for (int i = 0; i < workers; ++i)
        pool.emplace_back(Worker, std::ref(job));
    const bool kept = Deliver(job, observer ? *observer : quiet, sink);
    {
        std::lock_guard lock(job.m);
        job.stop = true;
    }
    job.cv.notify_all();
    for (std::thread &t : pool)
        t.join();
    if (!kept)
        return RenderStatus::Cancelled;
    return StatusOf(job.error);
}

RenderStatus Render(const Settings &s, const Area &area, int threads, RenderObserver *observer,
                    Texture &out) {
    Texture texture;
    texture.width = area.w;
    texture.height = area.h;
    texture.rgb.resize(3 * size_t(area.w) * size_t(area.h));
    const RenderStatus status = RenderBands(s, area, threads, observer, [&](const Band &b) {
        std::copy_n(b.rgb, 3 * size_t(area.w) * size_t(b.rows),
                    texture.rgb.data() + 3 * size_t(area.w) * size_t(b.y));
    });
    if (status == RenderStatus::Ok)
        out = std::move(texture);
    return status;
}

} // namespace q32gimp
