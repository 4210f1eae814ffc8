// The transform lengths the host's FFT routines take: fft842_ takes powers
// of 2 from 2 to 2^15; dfft2_ takes any length its factorisation orders in
// 15 factor slots, with an integer work array of the length the block
// library's factorisation routine d gives.  Shared by the host stand-in,
// which refuses other calls, and the catalogue, whose checks refuse a
// diagram that would make them.
#ifndef VEXIL_COMMON_FFT_LENGTHS_H
#define VEXIL_COMMON_FFT_LENGTHS_H

#include <algorithm>
#include <cstdint>

namespace vexil {

inline constexpr int kLargestRadix842Length = 1 << 15;

inline bool is_radix842_length(int64_t n) {
    return n >= 2 && n <= kLargestRadix842Length && (n & (n - 1)) == 0;
}

// The work length dfft2_ needs for a transform of n values, by d's rule
// (8·largest factor + permutation table + 14); -1 for n = 0 or a length
// with more factors than the routine orders.
inline int mixed_radix_work_length(int64_t n) {
    // The mixed-radix factorisation: factors 4 (from 16s), odd squares,
    // then one 2 of a remaining 4 and the remaining primes; the square
    // factors are used twice.  64-bit arithmetic keeps every int length
    // defined, 2^31 included.
    int64_t rest = n < 0 ? -n : n;
    if (rest == 0) return -1;
    if (rest == 1) return 0;
    int64_t factors[64];
    int count = 0;
    for (; rest % 16 == 0; rest /= 16) factors[count++] = 4;
    for (int64_t j = 3; j * j <= rest; j += 2)
        for (; rest % (j * j) == 0; rest /= j * j) factors[count++] = j;
    int squares = count;
    int64_t perm = 0;
    if (rest <= 4) {
        if (rest != 1) factors[count++] = rest;
    } else {
        if (rest % 4 == 0) {
            factors[count++] = 2;
            rest /= 4;
        }
        squares = count;
        perm = std::max<int64_t>(2 * squares + 2, rest - 1);
        // What is left has no square factor: trial division up to its
        // square root, and what remains above 1 is a prime.
        for (int64_t j = 2; j * j <= rest; j = (j + 1) / 2 * 2 + 1)
            if (rest % j == 0) {
                factors[count++] = j;
                rest /= j;
            }
        if (rest > 1) factors[count++] = rest;
    }
    if (count <= squares + 1) perm = count + squares + 1;
    if (count + squares > 15) return -1;
    const int64_t largest = *std::max_element(factors, factors + count);
    // A prime length near 2^31 needs more than an int can count: only the
    // largest int passes then.
    return static_cast<int>(std::min<int64_t>(8 * largest + perm + 14, INT32_MAX));
}

}  // namespace vexil

#endif
