// MASH 1, 1-1 and 1-1-1 sigma-delta modulators with ±r quantisers.
//
// Each stage is a first-order modulator: v = s + u, y = +r if v >= 0 else
// -r, s = v - y.  The first stage takes the input, each further stage the
// state (the quantisation error, negated) of the stage before it, and the
// stage outputs are combined so that every error but the last cancels:
// Y = X - (1 - z^-1)^K S_K.  With |x| <= r every state stays in [-r, r].
#include "vexil_lib.h"

namespace {

struct Stage {
    double s;
    double r;

    double quantise(double u) {
        const double v = s + u;
        const double y = (v >= 0.0) ? r : -r;
        s = v - y;
        return y;
    }
};

}  // namespace

extern "C" {

// z[0] = s1.  aux1 = s1 after each sample.  z1 is not used: a single stage
// needs no past output.
void mash1_c(int *n, double *r, double *x, double *z, double *z1, double *y,
             double *aux1) {
    const int count = *n;
    if (count <= 0) return;
    Stage st1{z[0], *r};
    for (int i = 0; i < count; ++i) {
        y[i] = st1.quantise(x[i]);
        aux1[i] = st1.s;
    }
    z[0] = st1.s;
}

// z[0] = s1, z[1] = s2, z2[0] = the previous y2.  aux1 = s2, aux2 = y1.
void mash2_c(int *n, double *r, double *x, double *z, double *z2, double *y,
             double *aux1, double *aux2) {
    const int count = *n;
    if (count <= 0) return;
    Stage st1{z[0], *r}, st2{z[1], *r};
    double y2_past = z2[0];
    for (int i = 0; i < count; ++i) {
        const double y1 = st1.quantise(x[i]);
        const double y2 = st2.quantise(st1.s);
        y[i] = y1 + (y2 - y2_past);
        y2_past = y2;
        aux1[i] = st2.s;
        aux2[i] = y1;
    }
    z[0] = st1.s;
    z[1] = st2.s;
    z2[0] = y2_past;
}

// z[0..2] = s1, s2, s3; z3[0] = the previous y2, z3[1] and z3[2] = the
// previous two y3, most recent first.  aux1 = s3, aux2 = y1.
void mash3_c(int *n, double *r, double *x, double *z, double *z3, double *y,
             double *aux1, double *aux2) {
    const int count = *n;
    if (count <= 0) return;
    Stage st1{z[0], *r}, st2{z[1], *r}, st3{z[2], *r};
    double y2_past = z3[0], y3_past1 = z3[1], y3_past2 = z3[2];
    for (int i = 0; i < count; ++i) {
        const double y1 = st1.quantise(x[i]);
        const double y2 = st2.quantise(st1.s);
        const double y3 = st3.quantise(st2.s);
        y[i] = y1 + (y2 - y2_past) + (y3 - 2.0 * y3_past1 + y3_past2);
        y2_past = y2;
        y3_past2 = y3_past1;
        y3_past1 = y3;
        aux1[i] = st3.s;
        aux2[i] = y1;
    }
    z[0] = st1.s;
    z[1] = st2.s;
    z[2] = st3.s;
    z3[0] = y2_past;
    z3[1] = y3_past1;
    z3[2] = y3_past2;
}

}  // extern "C"
