/* libvexil_host: the FFT routines that blocks call, backed by FFTW.
 *
 * Both routines transform complex vectors held as two arrays (real parts,
 * imaginary parts) in place.  The direct transform is
 *     X[k] = sum_j x[j] * exp(-2*pi*i*j*k/n),
 * the inverse uses exp(+2*pi*i*j*k/n) and divides by n, so that a direct
 * transform followed by an inverse one returns the input.  A call that is
 * refused sets *ierr to 1 and leaves the data as it was; otherwise *ierr is 0.
 *
 * Plans are made once per transform shape and direction (FFTW_ESTIMATE, so
 * planning costs little) and kept for the life of the process in a cache
 * shared by all threads under a mutex; the transforms themselves run outside
 * the lock, each thread in an interleaved complex buffer of its own into
 * which the two arrays are copied and from which they are copied back. */
#ifndef VEXIL_HOST_FFT_H
#define VEXIL_HOST_FFT_H

#include "vexil_host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Radix 8/4/2 transform of *n values.  *inv = 0 direct, any other value
 * inverse.  Refused unless *n is a power of two from 2 to 2^15. */
VEXIL_HOST_API void fft842_(int *inv, int *n, double *re, double *im, int *ierr);

/* Mixed-radix transform of any length *n >= 1.  The data holds *nseg
 * segments of *n values each, consecutive values of one transform *nspn
 * apart (value j of transform p of segment s at index (s*n + j)*nspn + p);
 * nseg = nspn = 1 is one plain vector.  *isn < 0 direct, > 0 inverse.
 * iw is the integer work array of the mixed-radix method and *lw its length;
 * FFTW needs none of it, so it is not touched, but the call is refused when
 * *lw is below the work length of the factorisation of n (see
 * vexil_host_dfft2_work_length), as the method itself would refuse it.
 * Also refused: *n, *nseg or *nspn below 1, *isn = 0. */
VEXIL_HOST_API void dfft2_(double *a, double *b, int *nseg, int *n, int *nspn, int *isn,
                           int *ierr, int *iw, int *lw);

/* The integer work length that dfft2_ requires for a transform of |n|
 * values: 8*largest factor + size of the permutation table + 14; 0 for
 * n = +-1 (nothing to permute); -1 when n = 0 or when n has more factors
 * than the method's fifteen factor slots hold. */
VEXIL_HOST_API int vexil_host_dfft2_work_length(int n);

#ifdef __cplusplus
}
#endif

#endif
