/* libvexil_host: the FFT routines of vexil_platform.h, backed by FFTW.
 *
 * Plans are made once per transform shape and direction and kept for the
 * life of the process in a cache shared by all threads under a mutex; the
 * transforms themselves run outside the lock, out of place between two
 * interleaved complex buffers of the calling thread, into which the two
 * arrays are copied and from which they are copied back (transforms of 64
 * to 2048 values read the arrays themselves).  Plans come from the wisdom
 * shipped beside the host, measured once ahead of time, or from FFTW's
 * estimate for shapes it lacks, so that every run and every process gets
 * the same bits (vexil_host_control.hpp: set_measured_fft_plans,
 * fft_plan_note). */
#ifndef VEXIL_HOST_FFT_H
#define VEXIL_HOST_FFT_H

#include "vexil_host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The integer work length that dfft2_ requires for a transform of |n|
 * values: 8*largest factor + size of the permutation table + 14; 0 for
 * n = +-1 (nothing to permute); -1 when n = 0 or when n has more factors
 * than the method's fifteen factor slots hold. */
VEXIL_HOST_API int vexil_host_dfft2_work_length(int n);

#ifdef __cplusplus
}
#endif

#endif
