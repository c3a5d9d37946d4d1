// Minimax polynomials on [-π/4, π/4] after a three-stage Cody-Waite reduction
// by π/2 (the classic fdlibm scheme).
#include "synth/sine.h"
#include "synth/absval.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace q32 {

namespace {

constexpr double kS1 = -1.66666666666666324348e-01;
constexpr double kS2 = 8.33333333332248946124e-03;
constexpr double kS3 = -1.98412698298579493134e-04;
constexpr double kS4 = 2.75573137070700676789e-06;
constexpr double kS5 = -2.50507602534068634195e-08;
constexpr double kS6 = 1.58969099521155010221e-10;

constexpr double kC1 = 4.16666666666666019037e-02;
constexpr double kC2 = -1.38888888888741095749e-03;
constexpr double kC3 = 2.48015872894767294178e-05;
constexpr double kC4 = -2.75573143513906633035e-07;
constexpr double kC5 = 2.08757232129817482790e-09;
constexpr double kC6 = -1.13596475577881948265e-11;

constexpr double kInvPio2 = 6.36619772367581382433e-01;
constexpr double kPio2_1 = 1.57079632673412561417e+00;  // first 33 bits of π/2
constexpr double kPio2_1t = 6.07710050650619224932e-11; // π/2 - kPio2_1
constexpr double kPio2_2 = 6.07710050630396597660e-11;  // next 33 bits
constexpr double kPio2_2t = 2.02226624879595063154e-21;
constexpr double kPio2_3 = 2.02226624871116645580e-21; // next 33 bits
constexpr double kPio2_3t = 8.47842766036889956997e-32;
constexpr double kToInt = 6755399441055744.0; // 1.5 · 2^52: adding it rounds to an integer

inline int Exponent(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return int((b >> 52) & 0x7ff);
}

// sin(x + y) for |x + y| ≤ π/4, y the tail of x.
inline double KernelSin(double x, double y) {
    const double z = x * x;
    const double w = z * z;
    const double r = kS2 + z * (kS3 + z * kS4) + z * w * (kS5 + z * kS6);
    const double v = z * x;
    return x - ((z * (0.5 * y - v * r) - y) - v * kS1);
}

inline double KernelCos(double x, double y) {
    const double z = x * x;
    const double w = z * z;
    const double r = z * (kC1 + z * (kC2 + z * kC3)) + w * w * (kC4 + z * (kC5 + z * kC6));
    const double hz = 0.5 * z;
    const double one = 1.0 - hz;
    return one + (((1.0 - one) - hz) + (z * r - x * y));
}

// x = n·π/2 + (y0 + y1) for |x| < 2^20·π/2; returns n.
inline int ReducePio2(double x, double &y0, double &y1) {
    const double fn = (x * kInvPio2 + kToInt) - kToInt;
    const int n = int(fn);
    double r = x - fn * kPio2_1;
    double w = fn * kPio2_1t;
    y0 = r - w;
    const int ex = Exponent(x);
    if (ex - Exponent(y0) > 16) {
        double t = r;
        w = fn * kPio2_2;
        r = t - w;
        w = fn * kPio2_2t - ((t - r) - w);
        y0 = r - w;
        if (ex - Exponent(y0) > 49) {
            t = r;
            w = fn * kPio2_3;
            r = t - w;
            w = fn * kPio2_3t - ((t - r) - w);
            y0 = r - w;
        }
    }
    y1 = (r - y0) - w;
    return n;
}

} // namespace

double Sine(double x) {
    const double a = Fabs(x);
    if (!(a <= 1.7976931348623157e308))
        return x - x; // NaN, or NaN from an infinity
    if (a <= 0.7853981633974483) {
        if (a < 1.4901161193847656e-08) // 2^-26: sin x rounds to x
            return x;
        const double z = x * x;
        const double v = z * x;
        const double r = kS2 + z * (kS3 + z * kS4) + z * (z * z) * (kS5 + z * kS6);
        return x + v * (kS1 + z * r);
    }
    if (!(a < 1647099.3291652855)) // 2^20·π/2
        x = std::fmod(x, 6.283185307179586);
    double y0, y1;
    const int n = ReducePio2(x, y0, y1);
    switch (n & 3) {
    case 0: return KernelSin(y0, y1);
    case 1: return KernelCos(y0, y1);
    case 2: return -KernelSin(y0, y1);
    default: return -KernelCos(y0, y1);
    }
}

} // namespace q32
