// demodqamv_c, the QAM demapping with a width for every entry: the index
// l * 2^h + j of the levels 2j - m (I) and 2l - m (Q), in integer
// arithmetic with truncating divisions (vexil::qam_index), for the generic
// machine, AVX2 and AVX-512 (kernel_variants.h).
//
// A chunk of one width whose h = b / 2 lies in 0 ... 30 (every width the
// mapping defines among them) goes a group of entries at a time through the
// level's vector registers (SSE2 on the base machine); other widths, chunks
// of mixed widths and outputs that overlap an input in part, entry by entry
// through the formula.
#include <algorithm>
#include <cstdint>

#include <immintrin.h>

#include "modulation/kernel_variants.h"
#include "vexil.h"
#include "vexil_common/symbol_formulas.h"

namespace vexil::kernels {
namespace {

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

VEXIL_TARGET_AVX2 VEXIL_LEVEL_INLINE __m128i half_sums(__m256d level, __m256d m) {
    __m256d c = _mm256_and_pd(level, _mm256_cmp_pd(level, level, _CMP_ORD_Q));
    c = _mm256_min_pd(_mm256_max_pd(c, _mm256_set1_pd(-2147483648.0)),
                      _mm256_set1_pd(2147483647.0));
    const __m256d v = _mm256_round_pd(c, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    return _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_add_pd(v, m), _mm256_set1_pd(0.5)));
}

VEXIL_TARGET_AVX2 void demap_quads(const double *I, const double *Q, int t, int bits, double *y) {
    const int h = bits / 2;
    const __m256d m = _mm256_set1_pd(static_cast<double>(vexil::low_mask(h)));
    const __m128i shift = _mm_cvtsi32_si128(h);
    // Two groups are loaded before either is stored: a load that comes
    // after a store to an address with the same low 12 bits (buffers
    // allocated one after the other often are a page-multiple apart) waits
    // for that store.
    int j = 0;
    for (; j + 8 <= t; j += 8) {
        const __m256d q0 = _mm256_loadu_pd(Q + j), q1 = _mm256_loadu_pd(Q + j + 4);
        const __m256d i0 = _mm256_loadu_pd(I + j), i1 = _mm256_loadu_pd(I + j + 4);
        const __m128i y0 = _mm_add_epi32(_mm_sll_epi32(half_sums(q0, m), shift), half_sums(i0, m));
        const __m128i y1 = _mm_add_epi32(_mm_sll_epi32(half_sums(q1, m), shift), half_sums(i1, m));
        _mm256_storeu_pd(y + j, _mm256_cvtepi32_pd(y0));
        _mm256_storeu_pd(y + j + 4, _mm256_cvtepi32_pd(y1));
    }
    for (; j + 4 <= t; j += 4) {
        const __m128i row = half_sums(_mm256_loadu_pd(Q + j), m);
        const __m128i column = half_sums(_mm256_loadu_pd(I + j), m);
        _mm256_storeu_pd(y + j,
                         _mm256_cvtepi32_pd(_mm_add_epi32(_mm_sll_epi32(row, shift), column)));
    }
    for (; j < t; ++j) y[j] = vexil::qam_index(I[j], Q[j], bits);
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

template <Level L>
VEXIL_LEVEL_INLINE void demap_qam_chunk(const double *I, const double *Q, const int *b, int t,
                                        double *y) {
    const bool by_groups = same_or_apart(y, I, t) && same_or_apart(y, Q, t);
    if (by_groups && one_order(b, t) && vector_width(b[0])) {
        if constexpr (L == Level::kAvx512) return demap_octets(I, Q, t, b[0], y);
        if constexpr (L == Level::kAvx2) return demap_quads(I, Q, t, b[0], y);
        return demap_pairs(I, Q, t, b[0], y);
    }
    for (int j = 0; j < t; ++j) y[j] = vexil::qam_index(I[j], Q[j], b[j]);
}

template <Level L>
VEXIL_LEVEL_INLINE void demap_qam(int *n, int *b, double *I, double *Q, double *y) {
    const int count = *n;
    for (int i = 0; i < count; i += kChunk)
        demap_qam_chunk<L>(I + i, Q + i, b + i, std::min(kChunk, count - i), y + i);
}

void demap_qam_generic(int *n, int *b, double *I, double *Q, double *y) {
    demap_qam<Level::kGeneric>(n, b, I, Q, y);
}

VEXIL_TARGET_AVX2 void demap_qam_avx2(int *n, int *b, double *I, double *Q, double *y) {
    demap_qam<Level::kAvx2>(n, b, I, Q, y);
}

VEXIL_TARGET_AVX512 void demap_qam_avx512(int *n, int *b, double *I, double *Q, double *y) {
    demap_qam<Level::kAvx512>(n, b, I, Q, y);
}

constexpr KernelVariant kVariants[] = {{"avx512", cpu_has_avx512, demap_qam_avx512},
                                       {"avx2", cpu_has_avx2, demap_qam_avx2},
                                       {"generic", runs_anywhere, demap_qam_generic}};

}  // namespace

const std::span<const KernelVariant> kQamDemappingVariants{kVariants};

}  // namespace vexil::kernels

extern "C" void demodqamv_c(int *n, int *b, double *I, double *Q, double *y) {
    static const vexil::kernels::SymbolKernel run =
        vexil::kernels::first_that_runs(vexil::kernels::kQamDemappingVariants);
    run(n, b, I, Q, y);
}
