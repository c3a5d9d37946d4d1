// q32GenerateTexture against a plain reference of the generator: one pixel
// at a time, no tables beyond the basis, no fast paths.  Random records,
// sizes, masks, index images and hooks; both the noise and the emboss path.
// The colour table and the background patterns are the library's own (they
// have tests of their own); everything between them is written out here.
#include "render_support.h"
#include "synth/pattern.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using q32test::Image;

// A 16-bit draw times this, less 1, spans −1 to just past 1: 0 gives −1 and 65535 gives about
// 1.00003.
constexpr double kK = 3.051850947599719e-05;   // 1/32767
// Turns draw * (count - 1) into an index. A draw of 65535 lands a hair above count - 1, and
// truncation brings it back into the table.
constexpr double kK2 = 1.5259254737998596e-05; // 1/65534

struct Basis {
    std::vector<double> gx, gy;
    std::vector<int32_t> p;
    int32_t d;
};

// Gradients and shuffle are fed by one stream with a fixed seed, so a basis depends on count
// alone. A rejected triple still uses up three draws and so shifts everything drawn after it.
Basis MakeBasis(int32_t count) {
    Basis b;
    b.d = count;
    uint16_t s = 32768;
    auto next = [&s] { return s = uint16_t(25713u * s + 13849u); };
    while (int32_t(b.gx.size()) < count) {
        const double s1 = next() * kK - 1.0, s2 = next() * kK - 1.0, s3 = next() * kK - 1.0;
        const double h = ((s3 * s3) + (s2 * s2)) + (s1 * s1);
        // Keeps points inside the unit ball; a zero length would also divide by zero below.
        if (h == 0.0 || h > 1.0)
            continue;
        // The length includes s3, which is then dropped, so a stored x/y pair can be shorter than
        // 1.
        const double len = std::sqrt(h);
        b.gx.push_back(s1 / len);
        b.gy.push_back(s2 / len);
    }
    for (int32_t i = 0; i < count; ++i)
        b.p.push_back(i);
    if (count >= 2)
        for (int32_t j = 0; j < count / 2; ++j) {
            // Walks down from the top in steps of two: count 5 visits 4 and 2, count 4 visits 3
            // and 1. Swapping keeps p a permutation whatever idx comes up.
            const int32_t pos = count - 1 - 2 * j;
            const int32_t idx = int32_t((double(next()) * double(count - 1)) * kK2);
            std::swap(b.p[pos], b.p[idx]);
        }
    return b;
}

// Smooth falloff 2|t|³ − 3t² + 1: 1 at 0, 0.5 at ±0.5, 0 from ±1 outwards. The negated comparisons
// also send NaN to 0.
double Weight(double t) {
    if (!(t < 1.0) || !(t > -1.0))
        return 0.0;
    const double a = std::fabs(t), a2 = a * a, a3 = a * a2;
    return ((a3 + a3) - (a2 * 3.0)) + 1.0;
}

// Gradient noise whose gradients have only x and y parts. z takes part by choosing the layer hash
// and by blending two neighbouring layers. The order of the floating-point operations matters, as
// results are compared byte for byte.
double Lattice(double x, double y, double z, const Basis &b) {
    const int32_t d = b.d;
    // Conversion truncates towards zero, it does not floor: x = -0.25 gives ix 0, fx0 -0.25 and
    // fx1 -1.25. Weight takes the absolute value, so negative offsets still get a weight.
    const int32_t ix = int32_t(x), iy = int32_t(y), iz = int32_t(z);
    const double fx0 = x - ix, fx1 = x - (ix + 1), fy0 = y - iy, fy1 = y - (iy + 1), fz = z - iz;
    const double wx = Weight(fx0), wy = Weight(fy0);
    // Index sums are non-negative for coordinates above −d; below that the
    // library extends the lattice periodically, as a non-negative residue.
    auto P = [&](int32_t i) { return b.p[size_t((i % d + d) % d)]; };
    auto layer = [&](int32_t k) {
        // Chained lookups: the layer picks p, p and the row pick a0 or a1, and those with the
        // column pick a gradient. Adding d does not change the residue that P takes.
        const int32_t p = P(k + d);
        const int32_t a0 = P(iy + d + p), a1 = P(iy + 1 + d + p);
        const int32_t g00 = P(ix + d + a0) % d, g10 = P(ix + 1 + d + a0) % d;
        const int32_t g01 = P(ix + d + a1) % d, g11 = P(ix + 1 + d + a1) % d;
        const double c00 = (fy0 * b.gy[g00]) + (fx0 * b.gx[g00]);
        const double c10 = (fy0 * b.gy[g10]) + (fx1 * b.gx[g10]);
        const double c01 = (fy1 * b.gy[g01]) + (fx0 * b.gx[g01]);
        const double c11 = (fy1 * b.gy[g11]) + (fx1 * b.gx[g11]);
        // wx is the share of the nearer column: fx0 = 0 gives wx = 1 and leaves c00 alone.
        const double row0 = c10 + (c00 - c10) * wx, row1 = c11 + (c01 - c11) * wx;
        return row1 + (row0 - row1) * wy;
    };
    const double l0 = layer(iz);
    // On a whole z the second layer has no share. Returning here also keeps the exact value, since
    // l1 + (l0 - l1) can round differently from l0.
    if (fz == 0.0)
        return l0;
    const double l1 = layer(iz + 1);
    return l1 + (l0 - l1) * Weight(fz);
}

// Brings v down to at most D; D itself stays, so with D = 5, 12 becomes 2 but 10 becomes 5.
// Negative values pass unchanged. D must be positive, or the loop would not end for a positive v.
double FoldAll(double v, double D) {
    while (v > D)
        v -= D;
    return v;
}

// Doubles the frequency. One subtraction is enough because the callers fold first: a coordinate at
// most D is at most 2D once doubled. Negative coordinates are not folded and keep growing
// downwards.
void Octave(double &x, double &y, double &z, double D) {
    x = x + x, y = y + y, z = z + z;
    if (x > D)
        x -= D;
    if (y > D)
        y -= D;
    if (z > D)
        z -= D;
}

// Sums |noise| over hi octaves with weights 1, 1/2, 1/4 and so on, then subtracts 0.3. With hi = 0
// the result is just -0.3.
double Turbulence(double x, double y, double z, int32_t hi, const Basis &b) {
    const double D = b.d;
    x = FoldAll(x, D), y = FoldAll(y, D), z = FoldAll(z, D);
    double r = 1.0, sum = 0.0;
    for (int32_t k = 1; k <= hi; ++k) {
        sum = (std::fabs(Lattice(x, y, z, b)) / r) + sum;
        r = r + r;
        Octave(x, y, z, D);
    }
    return sum - 0.3;
}

// Slope from the differences between samples one step either side on the three axes. The shifted
// coordinates are not folded again, so they may fall below zero or pass d; Lattice's residue
// covers both.
double Diff(double x, double y, double z, double divisor, double offset, double sx, double sy,
            double sz, const Basis &b) {
    const double xm = Lattice(x - sx, y, z, b), xp = Lattice(x + sx, y, z, b);
    const double ym = Lattice(x, y - sy, z, b), yp = Lattice(x, y + sy, z, b);
    const double zm = Lattice(x, y, z - sz, b), zp = Lattice(x, y, z + sz, b);
    const double total = (xm - xp) + ((ym - yp) + (zm - zp));
    const double q = total / (sx * 8.0);
    // A zero or negative divisor counts as 1, which also avoids a division by zero.
    const double e = divisor > 0.0 ? divisor : 1.0;
    return (q / e) + offset;
}

// Unlike Turbulence, the octaves all have equal weight, and the step stays sx and sy while the
// coordinates double. sy serves as the z step too. With hi = 0 the sum is 0.
double DiffSum(double x, double y, double z, int32_t hi, double divisor, double offset, double sx,
               double sy, const Basis &b) {
    const double D = b.d;
    x = FoldAll(x, D), y = FoldAll(y, D), z = FoldAll(z, D);
    double sum = 0.0;
    for (int32_t k = 1; k <= hi; ++k) {
        sum = (Diff(x, y, z, divisor, offset, sx, sy, sy, b) / 1.0) + sum;
        Octave(x, y, z, D);
    }
    return sum;
}

// Bounds the value before it is cast to an integer and used as a table index. NaN fails both range
// tests, so it is caught by g != g and becomes 0.
double Clamp(double g) {
    if (g > 255.0)
        return 255.0;
    if (g < 0.0 || g != g)
        return 0.0;
    return g;
}

// Needs g within 0..255, as Clamp leaves it. The plain mode takes the entry below; the better mode
// mixes it with the next one, so 100.25 is 75% of entry 100 and 25% of entry 101, truncated.
void Lookup(const uint8_t *t, double g, bool better, uint8_t *px) {
    const int32_t i = int32_t(g);
    if (!better) {
        for (int k = 0; k < 3; ++k)
            px[k] = t[3 * i + k];
        return;
    }
    // The top entry has no successor and is paired with itself.
    const int32_t j = i + 1 >= 256 ? 255 : i + 1;
    const double f = g - i;
    for (int k = 0; k < 3; ++k)
        px[k] = uint8_t(int32_t(t[3 * i + k] * (1.0 - f) + t[3 * j + k] * f));
}

struct Hook {
    int32_t start, end, cancelAt; // cancelAt: the n-th report answers 0 (0: never)
};

struct Result {
    bool ok = false;
    std::vector<uint8_t> image, index;
    std::vector<std::pair<int32_t, int32_t>> calls;
};

// The progress step of both paths.
struct Progress {
    const Hook &hook;
    Result &out;
    int32_t total = 0, last, reports = 0, D, rowBytes;
    float range;
    Progress(const Hook &h, Result &o, int32_t d, int32_t rb)
        : hook(h), out(o), last(h.start), D(d), rowBytes(rb), range(float(h.end - h.start)) {
        out.calls.push_back({1, h.start});
    }
    bool Row() {
        total += rowBytes;
        // For a hook from 0 to 100 and four rows in one pass, this gives 25, 50, 75 and 100. A
        // percentage is reported only when it exceeds the last one, so a range that runs backwards
        // reports nothing here.
        const int32_t percent =
            int32_t(double(total) * double(range) / double(D) + double(hook.start));
        if (percent > last) {
            last = percent;
            out.calls.push_back({2, percent});
            if (++reports == hook.cancelAt)
                return false;
        }
        return true;
    }
};

Result Reference(const TextureData &td, int32_t w, int32_t h, const std::vector<uint8_t> &mask,
                 const Hook &hook) {
    Result out;
    std::vector<uint8_t> table(768, 0);
    q32Get256ColorTable(td.colorCount, td.colors, td.hue, 0, table.data());
    std::vector<uint8_t> img(size_t(w) * h * 3, 0), idx(size_t(w) * h, 0);
    auto px = [&](int32_t r, int32_t c) { return &img[3 * (size_t(r) * w + c)]; };
    // A zero mask byte excludes the pixel; an empty mask excludes none.
    auto masked = [&](int32_t r, int32_t c) { return !mask.empty() && !mask[size_t(r) * w + c]; };
    // Numbers outside 1..16 count as no pattern.
    const bool patternOn = td.backImage >= 1 && td.backImage <= 16;
    bool ok = true;

    if (td.noiseType != 3) {
        const Basis b = MakeBasis(td.maxRandom);
        const double P = td.maxRandom, sx = 1.0 / td.xSize, sy = 1.0 / td.ySize;
        const double z0 = td.xyzCoor * 0.01, scale = td.amplitude * 0.01, offset = td.shift * 0.01;
        const double divisor = td.dnoiseFact * 0.01, bias = td.dnoiseBias * 0.01;
        // Size in pixels of the tile after which the noise repeats; pixels beyond it are copied,
        // not computed.
        const int32_t tw = td.maxRandom * td.xSize, th = td.ySize * td.maxRandom;
        double X = 0, Y = 0, Z = 0;
        if (td.coorType == 1)
            Z = z0;
        else if (td.coorType == 2)
            Y = z0;
        Progress prog(hook, out, w * h * 3, w * 3);
        for (int32_t r = 0; r < h && ok; ++r) {
            const double v = FoldAll(r * sy, P);
            (td.coorType == 2 ? Z : Y) = v;
            for (int32_t c = 0; c < w; ++c) {
                // The mask is not consulted inside the first tile, because later copies read from
                // it even where it is masked.
                if (c < tw && r < th) {
                    X = FoldAll(c * sx, P);
                    // Type 3 ties z to the column, stepping by sy rather than sx; type 4 uses the
                    // sum of both coordinates. Types other than 1 to 4 leave Z at 0.
                    if (td.coorType == 3)
                        Z = FoldAll(c * sy + z0, P);
                    else if (td.coorType == 4)
                        Z = FoldAll(X + Y, P);
                    double n, tv;
                    if (td.noiseType == 0) {
                        n = Lattice(X, Y, Z, b);
                        tv = n + 0.5;
                    } else if (td.noiseType == 1) {
                        n = tv =
                            DiffSum(X, Y, Z, td.hiFreq, divisor, bias, sx, sy, b) * scale + offset;
                    } else {
                        n = tv = Turbulence(X, Y, Z, td.hiFreq, b) * scale + offset;
                    }
                    double g = patternOn ? q32::BackgroundPattern(td.backImage, c, r, td.xSize,
                                                                  td.ySize, td.maxRandom, n)
                                         : tv * 255.0;
                    g = Clamp(g);
                    Lookup(table.data(), g, td.betterQuality != 0, px(r, c));
                    idx[size_t(r) * w + c] = uint8_t(int32_t(g));
                } else if (!masked(r, c)) {
                    // The source lies in the first tile, above or to the left, so it is already
                    // filled. A masked pixel out here keeps its initial zeros in image and index.
                    std::memcpy(px(r, c), px(r % th, c % tw), 3);
                    idx[size_t(r) * w + c] = idx[size_t(r % th) * w + c % tw];
                }
            }
            ok = prog.Row();
        }
    } else {
        const int32_t xs = td.xSize, ys = td.ySize;
        // Index of the last grid column, rounded up so that the image edge is a grid line too.
        // With w = 10 and xs = 4 the columns are 0, 4, 8 and 9, and gc is 3.
        const int32_t gc = (w - 1) / xs + ((w - 1) % xs ? 1 : 0);
        const int32_t gr = (h - 1) / ys + ((h - 1) % ys ? 1 : 0);
        auto colAt = [&](int32_t j) { return j == gc ? w - 1 : j * xs; };
        auto rowAt = [&](int32_t i) { return i == gr ? h - 1 : i * ys; };
        // Inverse of colAt, with -1 between grid lines: in the example above, 9 gives 3, 8 gives 2
        // and 5 gives -1. The edge is tested first, as it need not be a multiple of xs.
        auto colIndex = [&](int32_t c) { return c == w - 1 ? gc : c % xs == 0 ? c / xs : -1; };
        auto rowIndex = [&](int32_t r) { return r == h - 1 ? gr : r % ys == 0 ? r / ys : -1; };
        // One stream serves passes 1 and 2, so the order and number of draws are part of the
        // result.
        uint16_t s = uint16_t(td.xyzCoor + 32718);
        auto drawAt = [&](int32_t px_, int32_t py) {
            s = uint16_t(25713u * s + 13849u);
            double v = (s * kK - 1.0) * double(td.amplitude) + 128.0;
            if (patternOn)
                v = q32::BackgroundPattern(td.backImage, px_, py, xs, ys, td.maxRandom,
                                           v * 0.00392156862745098);
            return int32_t(Clamp(v));
        };
        // The total counts four passes. When hiFreq is 0 the second is skipped, and progress ends
        // at three quarters of the range.
        Progress prog(hook, out, 4 * w * h * 3, w * 3);
        // Pass 1.
        for (int32_t r = 0; r < h && ok; ++r) {
            const int32_t gi = rowIndex(r);
            if (gi >= 0)
                for (int32_t c = 0; c < w; ++c) {
                    const int32_t gj = colIndex(c);
                    if (gj < 0)
                        continue;
                    // The pattern position is the unclamped grid position: the last column in the
                    // example is at pixel 9 but passes 12.
                    const int32_t v = drawAt(gj * xs, gi * ys);
                    px(r, c)[0] = px(r, c)[1] = px(r, c)[2] = uint8_t(v);
                    idx[size_t(r) * w + c] = uint8_t(v);
                }
            ok = prog.Row();
        }
        // Pass 2.
        auto wrap = [&](int32_t i, int32_t last, bool &inside) {
            inside = true;
            // Without a pattern the grid repeats: with last = 3, 4 gives 0, -1 gives 3 and -5
            // gives 3.
            if (!patternOn)
                return i >= 0 ? i % (last + 1) : last - ((-1 - i) % (last + 1));
            if (i >= 0 && i <= last)
                return i;
            inside = false;
            // With a pattern, an index off the grid gets a position from the maxRandom period and
            // is flagged, so neighbour draws a fresh value there. For period 9, -1 gives 8 and -9
            // gives 9.
            return i > last ? i % td.maxRandom : td.maxRandom - ((-i) % td.maxRandom);
        };
        auto neighbour = [&](int32_t i, int32_t j) {
            bool inI, inJ;
            i = wrap(i, gr, inI);
            j = wrap(j, gc, inJ);
            if (!inI || !inJ)
                return drawAt(j * xs, i * ys);
            // Reads channel 0, which still holds the pass 1 values, while this pass writes channel
            // 2; points already handled therefore do not affect later ones.
            return int32_t(px(rowAt(i), colAt(j))[0]);
        };
        const int32_t hf = td.hiFreq;
        // Skipping the pass leaves the pass 1 value in channel 2; running it with no offset would
        // compare each point with itself and give a flat 128.
        if (hf != 0)
            for (int32_t r = 0; r < h && ok; ++r) {
                const int32_t gi = rowIndex(r);
                if (gi >= 0)
                    for (int32_t c = 0; c < w; ++c) {
                        const int32_t gj = colIndex(c);
                        if (gj < 0)
                            continue;
                        // prev must come before next, since each may advance the random stream.
                        // Values of 200 and 100 give 178; a negative hiFreq swaps the two
                        // directions.
                        const int32_t prev = neighbour(gi - hf, gj - hf);
                        const int32_t next = neighbour(gi + hf, gj + hf);
                        px(r, c)[2] = uint8_t(int32_t(Clamp(double(prev - next) * 0.5 + 128.0)));
                    }
                ok = prog.Row();
            }
        // Pass 3.
        for (int32_t r = 0; r < h && ok; ++r) {
            if (xs == 1 && ys == 1) {
                for (int32_t c = 0; c < w; ++c) {
                    px(r, c)[0] = px(r, c)[2];
                    idx[size_t(r) * w + c] = px(r, c)[2];
                }
            } else if (r % ys == 0) {
                // The next grid row, wrapping to row 0 after the last one.
                const int32_t R = rowAt((r / ys + 1) % (gr + 1));
                for (int32_t c = 0; c < w; c += xs) {
                    // A masked corner skips its whole cell, though neighbouring cells may still
                    // write the shared border.
                    if (masked(r, c))
                        continue;
                    const int32_t V = colAt((c / xs + 1) % (gc + 1));
                    const double a = px(r, c)[2], bb = px(r, V)[2], p = px(R, c)[2],
                                 q = px(R, V)[2];
                    // The bounds include the far edges, so adjacent cells overlap. Corners are
                    // read from channel 2 and results go to channel 0, so the overlap cannot
                    // disturb later cells.
                    for (int32_t y = r; y <= r + ys && y < h; ++y)
                        for (int32_t x = c; x <= c + xs && x < w; ++x) {
                            // Bilinear weights over the full cell size, even where the image edge
                            // cuts the cell short. For fx = 0.25 and fy = 0.5, m is 0.125 and a,
                            // p, bb and q weigh 0.375, 0.375, 0.125 and 0.125.
                            const double fx = double(x - c) / xs, fy = double(y - r) / ys,
                                         m = fx * fy;
                            px(y, x)[0] = uint8_t(int32_t(
                                ((a * (((1 - fx) - fy) + m) + p * (fy - m)) + bb * (fx - m)) +
                                q * m));
                        }
                }
            }
            ok = prog.Row();
        }
        // Pass 4.
        for (int32_t r = 0; r < h && ok; ++r) {
            for (int32_t c = 0; c < w; ++c) {
                // Masked pixels keep the working values of the earlier passes here, not zeros as
                // in the noise path.
                if (masked(r, c))
                    continue;
                // Copied first, because Lookup overwrites the same pixel. As v is a whole number,
                // both quality modes give the same colour.
                const uint8_t v = px(r, c)[0];
                Lookup(table.data(), v, td.betterQuality != 0, px(r, c));
                idx[size_t(r) * w + c] = v;
            }
            ok = prog.Row();
        }
    }
    // The closing call is expected after a cancelled run as well.
    out.calls.push_back({4, hook.end});
    out.ok = ok;
    out.image = img;
    out.index = idx;
    return out;
}

// Prints the record's first 14 32-bit words in memory order, so a failing case can be rebuilt from
// the trace.
std::string Describe(const TextureData &td, int32_t w, int32_t h, int maskKind, const Hook &hk) {
    const int32_t *p = reinterpret_cast<const int32_t *>(&td);
    std::string s = "params";
    for (int i = 0; i < 14; ++i)
        s += " " + std::to_string(p[i]);
    return s + " size " + std::to_string(w) + "x" + std::to_string(h) + " mask " +
           std::to_string(maskKind) + " hook " + std::to_string(hk.start) + ".." +
           std::to_string(hk.end) + " cancel " + std::to_string(hk.cancelAt);
}

// "" when equal, else where the first byte differs.
std::string FirstDifference(const std::vector<uint8_t> &got, const std::vector<uint8_t> &want,
                            int32_t rowBytes) {
    if (got.size() != want.size())
        return "size " + std::to_string(got.size()) + " vs " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "row " + std::to_string(i / rowBytes) + " byte " + std::to_string(i % rowBytes) +
                   ": " + std::to_string(got[i]) + " vs " + std::to_string(want[i]);
    return "";
}

// wide: long rows (past the generator's blocks of columns and draws), periods
// past the cached pattern columns, few rows.
void RunRandomCases(bool emboss, bool wide, int cases, uint32_t seed) {
    std::mt19937 rng(seed);
    // Each pick advances the shared generator, so adding or reordering one changes all the cases
    // that follow it for a seed.
    auto pick = [&rng](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    for (int n = 0; n < cases; ++n) {
        q32test::Record rec(0, 1);
        TextureData &td = *rec.td;
        td.betterQuality = pick(0, 1);
        td.noiseType = 3;
        while (!emboss && td.noiseType == 3)
            td.noiseType = pick(-1, 4);
        td.xSize = pick(1, wide ? 7 : 5);
        td.ySize = pick(1, 5);
        if (emboss && pick(0, 2) == 0)
            td.xSize = td.ySize = 1;
        td.coorType = pick(0, 5);
        // Now and then values beyond the dialog's ranges.
        const bool beyond = pick(0, 4) == 0;
        td.shift = beyond ? pick(-200, 300) : pick(0, 100);
        td.amplitude = beyond ? pick(-300, 3000) : pick(0, 200);
        td.hiFreq = emboss ? pick(-3, wide ? 300 : 6) : pick(0, wide ? 9 : 4);
        td.dnoiseFact = beyond ? pick(-50, 100) : pick(0, 100);
        td.dnoiseBias = beyond ? pick(-100, 100) : pick(0, 100);
        // Must stay at least 1: it is the modulus of the lattice and the step of FoldAll.
        td.maxRandom = wide ? pick(1, 300) : pick(1, 9);
        // The lower limit keeps the starting z above -maxRandom: for 9 it is -899, or -8.99 after
        // scaling. Later octaves double it past that and exercise the periodic extension.
        td.xyzCoor = beyond ? pick(1 - 100 * td.maxRandom, 5000) : pick(0, 100);
        td.hue = pick(0, 3) == 0 ? 360 : beyond ? pick(-1000, 1000) : pick(0, 359);
        td.backImage = pick(0, 3) == 0 ? 0 : pick(1, 17);
        if (pick(0, 3) == 0) { // keys of a predefined palette
            ColorEntry *keys = nullptr;
            int32_t k = 0;
            q32GetPredefined256ColorTable(pick(1, 53), 0, &k, &keys, nullptr);
            q32TextureSetColorEntry(&td, k, keys);
            // GlobalHandle recovers the handle that GlobalFree needs from the key pointer.
            GlobalFree(GlobalHandle(keys));
        }
        const int32_t w = wide ? pick(250, 1100) : pick(1, 37), h = wide ? pick(1, 4) : pick(1, 29);
        const int maskKind = pick(0, 3);
        std::vector<uint8_t> mask;
        if (maskKind == 1) { // zeros scattered everywhere
            for (int32_t i = 0; i < w * h; ++i)
                mask.push_back(pick(0, 2) ? 255 : 0);
        } else if (maskKind == 2) { // some rows with a zero or two, others open
            for (int32_t r = 0; r < h; ++r) {
                const bool holes = pick(0, 1);
                for (int32_t c = 0; c < w; ++c)
                    mask.push_back(holes && pick(0, 5) == 0 ? 0 : 1);
            }
        } else if (maskKind == 3) {
            mask.assign(size_t(w) * h, 0);
        }
        // About one case in five may cancel. If fewer reports occur than cancelAt, the run still
        // completes, so want.ok decides which checks apply.
        Hook hk{pick(-50, 50), pick(-50, 300), pick(0, 4) == 0 ? pick(1, 6) : 0};
        SCOPED_TRACE(Describe(td, w, h, maskKind, hk));

        const Result want = Reference(td, w, h, mask, hk);

        Image dest(24, w, h), index(8, w, h), maskImage;
        // Marker bytes show whether an output was written: a cancelled run must leave them all,
        // and a finished one must replace them, even with zeros under the mask.
        dest.Fill(uint8_t(0x5a));
        index.Fill(uint8_t(0xa5));
        if (!mask.empty()) {
            maskImage.h = 0;
            buf32Alloc(&maskImage.h, 8, w, h, 0, 0);
            maskImage.Fill(mask);
        }
        Result got;
        q32test::Recorder recorder;
        recorder.cancelAt = hk.cancelAt;
        const ProgressHook hook = recorder.Hook(hk.start, hk.end);
        std::vector<uint8_t> tableOut(768, 0x33);
        GenerateRequest req = q32test::Request(&td, &dest.h);
        req.mask = maskImage.h;
        req.index = &index.h;
        req.colorTableOut = tableOut.data();
        req.hook = &hook;
        got.ok = q32GenerateTexture(req) == 1;
        got.calls = recorder.calls;

        // A failed ASSERT leaves only this function, so the remaining cases of the batch are
        // dropped but the test's next batch still runs.
        ASSERT_EQ(got.ok, want.ok);
        ASSERT_EQ(got.calls, want.calls);
        if (want.ok) {
            ASSERT_EQ(FirstDifference(dest.Pixels(), want.image, 3 * w), "");
            ASSERT_EQ(FirstDifference(index.Pixels(), want.index, w), "");
            std::vector<uint8_t> table(768, 0);
            q32Get256ColorTable(td.colorCount, td.colors, td.hue, 0, table.data());
            ASSERT_EQ(tableOut, table);
        } else {
            ASSERT_EQ(dest.Pixels(), std::vector<uint8_t>(size_t(w) * h * 3, 0x5a));
            ASSERT_EQ(index.Pixels(), std::vector<uint8_t>(size_t(w) * h, 0xa5));
            ASSERT_EQ(tableOut, std::vector<uint8_t>(768, 0x33));
        }
    }
}

TEST(Reference, NoisePathMatchesPlainEvaluation) {
    RunRandomCases(false, false, 600, 1234u);
    RunRandomCases(false, true, 40, 99u);
}

TEST(Reference, EmbossPathMatchesPlainEvaluation) {
    RunRandomCases(true, false, 600, 4321u);
    RunRandomCases(true, true, 60, 77u);
}

} // namespace
