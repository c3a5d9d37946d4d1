// Benchmarks of the tool's own work beside the library's render: the PNG
// encoder by filter, level and threads (with the file size as a counter),
// libpng's own encoder at its defaults for comparison, whole `q32tex render`
// processes against the library's render alone of the same record, the
// unique seamless 4096² texture on 1 and 8 threads, and its colours against
// its colours, heights and normal map.  scripts/bench-tool.sh runs them and
// prints the ratios.
#include "library.h"
#include "png_io.h"

#include "q32host.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace q32tex;

struct Case {
    const char *name;
    std::vector<std::string> args; // q32tex render options of the record
    void (*setup)(TextureData &);
    int tileHeight; // the rows that repeat, on the noise path; 0 for none
};

const Case kCases[] = {
    {"Default", {}, [](TextureData &) {}, 0},
    {"Turbulence8",
     {"--noise", "turbulence", "--hi-freq", "8", "--max-random", "256", "--x-size", "2", "--y-size",
      "2"},
     [](TextureData &td) {
         td.noiseType = Q32_NOISE_TURBULENCE;
         td.hiFreq = 8;
         td.maxRandom = 256;
         td.xSize = td.ySize = 2;
     },
     512},
};
constexpr int kSide = 4096;

// One render of a case, kept for the encoder benchmarks.
const RenderResult &Rendered(const Case &c) {
    static RenderResult results[std::size(kCases)];
    RenderResult &r = results[&c - kCases];
    if (!r.ok) {
        Record record;
        c.setup(*record.Get());
        r = Render(record.Get(), kSide, kSide, nullptr, false, nullptr);
    }
    return r;
}

void LibraryRender(benchmark::State &state, const Case *c) {
    Record record;
    c->setup(*record.Get());
    for (auto _ : state) {
        BufferHandle dest = 0;
        GenerateRequest req{};
        req.mode = Q32_MODE_RENDER;
        req.data = record.Get();
        req.width = req.height = kSide;
        req.dest = &dest;
        if (!q32GenerateTexture(req)) {
            state.SkipWithError("render failed");
            return;
        }
        buf32Free(dest);
    }
}

// Whole q32tex processes of the arguments after "render --size 4096x4096":
// "OUT" in them names a file of the run, written anew by each.
void RunTool(benchmark::State &state, std::vector<std::string> args) {
    const std::string out = "/tmp/q32texbench-" + std::to_string(getpid());
    std::vector<std::string> files;
    for (std::string &a : args)
        if (a.rfind("OUT", 0) == 0)
            files.push_back(a = out + a.substr(3));
    args.insert(args.begin(), {Q32TEX_EXE, "render", "--size", "4096x4096"});
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    for (auto _ : state) {
        // Each run writes new files: the previous ones go outside the timing.
        state.PauseTiming();
        for (const std::string &f : files)
            unlink(f.c_str());
        state.ResumeTiming();
        // posix_spawn shares the benchmark's memory until the exec instead of
        // copying its page tables, so that its size costs the run nothing.
        pid_t pid = 0;
        if (posix_spawn(&pid, Q32TEX_EXE, nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start q32tex");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("q32tex failed");
            break;
        }
    }
    for (const std::string &f : files)
        unlink(f.c_str());
}

void ToolRender(benchmark::State &state, const Case *c) {
    std::vector<std::string> args = {"-o", "OUT.png"};
    args.insert(args.end(), c->args.begin(), c->args.end());
    RunTool(state, args);
}

// The unique seamless texture of 4096² (one tile, 8 octaves).
const std::vector<std::string> kFullTile = {"--noise",   "turbulence", "--max-random", "256",
                                            "--x-size",  "16",         "--y-size",     "16",
                                            "--hi-freq", "8",          "--amplitude",  "100"};

// The full tile on --threads N (range 0).
void ToolThreads(benchmark::State &state) {
    std::vector<std::string> args = kFullTile;
    args.insert(args.end(), {"--threads", std::to_string(state.range(0)), "-o", "OUT.png"});
    RunTool(state, args);
}

// The full tile's colours alone (range 0: 0), or with its heights and
// normal map (1), on the machine's threads.
void ToolSurface(benchmark::State &state) {
    std::vector<std::string> args = kFullTile;
    args.insert(args.end(), {"-o", "OUT.png"});
    if (state.range(0))
        args.insert(args.end(), {"--height", "OUT-h.png", "--normal", "OUT-n.png"});
    RunTool(state, args);
}

void Encode(benchmark::State &state, const Case *c) {
    const RenderResult &r = Rendered(*c);
    PngWriteOptions o;
    o.filter = PngFilter(state.range(0));
    o.level = int(state.range(1));
    o.threads = int(state.range(2));
    o.repeatRows = state.range(3) ? c->tileHeight : 0;
    size_t size = 0;
    for (auto _ : state) {
        size = 0;
        std::string err;
        const bool ok = WritePng(
            r.colourView, o,
            [&](const void *, size_t n, std::string &) {
                size += n;
                return true;
            },
            err);
        if (!ok) {
            state.SkipWithError(err.c_str());
            return;
        }
    }
    state.counters["size"] = double(size);
}

// libpng at its defaults (adaptive filters, level 6), into memory.
void LibpngEncode(benchmark::State &state, const Case *c) {
    const RenderResult &r = Rendered(*c);
    const ImageView &v = r.colourView;
    size_t size = 0;
    for (auto _ : state) {
        size = 0;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(
            png, &size,
            [](png_structp p, png_bytep, png_size_t n) {
                *static_cast<size_t *>(png_get_io_ptr(p)) += n;
            },
            nullptr);
        png_set_IHDR(png, info, png_uint_32(v.width), png_uint_32(v.height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < v.height; ++y)
            png_write_row(png, v.pixels + size_t(y) * size_t(v.width) * 3);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
    }
    state.counters["size"] = double(size);
}

void Register() {
    for (const Case &c : kCases) {
        const std::string n = c.name;
        benchmark::RegisterBenchmark(("LibraryRender/" + n).c_str(), LibraryRender, &c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("ToolRender/" + n).c_str(), ToolRender, &c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("LibpngEncode/" + n).c_str(), LibpngEncode, &c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        // filter, level, threads (0: one for each processor), repeated rows
        auto *b = benchmark::RegisterBenchmark(("Encode/" + n).c_str(), Encode, &c)
                      ->Unit(benchmark::kMillisecond)
                      ->UseRealTime()
                      ->ArgNames({"filter", "level", "threads", "repeat"});
        // filter 5: chosen from a sample
        for (int filter : {0, 1, 4, 5})
            for (int level : {1, 2, 3, 4, 6, 9})
                b->Args({filter, level, 1, 0});
        for (int level : {1, 4, 6})
            b->Args({5, level, 0, 0});
        if (c.tileHeight) {
            for (int level : {1, 4, 6})
                b->Args({5, level, 0, 1});
            for (int threads : {1, 2, 4, 8})
                b->Args({5, 4, threads, 1});
        }
    }
}

const int kRegistered = (Register(), 0);

BENCHMARK(ToolThreads)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ToolSurface)
    ->ArgName("layers")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
