// Integer and angle helpers shared by the block library, the companion
// kernels and the simulator: safe conversion of doubles to ints, masks and
// shifts on 32-bit words, pi.  Header only, no state.
#ifndef VEXIL_COMMON_INTEGERS_H
#define VEXIL_COMMON_INTEGERS_H

#include <cstdint>
#include <numbers>

namespace vexil {

// pi and 2 pi, for every family.
inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Truncates toward zero to a signed 32-bit integer.  Exact for values in
// range; values beyond it saturate at INT32_MIN / INT32_MAX and NaN gives 0,
// so no signal value can make the conversion undefined.
inline int to_int(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int>(v);
}

// 2^bits - 1 as an unsigned word: 0 for bits <= 0, all ones for bits >= 32.
inline uint32_t low_mask(int bits) {
    if (bits <= 0) return 0u;
    if (bits >= 32) return 0xFFFFFFFFu;
    return (1u << bits) - 1u;
}

// v << count and v >> count on unsigned words; a count outside 0..31 shifts
// every bit out (gives 0) instead of reaching the CPU.
inline uint32_t shl(uint32_t v, int count) {
    return (count < 0 || count > 31) ? 0u : v << count;
}
inline uint32_t shr(uint32_t v, int count) {
    return (count < 0 || count > 31) ? 0u : v >> count;
}

// Two's-complement reinterpretation between signed and unsigned words.
inline uint32_t as_word(int v) { return static_cast<uint32_t>(v); }
inline int as_int(uint32_t w) { return static_cast<int>(w); }

// Signed reading of a c-bit field: ((x - h) AND (2^c - 1)) - h, with
// h = 2^(c-1) for c >= 2 and h = 0 for c = 1, in unsigned arithmetic so
// that every width up to 32 is defined.
inline int signed_field(int x, int c) {
    const uint32_t h = (c >= 2) ? shl(1u, c - 1) : 0u;
    const uint32_t v = (as_word(x) - h) & low_mask(c);
    return as_int(v - h);
}

}  // namespace vexil

#endif
