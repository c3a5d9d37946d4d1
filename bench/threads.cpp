// Threads against processes: n threads of one process, each rendering the
// Default record at 4096² three times in a row, against n processes (forked
// from the same start) doing the same.  A round's time runs from the start
// to the last render's end (for processes, to the last exit).  The rounds of
// the two alternate; the stand-ins' caches are trimmed before each, so that
// threads and processes start alike, from no kept block.
//   q32threads [n ...]    (default 4 8); one JSON object per n
#include "cases.h"
#include "q32global.h"
#include "q32hostext.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int kRenders = 3;
constexpr int kRounds = 5;
constexpr int32_t kSide = 4096;

double Now() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// kRenders renders of the Default record; false when one failed.
bool RenderRow() {
    TextureData *td = nullptr;
    if (!q32TextureDataAlloc(&td, 0, 1))
        return false;
    bool ok = true;
    for (int i = 0; i < kRenders && ok; ++i)
        ok = q32bench::RenderAndFree(td, kSide);
    q32TextureDataFree(td);
    return ok;
}

void Trim() {
    q32CompatTrimCache();
    buf32TrimCache();
}

double Threads(int n, bool &ok) {
    Trim();
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    const double start = Now();
    for (int t = 0; t < n; ++t)
        threads.emplace_back([&] {
            if (!RenderRow())
                failed.fetch_add(1);
        });
    for (std::thread &t : threads)
        t.join();
    const double ms = Now() - start;
    ok = ok && failed.load() == 0;
    return ms;
}

double Processes(int n, bool &ok) {
    Trim();
    std::vector<pid_t> children;
    const double start = Now();
    for (int t = 0; t < n; ++t) {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(RenderRow() ? 0 : 1);
        if (pid < 0) {
            ok = false;
            break;
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return Now() - start;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {4, 8};
    for (int n : counts) {
        if (n < 1)
            return 2;
        double threads = 1e300, processes = 1e300;
        bool ok = true;
        for (int r = 0; r < kRounds; ++r) {
            threads = std::min(threads, Threads(n, ok));
            processes = std::min(processes, Processes(n, ok));
        }
        if (!ok) {
            std::fprintf(stderr, "q32threads: a render failed\n");
            return 1;
        }
        std::printf("{\"n\": %d, \"renders\": %d, \"threads_ms\": %.2f, \"processes_ms\": %.2f}\n",
                    n, kRenders, threads, processes);
        std::fflush(stdout);
    }
    return 0;
}
