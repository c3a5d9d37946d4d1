// Benchmarks of the tool's own work beside the library's render: the PNG
// encoder by filter, level and threads (with the file size as a counter),
// libpng's own encoder at its defaults for comparison, zlib against
// libdeflate on the encoder's bands, whole `q32tex render` processes against
// the library's render alone of the same record, the unique seamless 4096²
// texture on 1 and 8 threads, and its colours against its colours, heights
// and normal map.  scripts/bench-tool.sh runs them and prints the ratios.
#include "deflate_band.h"
#include "library.h"
#include "png_io.h"

#include "q32global.h"
#include "q32hostext.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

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
    int filter;             // the PNG filter the encoder chooses: 0 NONE, 1 SUB
    bool bandsOnly = false; // only zlib against libdeflate on its bands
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
     1},
    // The unique seamless texture, one tile of noise (kFullTile below).
    {"FullTile",
     {},
     [](TextureData &td) {
         td.noiseType = Q32_NOISE_TURBULENCE;
         td.hiFreq = 8;
         td.maxRandom = 256;
         td.xSize = td.ySize = 16;
         td.amplitude = 100;
     },
     0,
     true},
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

// fresh: the stand-ins' caches of freed blocks trimmed before every render
// (outside the timing), so that it maps its blocks afresh, as the render of
// a q32tex process does.
void LibraryRender(benchmark::State &state, const Case *c, bool fresh) {
    Record record;
    c->setup(*record.Get());
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            q32CompatTrimCache();
            buf32TrimCache();
            state.ResumeTiming();
        }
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
    // repeat 1: the rows' period, as the encoder finds it; 0: no band taken
    // from another (a period as long as the image).
    o.repeatRows = state.range(3) ? 0 : kSide;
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

// The image's rows as the encoder filters them (a filter byte, then NONE's
// or SUB's bytes), cut into the encoder's bands of about 1 MiB.
struct Filtered {
    std::vector<uint8_t> bytes;
    size_t band = 0;
};
const Filtered &FilteredRows(const Case &c) {
    static Filtered results[std::size(kCases)];
    Filtered &f = results[&c - kCases];
    if (f.bytes.empty()) {
        const ImageView &v = Rendered(c).colourView;
        const size_t row = size_t(v.width) * size_t(v.channels);
        for (int y = 0; y < v.height; ++y) {
            const uint8_t *r = v.pixels + size_t(y) * row;
            f.bytes.push_back(uint8_t(c.filter));
            for (size_t i = 0; i < row; ++i)
                f.bytes.push_back(c.filter && i >= 3 ? uint8_t(r[i] - r[i - 3]) : r[i]);
        }
        f.band = ((size_t(1) << 20) / (row + 1)) * (row + 1);
    }
    return f;
}

// zlib as the encoder used it before libdeflate: each band primed with the
// 32 KiB before it, ended with a sync flush.  One thread.
void ZlibBands(benchmark::State &state, const Case *c) {
    const Filtered &f = FilteredRows(*c);
    z_stream z{};
    deflateInit2(&z, int(state.range(0)), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&z, uLong(f.band)) + 64);
    size_t size = 0;
    for (auto _ : state) {
        size = 0;
        for (size_t off = 0; off < f.bytes.size(); off += f.band) {
            const size_t n = std::min(f.band, f.bytes.size() - off);
            deflateReset(&z);
            if (off)
                deflateSetDictionary(&z, &f.bytes[off - 32768], 32768);
            z.next_in = const_cast<uint8_t *>(&f.bytes[off]);
            z.avail_in = uInt(n);
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, Z_SYNC_FLUSH);
            size += out.size() - z.avail_out;
            benchmark::DoNotOptimize(adler32(1, &f.bytes[off], uInt(n)));
        }
    }
    deflateEnd(&z);
    state.counters["size"] = double(size);
}

// libdeflate at its own levels: each band deflated whole and opened for
// joining (deflate_band.h).  One thread.
void LibdeflateBands(benchmark::State &state, const Case *c) {
    const Filtered &f = FilteredRows(*c);
    libdeflate_compressor *lc = libdeflate_alloc_compressor(int(state.range(0)));
    std::vector<uint8_t> out;
    size_t size = 0;
    for (auto _ : state) {
        size = 0;
        for (size_t off = 0; off < f.bytes.size(); off += f.band) {
            const size_t n = std::min(f.band, f.bytes.size() - off);
            out.resize(libdeflate_deflate_compress_bound(lc, n) + 6);
            out.resize(libdeflate_deflate_compress(lc, &f.bytes[off], n, out.data(), out.size()));
            if (!OpenDeflateStream(out)) {
                state.SkipWithError("stream does not open");
                break;
            }
            size += out.size();
            benchmark::DoNotOptimize(Adler32(1, &f.bytes[off], n));
        }
    }
    libdeflate_free_compressor(lc);
    state.counters["size"] = double(size);
}

// zlib at levels zlib0 … zlib1 against libdeflate at ld0 … ld1 on a case's
// bands.
void RegisterBands(const Case &c, int zlib0, int zlib1, int ld0, int ld1) {
    const std::string n = c.name;
    benchmark::RegisterBenchmark(("Bands/" + n + "/zlib").c_str(), ZlibBands, &c)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->ArgName("level")
        ->DenseRange(zlib0, zlib1);
    benchmark::RegisterBenchmark(("Bands/" + n + "/libdeflate").c_str(), LibdeflateBands, &c)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->ArgName("level")
        ->DenseRange(ld0, ld1);
}

void Register() {
    for (const Case &c : kCases) {
        const std::string n = c.name;
        if (c.bandsOnly) {
            RegisterBands(c, 1, 6, 1, 7);
            continue;
        }
        benchmark::RegisterBenchmark(("LibraryRender/" + n).c_str(), LibraryRender, &c, false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("LibraryRenderFresh/" + n).c_str(), LibraryRender, &c, true)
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
        RegisterBands(c, 1, 9, 1, 12);
        for (int level : {1, 4, 6})
            b->Args({5, level, 0, 1});
        for (int threads : {1, 2, 4, 8})
            b->Args({5, 4, threads, 1});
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
