// Peak memory of one render, measured in a process of its own: the growth of
// the resident-set high-water mark (getrusage) across one q32GenerateTexture
// call that allocates its destination, without an index image.
//   q32peak NAME    e.g. q32peak Default/4096; prints one JSON object.
#include "cases.h"
#include "q32host.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

namespace {

long MaxRssKiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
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
        BufferHandle dest = 0;
        GenerateRequest req{};
        req.mode = 2;
        req.data = td;
        req.width = req.height = c.size;
        req.dest = &dest;
        const long before = MaxRssKiB();
        const int32_t ok = q32GenerateTexture(req);
        const long after = MaxRssKiB();
        if (!ok)
            return 1;
        buf32Free(dest);
        q32TextureDataFree(td);
        std::printf("{\"name\": \"%s\", \"peak_bytes\": %ld, \"output_bytes\": %zu}\n", c.name,
                    (after - before) * 1024L, OutputBytes(c));
        return 0;
    }
    std::fprintf(stderr, "q32peak: no render case %s\n", argv[1]);
    return 2;
}
