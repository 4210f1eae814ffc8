// Memoryless nonlinear elements from which chaotic systems are assembled in a
// diagram: one step of the logistic map and Chua's characteristic.  Neither
// keeps state nor looks at the job code: every call recomputes the output.
#include "sources/chua_characteristic.h"
#include "vexil.h"

extern "C" {

// y = 4 mu x (1 - x), mu on input 1 scaled to [0, 1], x on input 2.
void logistique(SCICOS_ARGLIST_PARAMS) {
    const int n = insz[0];
    const double *mu = inptr[0];
    const double *value = inptr[1];
    double *y = outptr[0];
    for (int j = 0; j < n; ++j) y[j] = ((mu[j] * 4.0) * value[j]) * (1.0 - value[j]);
}

// y = g(v) with inner slopes rpar[0..n-1] and outer slopes rpar[n..2n-1].
void chuafonc(SCICOS_ARGLIST_PARAMS) {
    const int n = insz[0];
    const double *v = inptr[0];
    const double *inner = rpar;
    const double *outer = rpar + (n > 0 ? n : 0);
    double *y = outptr[0];
    for (int j = 0; j < n; ++j) y[j] = vexil::chua_characteristic(v[j], inner[j], outer[j]);
}

}  // extern "C"
