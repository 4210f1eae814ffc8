// teb2's count: the differing bits, among the compared ones, of pairs of
// symbols truncated to 32-bit words (vexil::to_int), for the generic machine
// and AVX2 (kernel_variants.h).  The count is exact whatever the order of
// the sums, so every variant gives the same.
#include <bit>
#include <cstdint>

#include <immintrin.h>

#include "modulation/kernel_variants.h"
#include "vexil_common/integers.h"
#include "vexil_common/symbol_formulas.h"

namespace vexil::kernels {
namespace {

inline uint32_t differing_word(double sent, double decided, uint32_t compared) {
    return (vexil::as_word(vexil::truncated(decided)) ^ vexil::as_word(vexil::truncated(sent))) &
           compared;
}

// The set bits of a word without a population-count instruction (the base
// machine has none, and std::popcount is then a call into the compiler's
// library): sums of bits in pairs, nibbles, bytes and halves, in word
// arithmetic that the compiler runs four words a vector.
inline uint32_t bits_set(uint32_t x) {
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0Fu;
    x += x >> 8;
    x += x >> 16;
    return x & 0x3Fu;
}

// One loop the compiler vectorises: truncation by selections, the count by
// bits_set, summed in words a run of at most 2^26 pairs (32 bits each at
// most, so no sum overflows).
long count_generic(const double *sent, const double *decided, int n, uint32_t compared) {
    constexpr int kRun = 1 << 26;
    long differing = 0;
    for (int first = 0; first < n; first += kRun) {
        const int last = n - first < kRun ? n : first + kRun;
        uint32_t run = 0;
        for (int i = first; i < last; ++i) run += bits_set(differing_word(sent[i], decided[i], compared));
        differing += run;
    }
    return differing;
}

#define VEXIL_TARGET_AVX2_POPCNT __attribute__((target("avx2,popcnt")))

// Four symbols as 32-bit words: NaN made 0, the range saturated, the rest
// truncated toward zero, as vexil::to_int.
VEXIL_TARGET_AVX2_POPCNT VEXIL_LEVEL_INLINE __m128i words(const double *p) {
    const __m256d v = _mm256_loadu_pd(p);
    __m256d c = _mm256_and_pd(v, _mm256_cmp_pd(v, v, _CMP_ORD_Q));
    c = _mm256_min_pd(_mm256_max_pd(c, _mm256_set1_pd(-2147483648.0)),
                      _mm256_set1_pd(2147483647.0));
    return _mm256_cvttpd_epi32(c);
}

// The bits set in each byte of x, a nibble at a time by a table lookup,
// summed per 64-bit lane.
VEXIL_TARGET_AVX2_POPCNT VEXIL_LEVEL_INLINE __m256i lane_bit_counts(__m256i x) {
    const __m256i nibble_bits = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
                                                 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
    const __m256i bits =
        _mm256_add_epi8(_mm256_shuffle_epi8(nibble_bits, _mm256_and_si256(x, low_nibbles)),
                        _mm256_shuffle_epi8(nibble_bits, _mm256_and_si256(_mm256_srli_epi16(x, 4), low_nibbles)));
    return _mm256_sad_epu8(bits, _mm256_setzero_si256());
}

VEXIL_TARGET_AVX2_POPCNT VEXIL_LEVEL_INLINE long lanes_sum(__m256i sums) {
    alignas(32) int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), sums);
    return static_cast<long>(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
}

// Eight pairs a step with every value taken through words(): NaN, the
// saturated range and all.
VEXIL_TARGET_AVX2_POPCNT long count_any_avx2(const double *sent, const double *decided, int n,
                                             uint32_t compared) {
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(compared));
    __m256i sums = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i low = _mm_xor_si128(words(sent + i), words(decided + i));
        const __m128i high = _mm_xor_si128(words(sent + i + 4), words(decided + i + 4));
        sums = _mm256_add_epi64(sums, lane_bit_counts(_mm256_and_si256(_mm256_set_m128i(high, low), mask)));
    }
    long differing = lanes_sum(sums);
    for (; i < n; ++i) differing += std::popcount(differing_word(sent[i], decided[i], compared));
    return differing;
}

// Four pairs' words, by the processor's truncation alone, XOR-ed and
// masked; `least` keeps the smallest word met, which is INT_MIN where
// truncation alone may be wrong (see count_avx2).
VEXIL_TARGET_AVX2_POPCNT VEXIL_LEVEL_INLINE __m128i masked_difference(const double *sent, const double *decided,
                                                                      __m128i mask, __m128i &least) {
    const __m128i s = _mm256_cvttpd_epi32(_mm256_loadu_pd(sent));
    const __m128i d = _mm256_cvttpd_epi32(_mm256_loadu_pd(decided));
    least = _mm_min_epi32(least, _mm_min_epi32(s, d));
    return _mm_and_si128(_mm_xor_si128(s, d), mask);
}

VEXIL_TARGET_AVX2_POPCNT long count_avx2(const double *sent, const double *decided, int n, uint32_t compared);

// 32 pairs a step when the compared bits fit in a byte, as a link's few
// bits a symbol do: the masked differences packed down to bytes (no value
// below 256 saturates) and counted 32 at once, where count_avx2 moves
// every four words across the halves of a register to count eight.  The
// last pairs, fewer than 32, are count_avx2's; a call with a word that
// truncation alone may get wrong is counted again by count_any_avx2.
VEXIL_TARGET_AVX2_POPCNT long count_bytes_avx2(const double *sent, const double *decided, int n,
                                               uint32_t compared) {
    const __m128i mask = _mm_set1_epi32(static_cast<int>(compared));
    __m128i least = _mm_set1_epi32(INT32_MAX);
    __m256i sums = _mm256_setzero_si256();
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        __m128i words[4];
        for (int k = 0; k < 4; ++k)
            words[k] = _mm_packus_epi32(masked_difference(sent + i + 8 * k, decided + i + 8 * k, mask, least),
                                        masked_difference(sent + i + 8 * k + 4, decided + i + 8 * k + 4, mask, least));
        const __m256i bytes =
            _mm256_set_m128i(_mm_packus_epi16(words[2], words[3]), _mm_packus_epi16(words[0], words[1]));
        sums = _mm256_add_epi64(sums, lane_bit_counts(bytes));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(least, _mm_set1_epi32(INT32_MIN))) != 0)
        return count_any_avx2(sent, decided, n, compared);
    return lanes_sum(sums) + (i < n ? count_avx2(sent + i, decided + i, n - i, compared) : 0);
}

// Eight pairs a step: the words by the processor's truncation alone, which
// is vexil::to_int's for every value it does not turn into INT_MIN (NaN
// and values beyond the range); a call where any value gives INT_MIN is
// counted again by count_any_avx2.  Symbols are nearly always small
// integers, so nearly every call takes this path only.
VEXIL_TARGET_AVX2_POPCNT long count_avx2(const double *sent, const double *decided, int n,
                                         uint32_t compared) {
    if (compared <= 0xFFu && n >= 32) return count_bytes_avx2(sent, decided, n, compared);
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(compared));
    const __m256i indefinite = _mm256_set1_epi32(INT32_MIN);
    __m256i sums = _mm256_setzero_si256(), special = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_loadu_pd(sent + i + 4)),
                                           _mm256_cvttpd_epi32(_mm256_loadu_pd(sent + i)));
        const __m256i d = _mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_loadu_pd(decided + i + 4)),
                                           _mm256_cvttpd_epi32(_mm256_loadu_pd(decided + i)));
        special = _mm256_or_si256(special, _mm256_or_si256(_mm256_cmpeq_epi32(s, indefinite),
                                                           _mm256_cmpeq_epi32(d, indefinite)));
        sums = _mm256_add_epi64(sums, lane_bit_counts(_mm256_and_si256(_mm256_xor_si256(s, d), mask)));
    }
    if (!_mm256_testz_si256(special, special)) return count_any_avx2(sent, decided, n, compared);
    long differing = lanes_sum(sums);
    for (; i < n; ++i) differing += std::popcount(differing_word(sent[i], decided[i], compared));
    return differing;
}

constexpr Variant<BitCounter> kVariants[] = {{"avx2", cpu_has_avx2, count_avx2},
                                             {"generic", runs_anywhere, count_generic}};

}  // namespace

const std::span<const Variant<BitCounter>> kBitCountVariants{kVariants};

}  // namespace vexil::kernels
