// The host's FFT routines, called by the FFT block.  They stay dynamic
// imports: whoever loads the library supplies them.
#ifndef VEXIL_FRAME_HOST_FFT_H
#define VEXIL_FRAME_HOST_FFT_H

#include "vexil_types.h"

extern "C" {
// Radix 8/4/2 transform of n complex values in place (re, im); *inv = 0
// direct, 1 inverse; *ierr reports a length the routine does not take.
VEXIL_API void fft842_(int *inv, int *n, double *re, double *im, int *ierr);

// Mixed-radix transform in place of nseg segments of n complex values spaced
// nspn apart; *isn < 0 direct, > 0 inverse; iw is an integer work array of
// *lw entries.
VEXIL_API void dfft2_(double *a, double *b, int *nseg, int *n, int *nspn, int *isn,
                      int *ierr, int *iw, int *lw);
}

#endif
