// A host's view of render time: each benchmark record rendered through the
// library's exports (q32GenerateTexture, as bench_render.cpp calls it), timed
// without Google Benchmark, so that the same program runs natively against
// libq32txtur.so and under Wine against q32txtur.dll.
//   q32dlltime [--rounds N] [--filter TEXT] [--fresh]
// Prints one JSON object per render case: the least time of one call over
// N rounds (default 7), the cases interleaved round by round.  --fresh
// (native only) trims the stand-ins' caches of freed large blocks before
// every call and turns huge pages off for the process, so that its large
// blocks are mapped afresh in pages of 4 KiB, as the Windows heap maps
// blocks above 512 KiB.
#include "cases.h"
#include "q32host.h"
#ifndef _WIN32
#include "q32global.h"
#include "q32hostext.h"
#endif
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace q32bench;
using Clock = std::chrono::steady_clock;

bool g_fresh = false;

// One call's time in ns, or a negative value when the render failed.
double RenderOnce(TextureData *td, int32_t size) {
#ifndef _WIN32
    if (g_fresh) {
        q32CompatTrimCache();
        buf32TrimCache();
    }
#endif
    BufferHandle dest = 0;
    GenerateRequest req{};
    req.mode = 2;
    req.data = td;
    req.width = req.height = size;
    req.dest = &dest;
    const Clock::time_point t0 = Clock::now();
    const int32_t ok = q32GenerateTexture(req);
    const Clock::time_point t1 = Clock::now();
    if (!ok)
        return -1.0;
    buf32Free(dest);
    return std::chrono::duration<double, std::nano>(t1 - t0).count();
}

struct Case {
    const RenderCase *c;
    TextureData *td;
    int calls;   // per round, so that a round takes some 50 ms
    double best; // ns per call
};

} // namespace

int main(int argc, char **argv) {
    int rounds = 7;
    const char *filter = "";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--filter") == 0 && i + 1 < argc)
            filter = argv[++i];
        else if (std::strcmp(argv[i], "--fresh") == 0) {
            g_fresh = true;
#ifdef __linux__
            prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
#endif
        } else {
            std::fprintf(stderr, "usage: q32dlltime [--rounds N] [--filter TEXT] [--fresh]\n");
            return 2;
        }
    }
    std::vector<Case> cases;
    for (const RenderCase &c : kRenderCases) {
        // 4096² renders are page faults more than anything; q32bench has them.
        if (c.recolour || c.size > 2048 || !std::strstr(c.name, filter))
            continue;
        TextureData *td = nullptr;
        if (!q32TextureDataAlloc(&td, 0, 1))
            return 1;
        c.setup(*td);
        const double first = RenderOnce(td, c.size); // warm-up
        if (first < 0) {
            std::fprintf(stderr, "q32dlltime: %s failed\n", c.name);
            return 1;
        }
        const int calls = first > 5e7 ? 1 : int(5e7 / (first + 1.0)) + 1;
        cases.push_back({&c, td, calls, 1e300});
    }
    for (int r = 0; r < rounds; ++r)
        for (Case &k : cases)
            for (int i = 0; i < k.calls; ++i) {
                const double t = RenderOnce(k.td, k.c->size);
                if (t < 0)
                    return 1;
                if (t < k.best)
                    k.best = t;
            }
    for (Case &k : cases) {
        std::printf("{\"name\": \"%s\", \"ns\": %.0f, \"calls\": %d}\n", k.c->name, k.best,
                    rounds * k.calls);
        q32TextureDataFree(k.td);
    }
    return 0;
}
