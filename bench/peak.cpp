// Peak memory of a render, measured in a process of its own: the growth of
// the resident-set high-water mark (getrusage) across one q32GenerateTexture
// call that allocates its destination, without an index image; then across
// a second call, from what is resident with the blocks that the first left
// in the stand-ins' caches (the mark reset through /proc/self/clear_refs),
// and the bytes those caches keep.
//   q32peak NAME    e.g. q32peak Default/4096; prints one JSON object.
#include "cases.h"
#include "q32global.h"
#include "q32hostext.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

long MaxRssKiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// VmRSS or VmHWM of /proc/self/status, in bytes; -1 when unknown.
long Status(const char *key) {
    std::ifstream status("/proc/self/status");
    std::string k;
    long kib = 0;
    while (status >> k)
        if (k == key && status >> kib)
            return kib * 1024;
    return -1;
}

} // namespace

int main(int argc, char **argv) {
    using namespace q32bench;
    if (argc != 2) {
        std::fprintf(stderr, "usage: q32peak CASE\n");
        return 2;
    }
    for (const RenderCase &c : kRenderCases) {
        if (c.recolour || std::strcmp(c.name, argv[1]) != 0)
            continue;
        TextureData *td = nullptr;
        if (!q32TextureDataAlloc(&td, 0, 1))
            return 1;
        c.setup(*td);
        const long before = MaxRssKiB();
        const bool ok = RenderAndFree(td, c.size);
        const long after = MaxRssKiB();
        if (!ok)
            return 1;
        const bool reset = bool(std::ofstream("/proc/self/clear_refs") << "5");
        const long resident = Status("VmRSS:");
        if (!RenderAndFree(td, c.size))
            return 1;
        const long second = reset && resident >= 0 ? Status("VmHWM:") - resident : -1;
        const size_t cached = q32CompatCachedBytes() + buf32CachedBytes();
        q32TextureDataFree(td);
        std::printf("{\"name\": \"%s\", \"peak_bytes\": %ld, \"output_bytes\": %zu, "
                    "\"second_peak_bytes\": %ld, \"cached_bytes\": %zu}\n",
                    c.name, (after - before) * 1024L, OutputBytes(c), second, cached);
        return 0;
    }
    std::fprintf(stderr, "q32peak: no render case %s\n", argv[1]);
    return 2;
}
