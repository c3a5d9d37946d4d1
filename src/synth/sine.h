// Sine computed from IEEE double operations alone, so that every build gives
// the same bits (the platforms' own sin differ in the last place).
#ifndef Q32_SINE_H
#define Q32_SINE_H

namespace q32 {

// sin(x), error below one unit in the last place for |x| < 2^20·π/2; beyond
// that x is first reduced by the exact remainder modulo 2π (as a double).
// NaN and infinities give NaN.
double Sine(double x);

} // namespace q32

#endif
