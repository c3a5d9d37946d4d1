// GEGL's gegl:noise-solid (Debian's libgegl-dev) in this process with one
// thread: a 512 x 512 tileable turbulent solid noise of 8 octaves (detail 8)
// rendered into memory, the seed changed every time so that nothing comes
// from a cache.  Items: pixels · octaves.
#include <benchmark/benchmark.h>
#include <gegl.h>

#include <vector>

namespace {

constexpr int kSide = 512;
constexpr int kDetail = 8;

bool GeglReady() {
    static const bool ready = [] {
        g_setenv("GEGL_THREADS", "1", TRUE);
        // The operation is one of GEGL's GPL3 ones, loaded for GPL3 hosts.
        g_object_set(gegl_config(), "application-license", "GPL3", "threads", 1, "use-opencl",
                     FALSE, nullptr);
        gegl_init(nullptr, nullptr);
        return gegl_has_operation("gegl:noise-solid") != 0;
    }();
    return ready;
}

void NoiseSolid(benchmark::State &state, const char *format) {
    if (!GeglReady()) {
        state.SkipWithError("gegl:noise-solid not found");
        return;
    }
    GeglNode *graph = gegl_node_new();
    GeglNode *noise = gegl_node_new_child(
        graph, "operation", "gegl:noise-solid", "x-size", 4.0, "y-size", 4.0, "detail", kDetail,
        "tileable", TRUE, "turbulent", TRUE, "width", kSide, "height", kSide, nullptr);
    std::vector<double> out(size_t(kSide) * kSide);
    const GeglRectangle rect = {0, 0, kSide, kSide};
    guint seed = 0;
    for (auto _ : state) {
        gegl_node_set(noise, "seed", ++seed, nullptr);
        gegl_node_blit(noise, 1.0, &rect, babl_format(format), out.data(), GEGL_AUTO_ROWSTRIDE,
                       GEGL_BLIT_DEFAULT);
        benchmark::ClobberMemory();
    }
    g_object_unref(graph);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide * kDetail);
}

[[maybe_unused]] const bool kRegistered = [] {
    benchmark::RegisterBenchmark("Peer/GeglNoiseSolid/512", NoiseSolid, "Y double")
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
