// Lookups by register permutation on AVX-512, shared by the PSK and QAM
// mappers: a table of up to 16 points in two registers, one permutation
// picking eight of them at once.
#ifndef VEXIL_MODULATION_PERMUTED_LANES_H
#define VEXIL_MODULATION_PERMUTED_LANES_H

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

// Groups are loaded a few at a time before their points are stored: a load
// that comes after a store to an address with the same low 12 bits (the
// outputs one page-multiple from the symbols, as buffers allocated one after
// the other often are) waits for that store.
constexpr int kGroupsLoadedAhead = 4;

}  // namespace vexil::kernels

#endif
