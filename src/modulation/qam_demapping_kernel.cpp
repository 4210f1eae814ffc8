// demodqamv_c, the QAM demapping with a width for every entry: the index
// l * 2^h + j of the levels 2j - m (I) and 2l - m (Q), in integer
// arithmetic with truncating divisions (vexil::qam_index), for the generic
// machine, AVX2 and AVX-512 (kernel_variants.h).
//
// A chunk of one width whose h = b / 2 lies in 0 ... 30 (every width the
// mapping defines among them; on AVX2, 0 ... 15) goes a group of entries at
// a time through the level's vector registers (SSE2 on the base machine, in
// words; AVX2 with FMA in exact doubles); other widths, chunks of mixed
// widths, levels the vector loops cannot take and outputs that overlap an
// input in part, entry by entry through the formula.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "modulation/kernel_variants.h"
#include "vexil.h"
#include "vexil_common/symbol_formulas.h"

namespace vexil::kernels {
namespace {

// Entries are demapped 1024 at a time, not a kChunk: the checks a chunk
// ends with and the start of its loops, paid once for 1024 entries, take
// about a tenth of the time of chunks of 256 in cache; a chunk the first
// loop cannot settle is done again by the slower ones.
constexpr int kDecisionChunk = 4 * kChunk;

// The largest h for which (level + m) / 2 fits a 32-bit word whatever the
// level: |level + m| <= 2^31 + 2^30.
constexpr int kLargestVectorShift = 30;

bool vector_width(int bits) {
    const int h = bits / 2;
    return h >= 0 && h <= kLargestVectorShift;
}

// In every loop below, (v + m) / 2 truncated toward zero, with v the level
// truncated (and saturated, NaN made 0) as vexil::qam_index takes it: the
// sum and the half are exact in doubles (|v + m| < 2^32), the conversion
// truncates toward zero as the integer division does, and the half fits 32
// bits for h <= 30.  Then row << h + column in wrapping 32-bit words.  The
// last entries, fewer than a group, go through the formula.

inline __m128i half_sums(__m128d level, __m128d m) {
    __m128d c = _mm_and_pd(level, _mm_cmpord_pd(level, level));
    c = _mm_min_pd(_mm_max_pd(c, _mm_set1_pd(-2147483648.0)), _mm_set1_pd(2147483647.0));
    const __m128d v = _mm_cvtepi32_pd(_mm_cvttpd_epi32(c));
    return _mm_cvttpd_epi32(_mm_mul_pd(_mm_add_pd(v, m), _mm_set1_pd(0.5)));
}

// Two entries a group: the base x86-64 machine's SSE2.
void demap_pairs(const double *I, const double *Q, int t, int bits, double *y) {
    const int h = bits / 2;
    const __m128d m = _mm_set1_pd(static_cast<double>(vexil::low_mask(h)));
    const __m128i shift = _mm_cvtsi32_si128(h);
    int j = 0;
    for (; j + 2 <= t; j += 2) {
        const __m128i row = half_sums(_mm_loadu_pd(Q + j), m);
        const __m128i column = half_sums(_mm_loadu_pd(I + j), m);
        _mm_storeu_pd(y + j, _mm_cvtepi32_pd(_mm_add_epi32(_mm_sll_epi32(row, shift), column)));
    }
    for (; j < t; ++j) y[j] = vexil::qam_index(I[j], Q[j], bits);
}

// AVX2 with FMA, in doubles: x = (v + m) / 2 is v * 0.5 + m / 2 in one
// fused step, exact while |v| < 2^52, and the index row * 2^h + column in
// another, exact and inside the 32-bit range (so without the wrap of the
// formula's word) while 0 <= x_I < 2^29 and 0 <= x_Q < 2^(29-h): then
// row * 2^h < 2^29 and column < 2^29.  The common case, on the grid and a
// little off it, has every x in those ranges; there the half truncated is
// the floor of x, and the bits of every x, unsigned, are below the bits of
// its bound (a negative x, NaN, or a level beyond the 32-bit range, whose x
// is out of range too, are above them), checked a chunk at a time by the
// largest upper word.  A chunk that leaves them is done again with the
// half truncated toward zero (x of either sign, |x| below the bounds), and
// a chunk that leaves those too goes to the formula.
constexpr int kLargestExactShift = 15;

struct ExactLevels {
    __m256d half_m;     // m / 2
    __m256d row_scale;  // 2^h
    __m256i i_bits, q_bits;  // the largest x of I and of Q seen (or |x|), as bits
};

// The half and its bits for the check (of |x| when the half truncates).
template <bool kTruncate>
VEXIL_TARGET_AVX2_FMA VEXIL_LEVEL_INLINE __m256d half_level(__m256d level, __m256d half_m,
                                                           __m256i &largest) {
    constexpr int kTowardZero = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    constexpr int kDown = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
    const __m256d v = _mm256_round_pd(level, kTowardZero);
    const __m256d x = _mm256_fmadd_pd(v, _mm256_set1_pd(0.5), half_m);
    const __m256d checked =
        kTruncate ? _mm256_and_pd(x, _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX))) : x;
    largest = _mm256_max_epu32(largest, _mm256_castpd_si256(checked));
    return kTruncate ? _mm256_round_pd(x, kTowardZero) : _mm256_round_pd(x, kDown);
}

template <bool kTruncate>
VEXIL_TARGET_AVX2_FMA VEXIL_LEVEL_INLINE void exact_group(ExactLevels &e, __m256d i, __m256d q,
                                                         double *y) {
    const __m256d row = half_level<kTruncate>(q, e.half_m, e.q_bits);
    const __m256d column = half_level<kTruncate>(i, e.half_m, e.i_bits);
    const __m256d index = _mm256_fmadd_pd(row, e.row_scale, column);
    // (Halves of either sign: -0.0 + -0.0, an index of 0 from two halves of
    // -0.0, becomes +0.0.)
    _mm256_storeu_pd(y, kTruncate ? _mm256_add_pd(index, _mm256_setzero_pd()) : index);
}

// True when the upper word of every value in `bits` is below that of 2^e.
VEXIL_TARGET_AVX2_FMA VEXIL_LEVEL_INLINE bool below_power(__m256i bits, int e) {
    const __m256i under = _mm256_set1_epi64x((static_cast<int64_t>(1023 + e) << 52) - (int64_t{1} << 32));
    const __m256i same = _mm256_cmpeq_epi32(_mm256_max_epu32(bits, under), under);
    return (_mm256_movemask_epi8(same) & 0xF0F0F0F0) == 0xF0F0F0F0;
}

enum class Settled { kAll, kOutOfRange, kNotOneWidth };

// One pass over the chunk, the widths checked as it goes.
template <bool kTruncate>
VEXIL_TARGET_AVX2_FMA Settled demap_quads_exact(const double *I, const double *Q, const int *b,
                                                int t, int bits, double *y) {
    const int h = bits / 2;
    ExactLevels e{_mm256_set1_pd(static_cast<double>(vexil::low_mask(h)) * 0.5),
                  _mm256_set1_pd(static_cast<double>(1u << h)), _mm256_setzero_si256(),
                  _mm256_setzero_si256()};
    const __m256i width = _mm256_set1_epi32(bits);
    __m256i differs = _mm256_setzero_si256();
    int j = 0;
    for (; j + 8 <= t; j += 8) {
        const __m256d i0 = _mm256_loadu_pd(I + j), i1 = _mm256_loadu_pd(I + j + 4);
        const __m256d q0 = _mm256_loadu_pd(Q + j), q1 = _mm256_loadu_pd(Q + j + 4);
        const __m256i widths = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + j));
        differs = _mm256_or_si256(differs, _mm256_xor_si256(widths, width));
        exact_group<kTruncate>(e, i0, q0, y + j);
        exact_group<kTruncate>(e, i1, q1, y + j + 4);
    }
    int tail_differs = 0;
    for (; j < t; ++j) {
        tail_differs |= b[j] ^ bits;
        y[j] = vexil::qam_index(I[j], Q[j], bits);
    }
    if (tail_differs != 0 || !_mm256_testz_si256(differs, differs)) return Settled::kNotOneWidth;
    return below_power(e.i_bits, 29) && below_power(e.q_bits, 29 - h) ? Settled::kAll
                                                                       : Settled::kOutOfRange;
}

// True when the t entries of the chunk, all of one width, are settled in y.
// None of I, Q and y may overlap another: a pass may be done again.
VEXIL_TARGET_AVX2_FMA bool demap_quads(const double *I, const double *Q, const int *b, int t,
                                       double *y) {
    const int bits = b[0];
    if (bits / 2 > kLargestExactShift) return false;
    switch (demap_quads_exact<false>(I, Q, b, t, bits, y)) {
        case Settled::kAll: return true;
        case Settled::kOutOfRange:
            return demap_quads_exact<true>(I, Q, b, t, bits, y) == Settled::kAll;
        case Settled::kNotOneWidth: return false;
    }
    return false;
}

// (The all-lanes masked forms: the plain ones trip a false warning of GCC
// 12 about the undefined vector they start from.)
VEXIL_TARGET_AVX512 VEXIL_LEVEL_INLINE __m256i half_sums(__m512d level, __m512d m) {
    __m512d c = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(level, level, _CMP_ORD_Q), level);
    c = _mm512_maskz_max_pd(0xFF, c, _mm512_set1_pd(-2147483648.0));
    c = _mm512_maskz_min_pd(0xFF, c, _mm512_set1_pd(2147483647.0));
    const __m512d v = _mm512_maskz_roundscale_pd(0xFF, c, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    return _mm512_maskz_cvttpd_epi32(
        0xFF, _mm512_mul_pd(_mm512_add_pd(v, m), _mm512_set1_pd(0.5)));
}

VEXIL_TARGET_AVX512 void demap_octets(const double *I, const double *Q, int t, int bits,
                                      double *y) {
    const int h = bits / 2;
    const __m512d m = _mm512_set1_pd(static_cast<double>(vexil::low_mask(h)));
    const __m128i shift = _mm_cvtsi32_si128(h);
    int j = 0;
    for (; j + 8 <= t; j += 8) {
        const __m256i row = half_sums(_mm512_loadu_pd(Q + j), m);
        const __m256i column = half_sums(_mm512_loadu_pd(I + j), m);
        _mm512_storeu_pd(y + j, _mm512_maskz_cvtepi32_pd(
                                    0xFF, _mm256_add_epi32(_mm256_sll_epi32(row, shift), column)));
    }
    for (; j < t; ++j) y[j] = vexil::qam_index(I[j], Q[j], bits);
}

// The groups read a few entries before they write theirs: y must be apart
// from a or be a itself.
bool same_or_apart(const double *y, const double *a, int t) { return y == a || apart(y, a, t); }

// AVX2 checks the widths as it goes and may take a chunk twice: the indices
// go to a local array first where y is I or Q.  (An output that overlaps an
// input in part goes entry by entry, in order, as the formula reads.)
VEXIL_TARGET_AVX2_FMA void demap_quads_chunk(const double *I, const double *Q, const int *b, int t,
                                         double *y) {
    if (!same_or_apart(y, I, t) || !same_or_apart(y, Q, t)) {
        for (int j = 0; j < t; ++j) y[j] = vexil::qam_index(I[j], Q[j], b[j]);
        return;
    }
    double gathered[kDecisionChunk];
    double *out = y == I || y == Q ? gathered : y;
    if (!vector_width(b[0]) || !demap_quads(I, Q, b, t, out))
        for (int j = 0; j < t; ++j) out[j] = vexil::qam_index(I[j], Q[j], b[j]);
    if (out != y) std::memcpy(y, out, static_cast<size_t>(t) * sizeof(double));
}

template <Level L>
VEXIL_LEVEL_INLINE void demap_qam_chunk(const double *I, const double *Q, const int *b, int t,
                                        double *y) {
    if constexpr (L == Level::kAvx2) return demap_quads_chunk(I, Q, b, t, y);
    const bool by_groups = same_or_apart(y, I, t) && same_or_apart(y, Q, t);
    if (by_groups && one_order(b, t) && vector_width(b[0])) {
        if constexpr (L == Level::kAvx512) return demap_octets(I, Q, t, b[0], y);
        return demap_pairs(I, Q, t, b[0], y);
    }
    for (int j = 0; j < t; ++j) y[j] = vexil::qam_index(I[j], Q[j], b[j]);
}

template <Level L>
VEXIL_LEVEL_INLINE void demap_qam(int *n, int *b, double *I, double *Q, double *y) {
    const int count = *n;
    for (int i = 0; i < count; i += kDecisionChunk)
        demap_qam_chunk<L>(I + i, Q + i, b + i, std::min(kDecisionChunk, count - i), y + i);
}

void demap_qam_generic(int *n, int *b, double *I, double *Q, double *y) {
    demap_qam<Level::kGeneric>(n, b, I, Q, y);
}

VEXIL_TARGET_AVX2_FMA void demap_qam_avx2(int *n, int *b, double *I, double *Q, double *y) {
    demap_qam<Level::kAvx2>(n, b, I, Q, y);
}

VEXIL_TARGET_AVX512 void demap_qam_avx512(int *n, int *b, double *I, double *Q, double *y) {
    demap_qam<Level::kAvx512>(n, b, I, Q, y);
}

constexpr KernelVariant kVariants[] = {{"avx512", cpu_has_avx512, demap_qam_avx512},
                                       {"avx2", cpu_has_avx2_fma, demap_qam_avx2},
                                       {"generic", runs_anywhere, demap_qam_generic}};

}  // namespace

const std::span<const KernelVariant> kQamDemappingVariants{kVariants};

}  // namespace vexil::kernels

extern "C" void demodqamv_c(int *n, int *b, double *I, double *Q, double *y) {
    static const vexil::kernels::SymbolKernel run =
        vexil::kernels::first_that_runs(vexil::kernels::kQamDemappingVariants);
    run(n, b, I, Q, y);
}
