// The copies between callers' two arrays of real and imaginary parts and
// the buffers FFTW's plans run on (interleaved complex values, or the two
// halves of a buffer for split plans), at the vector width of the machine.  The compiler's own vectorisation of these
// loops interleaves through scalar inserts (three times slower than a copy
// here); the AVX2 variants pair the values with unpacks and one lane swap,
// which runs at the speed of a copy.  Every variant gives the same bits:
// they copy, or multiply or divide each value by the same number.  No
// AVX-512 variant: the copies run at the speed of the caches already, and
// a machine with AVX-512 takes the AVX2 one.
#ifndef VEXIL_HOST_FFT_COPIES_HPP
#define VEXIL_HOST_FFT_COPIES_HPP

#include <fftw3.h>

#include <cstdint>
#include <span>

namespace vexil::host::fft {

// to[k] = re[k] + i*im[k] for k < total.
void interleave(const double *re, const double *im, fftw_complex *to, int64_t total);
// re[k], im[k] = from[k], as it stands, times an exact reciprocal, or
// divided by n.  With n a power of two 1/n is exact, so x * (1/n) rounds
// the same real number as x / n and gives the same bits, without a
// division per value (which costs more than the copy itself).
void deinterleave(const fftw_complex *from, double *re, double *im, int64_t total);
void deinterleave_scaled(const fftw_complex *from, double exact_reciprocal, double *re,
                         double *im, int64_t total);
void deinterleave_divided(const fftw_complex *from, double n, double *re, double *im,
                          int64_t total);

// to_re[k], to_im[k] = re[k], im[k], as they stand, times an exact
// reciprocal, or divided by n, for k < total; the four arrays apart.
void copy_pair(const double *re, const double *im, double *to_re, double *to_im, int64_t total);
void copy_pair_scaled(const double *re, const double *im, double exact_reciprocal, double *to_re,
                      double *to_im, int64_t total);
void copy_pair_divided(const double *re, const double *im, double n, double *to_re,
                       double *to_im, int64_t total);

// The variants behind them, widest first; the last runs anywhere.  The
// functions above take the first this CPU runs; tests run every one.
struct CopyVariant {
    const char *name;  // "avx2", "generic"
    bool (*runs_here)();
    void (*interleave)(const double *, const double *, fftw_complex *, int64_t);
    void (*deinterleave)(const fftw_complex *, double *, double *, int64_t);
    void (*deinterleave_scaled)(const fftw_complex *, double, double *, double *, int64_t);
    void (*deinterleave_divided)(const fftw_complex *, double, double *, double *, int64_t);
    void (*copy_pair)(const double *, const double *, double *, double *, int64_t);
    void (*copy_pair_scaled)(const double *, const double *, double, double *, double *, int64_t);
    void (*copy_pair_divided)(const double *, const double *, double, double *, double *, int64_t);
};
std::span<const CopyVariant> copy_variants();

}  // namespace vexil::host::fft

#endif
