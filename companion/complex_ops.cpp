// Element-wise complex arithmetic on split real and imaginary arrays.
#include "vexil_lib.h"

extern "C" {

// Each output pair is formed from locals read before it is stored, so y may
// be the a or the b buffers.
void cmplxa_c(int *n, int *s, double *aI, double *aQ, double *bI, double *bQ,
              double *yI, double *yQ) {
    const int count = *n;
    const double k = static_cast<double>(*s);
    for (int i = 0; i < count; ++i) {
        const double re = aI[i] + k * bI[i];
        const double im = aQ[i] + k * bQ[i];
        yI[i] = re;
        yQ[i] = im;
    }
}

void cmplxm_c(int *n, double *ar, double *ai, double *br, double *bi, double *yr,
              double *yi) {
    const int count = *n;
    for (int i = 0; i < count; ++i) {
        const double xr = ar[i], xi = ai[i], zr = br[i], zi = bi[i];
        yr[i] = xr * zr - xi * zi;
        yi[i] = xr * zi + xi * zr;
    }
}

}  // extern "C"
