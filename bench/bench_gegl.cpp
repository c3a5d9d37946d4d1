// GEGL's gegl:noise-solid (Debian's libgegl-dev) in this process with one
// thread: a 512 x 512 tileable turbulent solid noise of 8 octaves (detail 8)
// rendered into memory, the seed changed every time so that nothing comes
// from a cache.  Items: pixels · octaves.  And this project's q32:texture on
// 1 and 8 of GEGL's threads.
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

#ifdef Q32_GEGL_MODULE_DIR
namespace {

// q32:texture (this project's GEGL module) at 2048 x 2048 of the full-tile
// turbulence (maxRandom 256, 16 x 16 cells, 8 octaves: every pixel computed),
// read as R'G'B' u8 with GEGL's threads set to the argument.
void GeglTexture(benchmark::State &state) {
    static const bool loaded = [] {
        if (!GeglReady())
            return false;
        gegl_load_module_directory(Q32_GEGL_MODULE_DIR);
        return gegl_has_operation("q32:texture") != 0;
    }();
    if (!loaded) {
        state.SkipWithError("q32:texture not found");
        return;
    }
    constexpr int kTexture = 2048;
    g_object_set(gegl_config(), "threads", int(state.range(0)), nullptr);
    GeglNode *graph = gegl_node_new();
    GeglNode *texture =
        gegl_node_new_child(graph, "operation", "q32:texture", "noise", 2, "max-random", 256,
                            "x-size", 16, "y-size", 16, "hi-freq", 8, "amplitude", 100, "pattern",
                            0, "width", kTexture, "height", kTexture, nullptr);
    std::vector<uint8_t> out(size_t(kTexture) * kTexture * 3);
    const GeglRectangle rect = {0, 0, kTexture, kTexture};
    for (auto _ : state) {
        gegl_node_blit(texture, 1.0, &rect, babl_format("R'G'B' u8"), out.data(),
                       GEGL_AUTO_ROWSTRIDE, GEGL_BLIT_DEFAULT);
        benchmark::ClobberMemory();
    }
    g_object_unref(graph);
    g_object_set(gegl_config(), "threads", 1, nullptr);
}

[[maybe_unused]] const bool kTextureRegistered = [] {
    benchmark::RegisterBenchmark("Gegl/Texture/FullTileTurbulence/2048", GeglTexture)
        ->ArgName("threads")
        ->Arg(1)
        ->Arg(8)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
#endif
