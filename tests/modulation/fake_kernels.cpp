// The effects of the fake companion kernels in the modulation blocks'
// fake-kernel programs: small and visible, so that the data path through a
// block can be followed.  genint_c writes 1, 2, 3, ... (mode 1) or +1, -1,
// +1, ... (mode 0); modpsk_c writes I = 100 + u, Q = 200 + u; surecht_c
// holds each value L times; convolr_c copies A0 to A4; intsym_c, comp_c and
// sousecht_c copy x to y; demodpsk_c writes 300 + I + Q; nfilter_c,
// codinser_c and decod_c write nothing.
#include "recording_companion.h"

namespace vexil::test {
namespace {

const bool installed = install_fake_effects([](FakeEffects &e) {
    e.genint_c = [](int *n, int *bits, int *mode, double *y) {
        for (int i = 0; i < *n; ++i) y[i] = *mode == 1 ? i + 1 : (i % 2 ? -1 : 1);
    };
    e.modpsk_c = [](int *n, int *M, double *u, double *I, double *Q) {
        for (int i = 0; i < *n; ++i) {
            const double v = u[i];
            I[i] = 100 + v;
            Q[i] = 200 + v;
        }
    };
    e.nfilter_c = writes_nothing;
    e.surecht_c = [](int *mode, int *n, int *L, int *k, double *x, double *y) {
        for (int i = *n - 1; i >= 0; --i)
            for (int j = 0; j < *L; ++j) y[i * *L + j] = x[i];
    };
    e.convolr_c = [](int *n, int *L, int *N, double *A0, double *A1, double *A2, double *A3,
                     double *A4, double *A5, double *s) {
        for (int i = 0; i < *n; ++i) A4[i] = A0[i];
    };
    e.intsym_c = [](int *n, int *F, int *P, double *r, double *x, double *y, double *s) {
        for (int i = 0; i < *n; ++i) y[i] = x[i];
    };
    e.comp_c = [](int *n, double *a, double *u, double *y) {
        for (int i = 0; i < *n; ++i) y[i] = u[i];
    };
    e.sousecht_c = [](int *n, int *L, int *k, double *x, double *y) {
        for (int i = 0; i < *n; ++i) y[i] = x[i];
    };
    e.demodpsk_c = [](int *n, int *M, double *I, double *Q, double *y) {
        for (int i = 0; i < *n; ++i) y[i] = 300 + I[i] + Q[i];
    };
    e.codinser_c = writes_nothing;
    e.decod_c = writes_nothing;
});

}  // namespace
}  // namespace vexil::test
