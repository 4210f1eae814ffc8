// compv_c, the sign decision with an amplitude for every entry.
#include "vexil.h"

// +a for u >= 0 (-0.0 included), -a below zero and for NaN.
extern "C" void compv_c(int *n, double *a, double *u, double *y) {
    const int count = *n;
    for (int i = 0; i < count; ++i) y[i] = (u[i] >= 0.0) ? a[i] : -a[i];
}
