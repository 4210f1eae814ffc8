// modqamv_c, the QAM mapping with a width for every entry: the low h = b/2
// bits of the symbol pick the I level, the next b - h bits the Q level
// (vexil::qam_point), for the generic machine, AVX2 and AVX-512
// (kernel_variants.h).  A vector of one width, apart from its outputs, goes
// through one loop written for the vector unit; otherwise chunks of one
// width through a loop the compiler vectorises, and entries of mixed widths
// one by one.
#include <algorithm>
#include <cstdint>

#include <immintrin.h>

#include "modulation/kernel_variants.h"
#include "modulation/permuted_lanes.h"
#include "vexil.h"
#include "vexil_common/symbol_formulas.h"

namespace vexil::kernels {
namespace {

using vexil::qam_point;
using vexil::QamMasks;

// Reads each symbol before it writes the entry's levels, so I or Q may be the
// symbols' own buffer.
VEXIL_LEVEL_INLINE void map_qam_one_order(const double *u, int t, QamMasks k, double *I,
                                          double *Q) {
    for (int j = 0; j < t; ++j) {
        const double v = u[j];
        qam_point(v, k, I[j], Q[j]);
    }
}

// Up to 4 bits a symbol (16-QAM and below) the levels depend on the low 4
// bits of the symbol only (up to 3 bits, on the low 3): the 16 points, made
// by the formula itself, sit in two registers and a permutation picks eight
// at once (AVX-512).  With 5 or 6 bits (32- and 64-QAM) the I level depends
// on the low h = 2 or 3 bits and the Q level on the 3 bits above them at
// most: eight I levels picked by the low 3 bits, and eight Q levels by the 3
// bits from h up, each table one register.  The symbol's word comes from the
// same saturating truncation: minimum and maximum let NaN through, and the
// conversion makes of NaN a word whose low bits are 0, as vexil::truncated does;
// the word sign-extended to 64 bits keeps its bits h ... h + 2 in place.
constexpr int kLargestPermutedBits = 4;
constexpr int kLargestSplitPermutedBits = 6;

// How a group's lanes index the tables: both by the low 4 bits of the word
// (kSixteen: two registers each) or its low 3, or the Q table by the 3
// bits above the I bits (kQAbove).
enum class QamIndex { kEight, kSixteen, kQAbove };

struct QamTables {
    PermutedTable i, q;
    __m128i q_shift;  // h, for QamIndex::kQAbove
};

template <bool kWholeGroup, QamIndex kIndex>
__attribute__((target("avx512f"), always_inline)) inline void qam_group(const QamTables &t,
                                                                          __m512d v,
                                                                          __mmask8 lanes,
                                                                          double *I, double *Q) {
    constexpr bool kSixteen = kIndex == QamIndex::kSixteen;
    // (The all-lanes masked forms: the plain ones trip a false warning of
    // GCC 12 about the undefined vector they start from.)
    __m512d c = _mm512_maskz_min_pd(0xFF, _mm512_set1_pd(2147483647.0), v);  // NaN stays
    c = _mm512_maskz_max_pd(0xFF, _mm512_set1_pd(-2147483648.0), c);
    const __m512i k = _mm512_maskz_cvtepi32_epi64(0xFF, _mm512_maskz_cvttpd_epi32(0xFF, c));
    const __m512i k_q = kIndex == QamIndex::kQAbove ? _mm512_maskz_srl_epi64(0xFF, k, t.q_shift) : k;
    store_points<kWholeGroup>(I, Q, pick<kSixteen>(t.i, k), pick<kSixteen>(t.q, k_q), lanes);
}

// Loads a few groups ahead of their stores, as permuted_groups does.
template <QamIndex kIndex>
__attribute__((target("avx512f"))) void qam_groups(const QamTables &tables, const double *u,
                                                   int t, double *I, double *Q) {
    constexpr int kAhead = kGroupsLoadedAhead;
    int j = 0;
    for (; j + 8 * kAhead <= t; j += 8 * kAhead) {
        __m512d v[kAhead];
        for (int g = 0; g < kAhead; ++g) v[g] = _mm512_loadu_pd(u + j + 8 * g);
        for (int g = 0; g < kAhead; ++g)
            qam_group<true, kIndex>(tables, v[g], 0xFF, I + j + 8 * g, Q + j + 8 * g);
    }
    for (; j + 8 <= t; j += 8)
        qam_group<true, kIndex>(tables, _mm512_loadu_pd(u + j), 0xFF, I + j, Q + j);
    if (j < t) {
        const auto lanes = static_cast<__mmask8>((1u << (t - j)) - 1u);
        qam_group<false, kIndex>(tables, _mm512_maskz_loadu_pd(lanes, u + j), lanes, I + j,
                                 Q + j);
    }
}

__attribute__((target("avx512f")))
void map_qam_by_permutes(const double *u, int t, int bits, double *I, double *Q) {
    alignas(64) double table_i[16] = {}, table_q[16] = {};
    const QamMasks masks(bits);
    const bool q_above = bits > kLargestPermutedBits;
    const int h = bits / 2;
    double unused;
    for (int k = 0; k < (q_above ? 8 : 16); ++k) {
        if (q_above) {
            qam_point(static_cast<double>(k), masks, table_i[k], unused);
            qam_point(static_cast<double>(k << h), masks, unused, table_q[k]);
        } else {
            qam_point(static_cast<double>(k), masks, table_i[k], table_q[k]);
        }
    }
    const QamTables tables{{_mm512_load_pd(table_i), _mm512_load_pd(table_i + 8)},
                           {_mm512_load_pd(table_q), _mm512_load_pd(table_q + 8)},
                           _mm_cvtsi32_si128(h)};
    if (q_above) qam_groups<QamIndex::kQAbove>(tables, u, t, I, Q);
    else if (bits > 3) qam_groups<QamIndex::kSixteen>(tables, u, t, I, Q);
    else qam_groups<QamIndex::kEight>(tables, u, t, I, Q);
}

// Where the machine has AVX2 (or AVX-512, for more than 4 bits), the
// levels of four (eight) symbols at once in 32-bit words: the same
// saturating truncation (NaN made 0 first, as vexil::truncated does), the same
// masks, shift and wrapping arithmetic as qam_point.  The last entries, fewer
// than a group, are done by the formula.
struct QamWords {
    __m256i m, q_mask;
    __m128i shift;
};

// The I and Q levels of the words in w (the lower half alone for four).
__attribute__((target("avx2"), always_inline)) inline void qam_levels(const QamWords &k,
                                                                        __m256i w, __m256i &i,
                                                                        __m256i &q) {
    i = _mm256_sub_epi32(_mm256_slli_epi32(_mm256_and_si256(w, k.m), 1), k.m);
    q = _mm256_sub_epi32(
        _mm256_slli_epi32(_mm256_srl_epi32(_mm256_and_si256(w, k.q_mask), k.shift), 1), k.m);
}

__attribute__((target("avx2"))) QamWords qam_words(const QamMasks &k) {
    return {_mm256_set1_epi32(vexil::as_int(k.m)), _mm256_set1_epi32(vexil::as_int(k.q_mask)),
            _mm_cvtsi32_si128(k.shift)};
}

__attribute__((target("avx2")))
void map_qam_by_words(const double *u, int t, QamMasks masks, double *I, double *Q) {
    const QamWords k = qam_words(masks);
    int j = 0;
    for (; j + 4 <= t; j += 4) {
        const __m256d v = _mm256_loadu_pd(u + j);
        __m256d c = _mm256_and_pd(v, _mm256_cmp_pd(v, v, _CMP_ORD_Q));  // NaN becomes 0
        c = _mm256_min_pd(_mm256_max_pd(c, _mm256_set1_pd(-2147483648.0)),
                          _mm256_set1_pd(2147483647.0));
        __m256i i, q;
        qam_levels(k, _mm256_castsi128_si256(_mm256_cvttpd_epi32(c)), i, q);
        _mm256_storeu_pd(I + j, _mm256_cvtepi32_pd(_mm256_castsi256_si128(i)));
        _mm256_storeu_pd(Q + j, _mm256_cvtepi32_pd(_mm256_castsi256_si128(q)));
    }
    for (; j < t; ++j) qam_point(u[j], masks, I[j], Q[j]);
}

__attribute__((target("avx512f"), always_inline)) inline void qam_words_group(const QamWords &k,
                                                                                __m512d v,
                                                                                double *I,
                                                                                double *Q) {
    __m512d c = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(v, v, _CMP_ORD_Q), v);  // NaN becomes 0
    c = _mm512_maskz_max_pd(0xFF, c, _mm512_set1_pd(-2147483648.0));
    c = _mm512_maskz_min_pd(0xFF, c, _mm512_set1_pd(2147483647.0));
    __m256i i, q;
    qam_levels(k, _mm512_maskz_cvttpd_epi32(0xFF, c), i, q);
    _mm512_storeu_pd(I, _mm512_maskz_cvtepi32_pd(0xFF, i));
    _mm512_storeu_pd(Q, _mm512_maskz_cvtepi32_pd(0xFF, q));
}

// Loads a few groups ahead of their stores, as permuted_groups does.
__attribute__((target("avx512f")))
void map_qam_by_wide_words(const double *u, int t, QamMasks masks, double *I, double *Q) {
    constexpr int kAhead = kGroupsLoadedAhead;
    const QamWords k = qam_words(masks);
    int j = 0;
    for (; j + 8 * kAhead <= t; j += 8 * kAhead) {
        __m512d v[kAhead];
        for (int g = 0; g < kAhead; ++g) v[g] = _mm512_loadu_pd(u + j + 8 * g);
        for (int g = 0; g < kAhead; ++g) qam_words_group(k, v[g], I + j + 8 * g, Q + j + 8 * g);
    }
    for (; j + 8 <= t; j += 8) qam_words_group(k, _mm512_loadu_pd(u + j), I + j, Q + j);
    for (; j < t; ++j) qam_point(u[j], masks, I[j], Q[j]);
}

// The base machine (SSE2), up to 6 bits a symbol: the levels depend on the
// low 6 bits of the symbol's word only, and the 2^b points, made by the
// formula itself, are a table of pairs (I, Q), so a lookup is one load a
// point, two entries a step, as the PSK mapping's.  The word is the
// conversion's, 0x80000000 for NaN and for every symbol beyond the 32-bit
// range: right for NaN and below the range (low bits 0, as the saturated
// word's), not above it, so a chunk that holds such a word is left to the
// formula.
constexpr int kLargestPairedBits = 6;

struct QamPairTables {
    double IQ[kLargestPairedBits + 1][2 << kLargestPairedBits];
};

const QamPairTables &qam_pair_tables() {
    static const QamPairTables tables = [] {
        QamPairTables t{};
        for (int bits = 1; bits <= kLargestPairedBits; ++bits)
            for (int k = 0; k < (1 << bits); ++k)
                qam_point(static_cast<double>(k), QamMasks(bits), t.IQ[bits][2 * k],
                          t.IQ[bits][2 * k + 1]);
        return t;
    }();
    return tables;
}

VEXIL_LEVEL_INLINE __m128i pair_lookup(const double *tiq, __m128i mask, __m128d v, double *I,
                                       double *Q) {
    const __m128i k = _mm_cvttpd_epi32(v);
    const auto both = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_and_si128(k, mask)));
    const __m128d a = _mm_loadu_pd(tiq + 2 * static_cast<uint32_t>(both));
    const __m128d b = _mm_loadu_pd(tiq + 2 * static_cast<uint32_t>(both >> 32));
    _mm_storeu_pd(I, _mm_unpacklo_pd(a, b));
    _mm_storeu_pd(Q, _mm_unpackhi_pd(a, b));
    return _mm_cmpeq_epi32(k, _mm_set1_epi32(INT32_MIN));
}

// Four widths at once, or-ed into `differs` where they are not `bits`.
VEXIL_LEVEL_INLINE void check_widths(__m128i &differs, const int *b, __m128i bits) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
    differs = _mm_or_si128(differs, _mm_xor_si128(w, bits));
}

enum class Paired { kAll, kWordLost, kNotOneWidth };

// The symbols are loaded two steps ahead of the stores, as the PSK
// mapping's pairs are, and the widths checked as the loop goes.  When a
// word was 0x80000000 or a width was not b[0], entries are to be done
// again.
VEXIL_LEVEL_INLINE Paired map_qam_by_pairs(const double *u, const int *b, int t, double *I,
                                           double *Q) {
    const int bits = b[0];
    const double *tiq = qam_pair_tables().IQ[bits];
    const __m128i mask = _mm_set1_epi32(vexil::as_int(vexil::low_mask(bits)));
    const __m128i width = _mm_set1_epi32(bits);
    __m128i lost = _mm_setzero_si128(), differs = _mm_setzero_si128();
    int j = 0;
    if (t >= 4) {
        __m128d v0 = _mm_loadu_pd(u), v1 = _mm_loadu_pd(u + 2);
        for (; j + 8 <= t; j += 4) {
            const __m128d next0 = _mm_loadu_pd(u + j + 4), next1 = _mm_loadu_pd(u + j + 6);
            check_widths(differs, b + j, width);
            lost = _mm_or_si128(lost, pair_lookup(tiq, mask, v0, I + j, Q + j));
            lost = _mm_or_si128(lost, pair_lookup(tiq, mask, v1, I + j + 2, Q + j + 2));
            v0 = next0;
            v1 = next1;
        }
        check_widths(differs, b + j, width);
        lost = _mm_or_si128(lost, pair_lookup(tiq, mask, v0, I + j, Q + j));
        lost = _mm_or_si128(lost, pair_lookup(tiq, mask, v1, I + j + 2, Q + j + 2));
        j += 4;
    }
    int tail_differs = 0;
    for (; j + 2 <= t; j += 2) {
        lost = _mm_or_si128(lost, pair_lookup(tiq, mask, _mm_loadu_pd(u + j), I + j, Q + j));
        tail_differs |= (b[j] ^ bits) | (b[j + 1] ^ bits);
    }
    const QamMasks masks(bits);
    for (; j < t; ++j) {
        qam_point(u[j], masks, I[j], Q[j]);
        tail_differs |= b[j] ^ bits;
    }
    if (tail_differs != 0 || _mm_movemask_epi8(_mm_cmpeq_epi32(differs, _mm_setzero_si128())) != 0xFFFF)
        return Paired::kNotOneWidth;
    return _mm_movemask_epi8(lost) == 0 ? Paired::kAll : Paired::kWordLost;
}

// AVX2: the same table four entries a step (quad_points), the symbols
// loaded a step ahead of the stores.
__attribute__((target("avx2"))) Paired map_qam_by_quads(const double *u, const int *b, int t,
                                                        double *I, double *Q) {
    const int bits = b[0];
    const double *tiq = qam_pair_tables().IQ[bits];
    const __m128i mask = _mm_set1_epi32(vexil::as_int(vexil::low_mask(bits)));
    const __m128i width = _mm_set1_epi32(bits);
    __m128i lost = _mm_setzero_si128(), differs = _mm_setzero_si128();
    int j = 0;
    if (t >= 4) {
        __m256d v = _mm256_loadu_pd(u);
        for (;; j += 4) {
            const bool more = j + 8 <= t;
            const __m256d next = more ? _mm256_loadu_pd(u + j + 4) : v;
            const __m128i k = _mm256_cvttpd_epi32(v);
            lost = _mm_or_si128(lost, _mm_cmpeq_epi32(k, _mm_set1_epi32(INT32_MIN)));
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + j));
            differs = _mm_or_si128(differs, _mm_xor_si128(w, width));
            quad_points(tiq, _mm_and_si128(k, mask), I + j, Q + j);
            v = next;
            if (!more) break;
        }
        j += 4;
    }
    int tail_differs = 0;
    const QamMasks masks(bits);
    for (; j < t; ++j) {
        qam_point(u[j], masks, I[j], Q[j]);
        tail_differs |= b[j] ^ bits;
    }
    if (tail_differs != 0 || !_mm_testz_si128(differs, differs)) return Paired::kNotOneWidth;
    return _mm_testz_si128(lost, lost) ? Paired::kAll : Paired::kWordLost;
}

// The table loop where it applies (the base machine's pairs, AVX2's
// quads): true when the t entries are settled.
template <Level L>
VEXIL_LEVEL_INLINE bool map_qam_paired(const double *u, const int *b, int t, double *I,
                                       double *Q) {
    if (t <= 0 || b[0] < 1 || b[0] > kLargestPairedBits) return false;
    if (!apart(u, I, t) || !apart(u, Q, t) || !apart(I, Q, t)) return false;
    Paired done;
    if constexpr (L == Level::kAvx2) done = map_qam_by_quads(u, b, t, I, Q);
    else done = map_qam_by_pairs(u, b, t, I, Q);
    switch (done) {
        case Paired::kAll: return true;
        case Paired::kWordLost: map_qam_one_order(u, t, QamMasks(b[0]), I, Q); return true;
        case Paired::kNotOneWidth: return false;
    }
    return false;
}

// Maps the t entries, all of `bits` bits, by a loop written for the vector
// unit of level L where no buffer overlaps another; false when none applies.
template <Level L>
VEXIL_LEVEL_INLINE bool map_qam_vectors(const double *u, int t, int bits, double *I, double *Q) {
    if constexpr (L == Level::kGeneric) return false;
    if (!apart(u, I, t) || !apart(u, Q, t) || !apart(I, Q, t)) return false;
    if constexpr (L == Level::kAvx512) {
        if (bits >= 1 && bits <= kLargestSplitPermutedBits) map_qam_by_permutes(u, t, bits, I, Q);
        else map_qam_by_wide_words(u, t, QamMasks(bits), I, Q);
    } else {
        map_qam_by_words(u, t, QamMasks(bits), I, Q);
    }
    return true;
}

template <Level L>
VEXIL_LEVEL_INLINE void map_qam_chunk(const double *u, const int *b, int t, double *I, double *Q) {
    if constexpr (L != Level::kAvx512)
        if (map_qam_paired<L>(u, b, t, I, Q)) return;
    if (one_order(b, t)) {
        if (!map_qam_vectors<L>(u, t, b[0], I, Q)) map_qam_one_order(u, t, QamMasks(b[0]), I, Q);
        return;
    }
    for (int j = 0; j < t; ++j) qam_point(u[j], QamMasks(b[j]), I[j], Q[j]);
}

template <Level L>
VEXIL_LEVEL_INLINE void map_qam(int *n, int *b, double *u, double *I, double *Q) {
    // One width for the whole vector, in one run where a vector loop
    // applies: the permutations' table is made once.
    const int count = *n;
    if constexpr (L != Level::kAvx512)
        if (map_qam_paired<L>(u, b, count, I, Q)) return;
    if (count > 0 && one_order(b, count) && map_qam_vectors<L>(u, count, b[0], I, Q)) return;
    for (int i = 0; i < count; i += kChunk)
        map_qam_chunk<L>(u + i, b + i, std::min(kChunk, count - i), I + i, Q + i);
}

void map_qam_generic(int *n, int *b, double *u, double *I, double *Q) {
    map_qam<Level::kGeneric>(n, b, u, I, Q);
}

VEXIL_TARGET_AVX2 void map_qam_avx2(int *n, int *b, double *u, double *I, double *Q) {
    map_qam<Level::kAvx2>(n, b, u, I, Q);
}

VEXIL_TARGET_AVX512 void map_qam_avx512(int *n, int *b, double *u, double *I, double *Q) {
    map_qam<Level::kAvx512>(n, b, u, I, Q);
}

constexpr KernelVariant kVariants[] = {{"avx512", cpu_has_avx512, map_qam_avx512},
                                       {"avx2", cpu_has_avx2, map_qam_avx2},
                                       {"generic", runs_anywhere, map_qam_generic}};

}  // namespace

const std::span<const KernelVariant> kQamMappingVariants{kVariants};

}  // namespace vexil::kernels

extern "C" void modqamv_c(int *n, int *b, double *u, double *I, double *Q) {
    static const vexil::kernels::SymbolKernel run =
        vexil::kernels::first_that_runs(vexil::kernels::kQamMappingVariants);
    run(n, b, u, I, Q);
}
