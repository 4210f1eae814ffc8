#include "fft_copies.hpp"

#include <immintrin.h>

#include <array>

namespace vexil::host::fft {
namespace {

bool cpu_has_avx2() {
    static const bool has = [] {
        __builtin_cpu_init();  // the host may transform before the CPU model is read
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

bool runs_anywhere() { return true; }

// The generic loops, for the base x86-64 (SSE2).

void generic_interleave(const double *re, const double *im, fftw_complex *to, int64_t total) {
    for (int64_t k = 0; k < total; ++k) {
        to[k][0] = re[k];
        to[k][1] = im[k];
    }
}

void generic_deinterleave(const fftw_complex *from, double *re, double *im, int64_t total) {
    for (int64_t k = 0; k < total; ++k) {
        re[k] = from[k][0];
        im[k] = from[k][1];
    }
}

void generic_deinterleave_scaled(const fftw_complex *from, double exact_reciprocal, double *re,
                                 double *im, int64_t total) {
    for (int64_t k = 0; k < total; ++k) {
        re[k] = from[k][0] * exact_reciprocal;
        im[k] = from[k][1] * exact_reciprocal;
    }
}

void generic_deinterleave_divided(const fftw_complex *from, double n, double *re, double *im,
                                  int64_t total) {
    for (int64_t k = 0; k < total; ++k) {
        re[k] = from[k][0] / n;
        im[k] = from[k][1] / n;
    }
}

void generic_copy_pair(const double *re, const double *im, double *to_re, double *to_im,
                       int64_t total) {
    for (int64_t k = 0; k < total; ++k) {
        to_re[k] = re[k];
        to_im[k] = im[k];
    }
}

void generic_copy_pair_scaled(const double *re, const double *im, double exact_reciprocal,
                              double *to_re, double *to_im, int64_t total) {
    for (int64_t k = 0; k < total; ++k) {
        to_re[k] = re[k] * exact_reciprocal;
        to_im[k] = im[k] * exact_reciprocal;
    }
}

void generic_copy_pair_divided(const double *re, const double *im, double n, double *to_re,
                               double *to_im, int64_t total) {
    for (int64_t k = 0; k < total; ++k) {
        to_re[k] = re[k] / n;
        to_im[k] = im[k] / n;
    }
}

// AVX2: four complex values a step.  Interleaving, the unpacks pair
// r0 i0 | r2 i2 and r1 i1 | r3 i3 within the 128-bit lanes, and the lane
// swap puts r0 i0 r1 i1 and r2 i2 r3 i3 together; deinterleaving undoes
// the same two steps in the other order.  The few values left over go
// through the generic loop.

__attribute__((target("avx2"))) void avx2_interleave(const double *re, const double *im,
                                                     fftw_complex *to, int64_t total) {
    double *out = reinterpret_cast<double *>(to);
    int64_t k = 0;
    for (; k + 4 <= total; k += 4) {
        const __m256d r = _mm256_loadu_pd(re + k), i = _mm256_loadu_pd(im + k);
        const __m256d even = _mm256_unpacklo_pd(r, i), odd = _mm256_unpackhi_pd(r, i);
        _mm256_storeu_pd(out + 2 * k, _mm256_permute2f128_pd(even, odd, 0x20));
        _mm256_storeu_pd(out + 2 * k + 4, _mm256_permute2f128_pd(even, odd, 0x31));
    }
    generic_interleave(re + k, im + k, to + k, total - k);
}

// The two halves of four complex values from[k..k+3], as re and im.
__attribute__((target("avx2"))) inline void avx2_split_four(__m256d first, __m256d second,
                                                            double *re, double *im) {
    const __m256d even = _mm256_permute2f128_pd(first, second, 0x20);  // r0 i0 r2 i2
    const __m256d odd = _mm256_permute2f128_pd(first, second, 0x31);   // r1 i1 r3 i3
    _mm256_storeu_pd(re, _mm256_unpacklo_pd(even, odd));
    _mm256_storeu_pd(im, _mm256_unpackhi_pd(even, odd));
}

__attribute__((target("avx2"))) void avx2_deinterleave(const fftw_complex *from, double *re,
                                                       double *im, int64_t total) {
    const double *in = reinterpret_cast<const double *>(from);
    int64_t k = 0;
    for (; k + 4 <= total; k += 4)
        avx2_split_four(_mm256_loadu_pd(in + 2 * k), _mm256_loadu_pd(in + 2 * k + 4), re + k,
                        im + k);
    generic_deinterleave(from + k, re + k, im + k, total - k);
}

__attribute__((target("avx2"))) void avx2_deinterleave_scaled(const fftw_complex *from,
                                                              double exact_reciprocal, double *re,
                                                              double *im, int64_t total) {
    const double *in = reinterpret_cast<const double *>(from);
    const __m256d factor = _mm256_set1_pd(exact_reciprocal);
    int64_t k = 0;
    for (; k + 4 <= total; k += 4)
        avx2_split_four(_mm256_mul_pd(_mm256_loadu_pd(in + 2 * k), factor),
                        _mm256_mul_pd(_mm256_loadu_pd(in + 2 * k + 4), factor), re + k, im + k);
    generic_deinterleave_scaled(from + k, exact_reciprocal, re + k, im + k, total - k);
}

__attribute__((target("avx2"))) void avx2_deinterleave_divided(const fftw_complex *from,
                                                               double n, double *re, double *im,
                                                               int64_t total) {
    const double *in = reinterpret_cast<const double *>(from);
    const __m256d divisor = _mm256_set1_pd(n);
    int64_t k = 0;
    for (; k + 4 <= total; k += 4)
        avx2_split_four(_mm256_div_pd(_mm256_loadu_pd(in + 2 * k), divisor),
                        _mm256_div_pd(_mm256_loadu_pd(in + 2 * k + 4), divisor), re + k, im + k);
    generic_deinterleave_divided(from + k, n, re + k, im + k, total - k);
}

// The pair copies, four values of each array a step, without the checks
// for overlapping arrays the compiler's vectorisation adds.
__attribute__((target("avx2"))) void avx2_copy_pair(const double *re, const double *im,
                                                    double *to_re, double *to_im, int64_t total) {
    int64_t k = 0;
    for (; k + 4 <= total; k += 4) {
        _mm256_storeu_pd(to_re + k, _mm256_loadu_pd(re + k));
        _mm256_storeu_pd(to_im + k, _mm256_loadu_pd(im + k));
    }
    generic_copy_pair(re + k, im + k, to_re + k, to_im + k, total - k);
}

__attribute__((target("avx2"))) void avx2_copy_pair_scaled(const double *re, const double *im,
                                                           double exact_reciprocal, double *to_re,
                                                           double *to_im, int64_t total) {
    const __m256d factor = _mm256_set1_pd(exact_reciprocal);
    int64_t k = 0;
    for (; k + 4 <= total; k += 4) {
        _mm256_storeu_pd(to_re + k, _mm256_mul_pd(_mm256_loadu_pd(re + k), factor));
        _mm256_storeu_pd(to_im + k, _mm256_mul_pd(_mm256_loadu_pd(im + k), factor));
    }
    generic_copy_pair_scaled(re + k, im + k, exact_reciprocal, to_re + k, to_im + k, total - k);
}

__attribute__((target("avx2"))) void avx2_copy_pair_divided(const double *re, const double *im,
                                                            double n, double *to_re,
                                                            double *to_im, int64_t total) {
    const __m256d divisor = _mm256_set1_pd(n);
    int64_t k = 0;
    for (; k + 4 <= total; k += 4) {
        _mm256_storeu_pd(to_re + k, _mm256_div_pd(_mm256_loadu_pd(re + k), divisor));
        _mm256_storeu_pd(to_im + k, _mm256_div_pd(_mm256_loadu_pd(im + k), divisor));
    }
    generic_copy_pair_divided(re + k, im + k, n, to_re + k, to_im + k, total - k);
}

constexpr std::array<CopyVariant, 2> kCopyVariants{{
    {"avx2", cpu_has_avx2, avx2_interleave, avx2_deinterleave, avx2_deinterleave_scaled,
     avx2_deinterleave_divided, avx2_copy_pair, avx2_copy_pair_scaled, avx2_copy_pair_divided},
    {"generic", runs_anywhere, generic_interleave, generic_deinterleave,
     generic_deinterleave_scaled, generic_deinterleave_divided, generic_copy_pair,
     generic_copy_pair_scaled, generic_copy_pair_divided},
}};

const CopyVariant &chosen() {
    static const CopyVariant &variant = []() -> const CopyVariant & {
        for (const CopyVariant &v : kCopyVariants)
            if (v.runs_here()) return v;
        return kCopyVariants.back();
    }();
    return variant;
}

}  // namespace

std::span<const CopyVariant> copy_variants() { return kCopyVariants; }

void interleave(const double *re, const double *im, fftw_complex *to, int64_t total) {
    chosen().interleave(re, im, to, total);
}

void deinterleave(const fftw_complex *from, double *re, double *im, int64_t total) {
    chosen().deinterleave(from, re, im, total);
}

void deinterleave_scaled(const fftw_complex *from, double exact_reciprocal, double *re,
                         double *im, int64_t total) {
    chosen().deinterleave_scaled(from, exact_reciprocal, re, im, total);
}

void deinterleave_divided(const fftw_complex *from, double n, double *re, double *im,
                          int64_t total) {
    chosen().deinterleave_divided(from, n, re, im, total);
}

void copy_pair(const double *re, const double *im, double *to_re, double *to_im, int64_t total) {
    chosen().copy_pair(re, im, to_re, to_im, total);
}

void copy_pair_scaled(const double *re, const double *im, double exact_reciprocal, double *to_re,
                      double *to_im, int64_t total) {
    chosen().copy_pair_scaled(re, im, exact_reciprocal, to_re, to_im, total);
}

void copy_pair_divided(const double *re, const double *im, double n, double *to_re,
                       double *to_im, int64_t total) {
    chosen().copy_pair_divided(re, im, n, to_re, to_im, total);
}

}  // namespace vexil::host::fft
