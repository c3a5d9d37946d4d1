// How independent the textures of different seeds are: the Pearson
// correlation of the grey levels (index bytes) of seeds 0 … 19, every pair,
// for records without a background pattern over the noise types and
// periods, 512 × 512 each (q32RenderRect).  Prints a table of the largest
// and the mean |r| of each record; README.md quotes it.
//   q32seeds [SEEDS]
#include "q32ext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The size field is used for both xSize and ySize.
struct Row {
    const char *name;
    int32_t noise, size, maxRandom, amplitude, hiFreq;
};

// The initialisers follow the field order of Row. The five numbers share one type, so a reordered
// field would shift values without a compile error. For turbulence, maxRandom · size is the tile
// edge: 2 · 16 = 32 pixels repeats 16 times across the 512 image, while 40 · 16 = 640 does not fit
// once.
const Row kRows[] = {
    {"gradient", Q32_NOISE_GRADIENT, 16, 2, 0, 2},
    {"gradient", Q32_NOISE_GRADIENT, 16, 3, 0, 2},
    {"gradient", Q32_NOISE_GRADIENT, 16, 4, 0, 2},
    {"gradient", Q32_NOISE_GRADIENT, 16, 8, 0, 2},
    {"gradient", Q32_NOISE_GRADIENT, 16, 16, 0, 2},
    {"gradient", Q32_NOISE_GRADIENT, 16, 40, 0, 2},
    {"gradient", Q32_NOISE_GRADIENT, 16, 256, 0, 2},
    {"turbulence, 3 octaves", Q32_NOISE_TURBULENCE, 16, 2, 100, 3},
    {"turbulence, 3 octaves", Q32_NOISE_TURBULENCE, 16, 4, 100, 3},
    {"turbulence, 3 octaves", Q32_NOISE_TURBULENCE, 16, 8, 100, 3},
    {"turbulence, 3 octaves", Q32_NOISE_TURBULENCE, 16, 16, 100, 3},
    {"turbulence, 3 octaves", Q32_NOISE_TURBULENCE, 16, 40, 100, 3},
    {"turbulence, 8 octaves", Q32_NOISE_TURBULENCE, 16, 256, 100, 8},
    {"difference noise", Q32_NOISE_DIFFERENCE, 16, 4, 40, 2},
    {"difference noise", Q32_NOISE_DIFFERENCE, 16, 8, 40, 2},
    {"difference noise", Q32_NOISE_DIFFERENCE, 16, 16, 40, 2},
    {"difference noise", Q32_NOISE_DIFFERENCE, 16, 40, 40, 2},
    {"emboss, 4 x 4 cells", Q32_NOISE_EMBOSS, 4, 40, 100, 2},
};

std::vector<uint8_t> Grey(TextureData *td, uint32_t seed) {
    const int32_t side = 512;
    std::vector<uint8_t> index(size_t(side) * side);
    // Zeroed first, so the index image is the only output given a buffer.
    Q32RectRequest q{};
    q.size = sizeof q;
    q.data = td;
    q.width = q.w = side;
    q.height = q.h = side;
    q.seed = seed;
    q.index = index.data();
    q.indexStride = side;
    if (!q32RenderRect(&q)) {
        std::fprintf(stderr, "q32seeds: %s\n", q32ErrorText(q.error));
        // Ending the process here means callers only ever receive a complete image.
        std::exit(1);
    }
    return index;
}

// Both images must have the same length, since the loops run to a.size(). The means come first
// because the second pass needs deviations from them.
double Correlation(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(a.size());
    mb /= double(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double x = a[i] - ma, y = b[i] - mb;
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    // The sums need no division by the pixel count, as it cancels. For {0, 2} and {1, 5} the means
    // are 1 and 3, ab = 4, aa = 2 and bb = 8, so r = 4 / √16 = 1.
    return ab / std::sqrt(aa * bb);
}

} // namespace

int main(int argc, char **argv) {
    const int seeds = argc > 1 ? std::atoi(argv[1]) : 20;
    TextureData *td = nullptr;
    if (q32TextureDataAlloc(&td, 0, 1) != 1)
        return 1;
    std::printf("| record, no pattern | xSize, ySize | maxRandom | largest |r| | mean |r| |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const Row &row : kRows) {
        // One record serves all rows, so each field that varies is set again here; the rest keep
        // their allocated values.
        td->noiseType = row.noise;
        td->xSize = td->ySize = row.size;
        td->maxRandom = row.maxRandom;
        td->amplitude = row.amplitude;
        td->hiFreq = row.hiFreq;
        td->backImage = 0;
        std::vector<std::vector<uint8_t>> images;
        // All images of a row are held at once for the pairing: 20 seeds take 20 · 512² bytes, 5
        // MiB, released before the next row.
        for (int s = 0; s < seeds; ++s)
            images.push_back(Grey(td, uint32_t(s)));
        double largest = 0, sum = 0;
        int pairs = 0;
        for (size_t a = 0; a < images.size(); ++a)
            for (size_t b = a + 1; b < images.size(); ++b) {
                // The absolute value counts an inverted likeness as dependence too, and keeps
                // opposite signs from cancelling in the mean.
                const double r = std::fabs(Correlation(images[a], images[b]));
                largest = std::max(largest, r);
                sum += r;
                // Starting b at a + 1 takes each pair once and no image with itself: 20 seeds give
                // 20 · 19 / 2 = 190.
                ++pairs;
            }
        std::printf("| %s | %d | %d | %.2f | %.3f |\n", row.name, row.size, row.maxRandom, largest,
                    sum / pairs);
    }
    q32TextureDataFree(td);
    return 0;
}
