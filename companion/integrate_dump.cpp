// Integrate and dump over the symbols of a frame.
#include "vexil_lib.h"

extern "C" {

void intsym_c(int *n, int *F, int *P, double *r, double *x, double *y, double *s) {
    const int count = *n;
    const int samples_per_symbol = *F;
    if (count <= 0 || samples_per_symbol <= 0) return;
    const int last = *P;
    const double gain = *r;
    double acc = *s;
    // The phase within the symbol runs alongside i, so no division per sample.
    int phase = 0;
    for (int i = 0; i < count; ++i) {
        acc += gain * x[i];
        y[i] = acc;
        if (phase == last) acc = 0.0;
        if (++phase == samples_per_symbol) phase = 0;
    }
    *s = acc;
}

}  // extern "C"
