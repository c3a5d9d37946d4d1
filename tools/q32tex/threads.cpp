/*
 * Spreads numbered tasks over threads that each draw the next index from one atomic counter, so a
 * slow task does not hold up the others.
 */
#include "threads.h"

#include "signals.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace q32tex {

int Processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

void ParallelFor(size_t count, int threads, const std::function<void(size_t)> &task) {
    if (threads <= 0)
        threads = Processors();
    const size_t n = std::min(count, size_t(threads));
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < count;)
            task(i);
    };
    if (n <= 1) {
        work();
        return;
    }
    std::vector<std::thread> workers;
    {
        SignalBlock block;
        // Starts at 1 because the calling thread works too: for n = 4, three threads are started.
        for (size_t t = 1; t < n; ++t)
            workers.emplace_back(work);
    }
    work();
    for (std::thread &t : workers)
        t.join();
}

} // namespace q32tex
