// demodpskv_c, the PSK decision with an order for every entry: the sector
// of the angle of (I, -Q) (vexil::psk_decision), for the generic machine,
// AVX2 and AVX-512 (kernel_variants.h).
//
// A chunk of 2, 4 or 8 phases is decided by signs and magnitudes in a loop
// without branches: on AVX2 written for its registers (decide_by_signs,
// the orders checked in the same pass), elsewhere one the compiler
// vectorises (vexil::psk_sector); the points found next to a boundary, and
// every entry of another order, are decided by the angle.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "modulation/kernel_variants.h"
#include "vexil.h"
#include "vexil_common/symbol_formulas.h"

namespace vexil::kernels {
namespace {

using vexil::psk_decision;

// Entries are decided 1024 at a time, not a kChunk: the checks a chunk
// ends with and the start of its loops, paid once for 1024 entries, take
// about a tenth of the time of chunks of 256 in cache; a chunk the fast
// loops cannot settle goes entry by entry.
constexpr int kDecisionChunk = 4 * kChunk;

// Nonzero when a point was not clear of the boundaries.  (The flags are
// gathered in 64-bit words, the width of the doubles they come from, so
// that the loop needs no packing.)
template <int M>
VEXIL_LEVEL_INLINE int64_t decide_by_sectors(const double *I, const double *Q, int t,
                                             double *y) {
    int64_t unclear = 0;
    for (int j = 0; j < t; ++j) {
        bool clear;
        y[j] = vexil::psk_sector<M>(I[j], Q[j], clear);
        unclear |= clear ? int64_t{0} : int64_t{1};
    }
    return unclear;
}

VEXIL_LEVEL_INLINE int64_t decide_chunk_by_sectors(const double *I, const double *Q, int t, int M,
                                               double *y) {
    switch (M) {
        case 2: return decide_by_sectors<2>(I, Q, t, y);
        case 4: return decide_by_sectors<4>(I, Q, t, y);
        default: return decide_by_sectors<8>(I, Q, t, y);
    }
}

// AVX2, eight points a step, on the upper 32-bit words of their
// coordinates gathered in one register per axis (one shuffle within the
// halves of a register each): the sign, the exponent and the upper 20 bits
// of the mantissa, enough to place a point clear of the boundaries.  The
// sector comes from the signs through blends of the upper words of its
// number (or of 8 + its number for 8 phases, whose upper words go up by
// 2^17 a step, taken away again as a double), which an unpacking within
// the halves widens back to doubles in order.  No conversion and no move
// across the halves: this machine's conversions share one unit.
//
// A chunk is clear when its smallest magnitude among the coordinates that
// must be off an axis, times 2^20, exceeds its largest magnitude (upper
// words rounded down and up), so that every point lies more than about
// 2^-20 rad from an axis, and, for 8 phases, when no point's |I| and |Q|
// have upper words within 1 of each other, so that |I| and |Q| differ by
// more than 2^-21 of the smaller, more than about 2^-23 rad from a
// diagonal.  (The magnitudes are kept as twice their upper words, the sign
// shifted out by an addition; within the ratio of 2^20 a clear chunk
// keeps, the difference of two of them does not wrap.)  The angle's rounding moves a decision only within a few units
// in the last place of a boundary, so the signs give psk_decision's sector
// for every point of a clear chunk.  Zero, subnormal below 2^-1042,
// infinite and NaN coordinates make a chunk unclear; it is then decided
// entry by entry.
struct UpperWordBounds {
    __m256i nearest;   // smallest magnitude off an axis, or 0 for another order
    __m256i largest;   // largest magnitude
    __m256i diagonal;  // smallest difference of the magnitudes of I and Q
};

VEXIL_TARGET_AVX2 VEXIL_LEVEL_INLINE UpperWordBounds no_bounds_yet() {
    return {_mm256_set1_epi32(-1), _mm256_setzero_si256(), _mm256_set1_epi32(-1)};
}

VEXIL_TARGET_AVX2 VEXIL_LEVEL_INLINE __m256 upper_words(__m256d a, __m256d b) {
    return _mm256_shuffle_ps(_mm256_castpd_ps(a), _mm256_castpd_ps(b), 0xDD);
}

VEXIL_TARGET_AVX2 VEXIL_LEVEL_INLINE __m256 upper_word_of(double v) {
    return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(std::bit_cast<uint64_t>(v) >> 32)));
}

// The upper words of the sectors of eight points (of 8 + the sector for 8
// phases), the bounds updated.
template <int M>
VEXIL_TARGET_AVX2 VEXIL_LEVEL_INLINE __m256i sector_words(__m256 i, __m256 q, UpperWordBounds &b) {
    // Twice the magnitudes' words, the sign shifted out.
    const __m256i ax = _mm256_add_epi32(_mm256_castps_si256(i), _mm256_castps_si256(i));
    const __m256i ay = _mm256_add_epi32(_mm256_castps_si256(q), _mm256_castps_si256(q));
    b.largest = _mm256_max_epu32(b.largest, _mm256_max_epu32(ax, ay));
    if constexpr (M == 2) {
        // Off the x axis only; sector 1 below it (y = -Q < 0), where Q's
        // sign bit is clear.
        b.nearest = _mm256_min_epu32(b.nearest, ay);
        return _mm256_castps_si256(_mm256_blendv_ps(upper_word_of(1.0), _mm256_setzero_ps(), q));
    } else if constexpr (M == 4) {
        b.nearest = _mm256_min_epu32(b.nearest, _mm256_min_epu32(ax, ay));
        // (I, Q) signs (+, +) 3, (+, -) 0, (-, +) 2, (-, -) 1.
        return _mm256_castps_si256(
            _mm256_blendv_ps(_mm256_blendv_ps(upper_word_of(3.0), _mm256_setzero_ps(), q),
                             _mm256_blendv_ps(upper_word_of(2.0), upper_word_of(1.0), q), i));
    } else {
        b.nearest = _mm256_min_epu32(b.nearest, _mm256_min_epu32(ax, ay));
        const __m256i d = _mm256_sub_epi32(ax, ay);  // its sign: |I| < |Q|
        b.diagonal = _mm256_min_epu32(b.diagonal, _mm256_abs_epi32(d));
        // Sector 4 where Q's sign bit is clear, plus the quarter's L by the
        // signs of I * Q and |I| - |Q|: (+, +) 3, (+, -) 2, (-, +) 0, (-, -) 1.
        const __m256 w = _mm256_xor_ps(i, q);
        const __m256 quarter = _mm256_blendv_ps(
            _mm256_blendv_ps(upper_word_of(11.0), upper_word_of(8.0), w),
            _mm256_blendv_ps(upper_word_of(10.0), upper_word_of(9.0), w), _mm256_castsi256_ps(d));
        const __m256 upper_half = _mm256_blendv_ps(
            _mm256_castsi256_ps(_mm256_set1_epi32(4 << 17)), _mm256_setzero_ps(), q);
        return _mm256_add_epi32(_mm256_castps_si256(quarter), _mm256_castps_si256(upper_half));
    }
}

VEXIL_TARGET_AVX2 VEXIL_LEVEL_INLINE uint32_t lanes_min(__m256i v) {
    v = _mm256_min_epu32(v, _mm256_permute2x128_si256(v, v, 1));
    v = _mm256_min_epu32(v, _mm256_shuffle_epi32(v, 0x4E));
    v = _mm256_min_epu32(v, _mm256_shuffle_epi32(v, 0xB1));
    return static_cast<uint32_t>(_mm256_cvtsi256_si32(v));
}

VEXIL_TARGET_AVX2 VEXIL_LEVEL_INLINE uint32_t lanes_max(__m256i v) {
    v = _mm256_max_epu32(v, _mm256_permute2x128_si256(v, v, 1));
    v = _mm256_max_epu32(v, _mm256_shuffle_epi32(v, 0x4E));
    v = _mm256_max_epu32(v, _mm256_shuffle_epi32(v, 0xB1));
    return static_cast<uint32_t>(_mm256_cvtsi256_si32(v));
}

template <int M>
VEXIL_TARGET_AVX2 VEXIL_LEVEL_INLINE bool bounds_clear(const UpperWordBounds &b) {
    constexpr uint32_t kInfinity = 0x7FF00000u;
    const uint32_t largest = lanes_max(b.largest) >> 1;
    if (largest >= kInfinity) return false;
    const double smallest_below = std::bit_cast<double>(uint64_t{lanes_min(b.nearest) >> 1} << 32);
    const double largest_above = std::bit_cast<double>(uint64_t{largest + 1} << 32);
    const bool off_axes = smallest_below * 0x1.0p20 > largest_above;
    if constexpr (M == 8) return off_axes && lanes_min(b.diagonal) >= 4;
    return off_axes;
}

// True when the groups of eight entries that t holds all had the order M
// and were clear; otherwise some of them are to be done again.  (An entry
// of another order makes the chunk unclear: its comparison, all zeros,
// goes into the smallest magnitude, so that the loop needs no register of
// its own for the orders.)  A function of its own, so that its registers
// hold the loop's constants and bounds alone and nothing goes through the
// stack.
template <int M>
VEXIL_TARGET_AVX2 [[gnu::noinline]] bool decide_groups_by_signs(const double *I, const double *Q,
                                                                const int *orders, int t,
                                                                double *decided) {
    UpperWordBounds bounds = no_bounds_yet();
    const __m256i order = _mm256_set1_epi32(M);
    for (int j = 0; j + 8 <= t; j += 8) {
        const __m256 i = upper_words(_mm256_loadu_pd(I + j), _mm256_loadu_pd(I + j + 4));
        const __m256 q = upper_words(_mm256_loadu_pd(Q + j), _mm256_loadu_pd(Q + j + 4));
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(orders + j));
        bounds.nearest = _mm256_min_epu32(bounds.nearest, _mm256_cmpeq_epi32(m, order));
        const __m256i k = sector_words<M>(i, q, bounds);
        // Words 0, 1 | 4, 5 are entries j ... j+3, words 2, 3 | 6, 7 the next four.
        __m256d first = _mm256_castsi256_pd(_mm256_unpacklo_epi32(_mm256_setzero_si256(), k));
        __m256d second = _mm256_castsi256_pd(_mm256_unpackhi_epi32(_mm256_setzero_si256(), k));
        if constexpr (M == 8) {
            first = _mm256_sub_pd(first, _mm256_set1_pd(8.0));
            second = _mm256_sub_pd(second, _mm256_set1_pd(8.0));
        }
        _mm256_storeu_pd(decided + j, first);
        _mm256_storeu_pd(decided + j + 4, second);
    }
    return bounds_clear<M>(bounds);
}

// True when every entry had the order M and was clear; otherwise some
// entries of `decided` are to be done again.
template <int M>
VEXIL_TARGET_AVX2 bool decide_by_signs(const double *I, const double *Q, const int *orders, int t,
                                       double *decided) {
    const bool groups_clear = decide_groups_by_signs<M>(I, Q, orders, t, decided);
    int tail_differs = 0;
    int64_t unclear = 0;
    for (int j = t - t % 8; j < t; ++j) {
        bool tail_clear;
        decided[j] = vexil::psk_sector<M>(I[j], Q[j], tail_clear);
        unclear |= tail_clear ? 0 : 1;
        tail_differs |= orders[j] ^ M;
    }
    return groups_clear && tail_differs == 0 && unclear == 0;
}

VEXIL_TARGET_AVX2 bool decide_by_signs(const double *I, const double *Q, const int *orders, int t,
                                       int M, double *decided) {
    switch (M) {
        case 2: return decide_by_signs<2>(I, Q, orders, t, decided);
        case 4: return decide_by_signs<4>(I, Q, orders, t, decided);
        default: return decide_by_signs<8>(I, Q, orders, t, decided);
    }
}

// One entry of a chunk whose sectors were taken for the order `order`.
inline double entry_decision(double I, double Q, int M, int order) {
    double k;
    if (M == order && vexil::psk_sector_clear(I, Q, order, k)) return k;
    return psk_decision(I, Q, M);
}

// The decisions go straight to y when y is apart from I and Q, and are
// otherwise gathered in a local array first, so y may be the I or Q buffer.
template <Level L>
VEXIL_LEVEL_INLINE void decide_psk_chunk(const double *I, const double *Q, const int *M, int t,
                                         double *y) {
    double gathered[kDecisionChunk];
    const bool in_place = !apart(y, I, t) || !apart(y, Q, t);
    double *decided = in_place ? gathered : y;
    if constexpr (L == Level::kAvx2) {
        const int order = M[0];
        if (!vexil::psk_decided_by_sectors(order)) {
            for (int j = 0; j < t; ++j) decided[j] = psk_decision(I[j], Q[j], M[j]);
        } else if (!decide_by_signs(I, Q, M, t, order, decided)) {
            for (int j = 0; j < t; ++j) decided[j] = entry_decision(I[j], Q[j], M[j], order);
        }
    } else if (one_order(M, t) && vexil::psk_decided_by_sectors(M[0])) {
        const int order = M[0];
        if (decide_chunk_by_sectors(I, Q, t, order, decided) != 0)
            for (int j = 0; j < t; ++j) {
                double k;
                if (!vexil::psk_sector_clear(I[j], Q[j], order, k))
                    decided[j] = psk_decision(I[j], Q[j], order);
            }
    } else {
        for (int j = 0; j < t; ++j) decided[j] = psk_decision(I[j], Q[j], M[j]);
    }
    if (in_place) std::memcpy(y, gathered, static_cast<size_t>(t) * sizeof(double));
}

template <Level L>
VEXIL_LEVEL_INLINE void decide_psk(int *n, int *M, double *I, double *Q, double *y) {
    const int count = *n;
    for (int i = 0; i < count; i += kDecisionChunk)
        decide_psk_chunk<L>(I + i, Q + i, M + i, std::min(kDecisionChunk, count - i), y + i);
}

void decide_psk_generic(int *n, int *M, double *I, double *Q, double *y) {
    decide_psk<Level::kGeneric>(n, M, I, Q, y);
}

VEXIL_TARGET_AVX2 void decide_psk_avx2(int *n, int *M, double *I, double *Q, double *y) {
    decide_psk<Level::kAvx2>(n, M, I, Q, y);
}

VEXIL_TARGET_AVX512 void decide_psk_avx512(int *n, int *M, double *I, double *Q, double *y) {
    decide_psk<Level::kAvx512>(n, M, I, Q, y);
}

constexpr KernelVariant kVariants[] = {{"avx512", cpu_has_avx512, decide_psk_avx512},
                                       {"avx2", cpu_has_avx2, decide_psk_avx2},
                                       {"generic", runs_anywhere, decide_psk_generic}};

}  // namespace

const std::span<const KernelVariant> kPskDecisionVariants{kVariants};

}  // namespace vexil::kernels

extern "C" void demodpskv_c(int *n, int *M, double *I, double *Q, double *y) {
    static const vexil::kernels::SymbolKernel run =
        vexil::kernels::first_that_runs(vexil::kernels::kPskDecisionVariants);
    run(n, M, I, Q, y);
}
