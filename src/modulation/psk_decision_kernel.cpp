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
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "modulation/kernel_variants.h"
#include "vexil.h"
#include "vexil_common/symbol_formulas.h"

namespace vexil::kernels {
namespace {

using vexil::psk_decision;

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

// AVX2, four points a group: the sector from the sign bits of I and Q (and
// of |I| - |Q| for 8 phases), which blends turn into the sector's number,
// for a point clear of the boundaries.  Clear here is nearer than
// kPskBoundaryMargin * (|I| + |Q|) to no boundary: (|I| + |Q|) is at least
// the larger magnitude, so every point clear here is clear for psk_sector
// too, whose sector the signs give; a point too near (and NaN, infinite and
// zero coordinates, which fail every comparison or the strict one) leaves
// its chunk to the entry-by-entry pass.  No conversion and no move across
// the halves of a register: this machine's conversions share one unit.
template <int M>
VEXIL_TARGET_AVX2 VEXIL_LEVEL_INLINE __m256d sectors_of_signs(__m256d i, __m256d q,
                                                             __m256d &clear) {
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
    const __m256d ax = _mm256_and_pd(i, magnitude), ay = _mm256_and_pd(q, magnitude);
    const __m256d bound =
        _mm256_mul_pd(_mm256_add_pd(ax, ay), _mm256_set1_pd(vexil::kPskBoundaryMargin));
    if constexpr (M == 2) {
        // Sector 1 below the x axis (y = -Q < 0): where Q's sign bit is clear.
        clear = _mm256_and_pd(clear, _mm256_cmp_pd(ay, bound, _CMP_GT_OQ));
        return _mm256_blendv_pd(_mm256_set1_pd(1.0), _mm256_set1_pd(0.0), q);
    } else if constexpr (M == 4) {
        clear = _mm256_and_pd(clear, _mm256_cmp_pd(_mm256_min_pd(ax, ay), bound, _CMP_GT_OQ));
        // (I, Q) signs (+, +) 3, (+, -) 0, (-, +) 2, (-, -) 1.
        return _mm256_blendv_pd(_mm256_blendv_pd(_mm256_set1_pd(3.0), _mm256_set1_pd(0.0), q),
                                _mm256_blendv_pd(_mm256_set1_pd(2.0), _mm256_set1_pd(1.0), q), i);
    } else {
        const __m256d d = _mm256_sub_pd(ax, ay);
        const __m256d nearest = _mm256_min_pd(_mm256_min_pd(ax, ay), _mm256_and_pd(d, magnitude));
        clear = _mm256_and_pd(clear, _mm256_cmp_pd(nearest, bound, _CMP_GT_OQ));
        // Twice the quadrant, then the second half of the quadrant where
        // the signs of I, Q and |I| - |Q| together are even.
        const __m256d twice_quadrant =
            _mm256_blendv_pd(_mm256_blendv_pd(_mm256_set1_pd(6.0), _mm256_set1_pd(0.0), q),
                             _mm256_blendv_pd(_mm256_set1_pd(4.0), _mm256_set1_pd(2.0), q), i);
        const __m256d half = _mm256_blendv_pd(_mm256_set1_pd(1.0), _mm256_set1_pd(0.0),
                                              _mm256_xor_pd(_mm256_xor_pd(i, q), d));
        return _mm256_add_pd(twice_quadrant, half);
    }
}

// True when every entry had the order M and was clear; otherwise some
// entries of `decided` are to be done again.
template <int M>
VEXIL_TARGET_AVX2 bool decide_by_signs(const double *I, const double *Q, const int *orders, int t,
                                       double *decided) {
    __m256d clear = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    __m256i differs = _mm256_setzero_si256();
    const __m256i order = _mm256_set1_epi32(M);
    int j = 0;
    for (; j + 8 <= t; j += 8) {
        const __m256d i0 = _mm256_loadu_pd(I + j), i1 = _mm256_loadu_pd(I + j + 4);
        const __m256d q0 = _mm256_loadu_pd(Q + j), q1 = _mm256_loadu_pd(Q + j + 4);
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(orders + j));
        differs = _mm256_or_si256(differs, _mm256_xor_si256(m, order));
        _mm256_storeu_pd(decided + j, sectors_of_signs<M>(i0, q0, clear));
        _mm256_storeu_pd(decided + j + 4, sectors_of_signs<M>(i1, q1, clear));
    }
    int tail_differs = 0;
    int64_t unclear = 0;
    for (; j < t; ++j) {
        bool tail_clear;
        decided[j] = vexil::psk_sector<M>(I[j], Q[j], tail_clear);
        unclear |= tail_clear ? 0 : 1;
        tail_differs |= orders[j] ^ M;
    }
    return tail_differs == 0 && unclear == 0 && _mm256_testz_si256(differs, differs) &&
           _mm256_movemask_pd(clear) == 0xF;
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
    double gathered[kChunk];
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
    for (int i = 0; i < count; i += kChunk)
        decide_psk_chunk<L>(I + i, Q + i, M + i, std::min(kChunk, count - i), y + i);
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
