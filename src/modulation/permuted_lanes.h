// Lookups shared by the PSK and QAM mappers: by register permutation on
// AVX-512 (a table of up to 16 points in two registers, one permutation
// picking eight of them at once), and on AVX2 by loads from a table of
// point pairs (I, Q), four points a step.
#ifndef VEXIL_MODULATION_PERMUTED_LANES_H
#define VEXIL_MODULATION_PERMUTED_LANES_H

#include <cstdint>

#include <immintrin.h>

namespace vexil::kernels {

// Up to 16 values, symbols 0 ... 7 in `low` and 8 ... 15 in `high`.
struct PermutedTable {
    __m512d low, high;
};

// Entry k (low 4 bits) of the table for each lane of k: of `low` alone, by a
// permutation of one register, where the table has no more than 8 values.
template <bool kSixteen>
__attribute__((target("avx512f"), always_inline)) inline __m512d pick(const PermutedTable &t,
                                                                        __m512i k) {
    // (The all-lanes masked form: the plain one trips a false warning of GCC
    // 12 about the undefined vector it starts from.)
    return kSixteen ? _mm512_permutex2var_pd(t.low, k, t.high)
                    : _mm512_maskz_permutexvar_pd(0xFF, k, t.low);
}

// Stores the I and Q values of a group: all eight, or the lanes marked.
template <bool kWholeGroup>
__attribute__((target("avx512f"), always_inline)) inline void store_points(double *I, double *Q, __m512d i,
                                                                            __m512d q, __mmask8 lanes) {
    if (kWholeGroup) {
        _mm512_storeu_pd(I, i);
        _mm512_storeu_pd(Q, q);
    } else {
        _mm512_mask_storeu_pd(I, lanes, i);
        _mm512_mask_storeu_pd(Q, lanes, q);
    }
}

// The points of the four words in `index` from the pairs (I, Q) at tiq:
// points 0 and 2 in one register, 1 and 3 in another (the upper halves
// loaded straight from the table), so that one shuffle within the halves
// gives four I and another four Q, each a single store.  The words are
// taken out of the register in two moves.
__attribute__((target("avx2"), always_inline)) inline void quad_points(const double *tiq,
                                                                       __m128i index, double *I,
                                                                       double *Q) {
    const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(index));
    const auto high = static_cast<uint64_t>(_mm_extract_epi64(index, 1));
    const __m256d ac = _mm256_insertf128_pd(
        _mm256_castpd128_pd256(_mm_loadu_pd(tiq + 2 * static_cast<uint32_t>(low))),
        _mm_loadu_pd(tiq + 2 * static_cast<uint32_t>(high)), 1);
    const __m256d bd = _mm256_insertf128_pd(
        _mm256_castpd128_pd256(_mm_loadu_pd(tiq + 2 * static_cast<uint32_t>(low >> 32))),
        _mm_loadu_pd(tiq + 2 * static_cast<uint32_t>(high >> 32)), 1);
    _mm256_storeu_pd(I, _mm256_unpacklo_pd(ac, bd));
    _mm256_storeu_pd(Q, _mm256_unpackhi_pd(ac, bd));
}

// Groups are loaded a few at a time before their points are stored: a load
// that comes after a store to an address with the same low 12 bits (the
// outputs one page-multiple from the symbols, as buffers allocated one after
// the other often are) waits for that store.
constexpr int kGroupsLoadedAhead = 4;

}  // namespace vexil::kernels

#endif
