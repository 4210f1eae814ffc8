/*
 * Installs lambdas in place of the companion kernels that write simple values depending on the
 * index, so a number in an output tells which kernel made it and for which element. The two
 * detectors share one helper and the three mash orders another. State is added to, not set, so the
 * number of calls can be read from it. Installation runs during static initialisation, as the
 * initialiser of a namespace-scope constant.
 */
#include "fake_kernels.h"

namespace vexil::test {
namespace {

void detector_levels(int n, double *up, double *down, double *SA, double *SB) {
    for (int i = 0; i < n; ++i) {
        up[i] = kFakeUp + i;
        down[i] = kFakeDown + i;
        SA[i] += 1.0;
        SB[i] += 2.0;
    }
}

void mash_fake(int order, int n, double *x, double *z, double *further, double *y,
               double *aux1, double *aux2) {
    for (int i = 0; i < n; ++i) {
        y[i] = x[i] + order;
        aux1[i] = kFakeAux1 + i;
        // Order 1 has no second auxiliary buffer, and its lambda passes null here.
        if (aux2 != nullptr) aux2[i] = kFakeAux2 + i;
    }
    z[0] += 1.0;
    further[0] += 1.0;
}

const bool installed = install_fake_effects([](FakeEffects &e) {
    e.cpf_c = [](int *n, int *ev, double *SA, double *SB, double *up, double *down) {
        detector_levels(*n, up, down, SA, SB);
    };
    e.cpft_c = [](int *n, int *ev, int *flag, double *Q, double *SA, double *SB, double *evout,
                  double *up, double *down, double *SC) {
        if (*flag == 1) {
            detector_levels(*n, up, down, SA, SB);
            for (int i = 0; i < *n; ++i) SC[i] += 3.0;
        }
        if (*flag == 3)
            for (int i = 0; i < *n; ++i) evout[i] = Q[i];
    };
    e.chargepump_c = [](int *n, double *up, double *down, double *C1, int *mode, double *C2,
                        double *C3, double *y) {
        // With C1 = 1, C2 = 2, C3 = 0 and mode 0, channel 1 gives 11 - 2·21 = -31; each unit of
        // mode adds 1000.
        for (int i = 0; i < *n; ++i)
            y[i] = C1[i] * up[i] - C2[i] * down[i] + C3[i] + 1000.0 * *mode;
    };
    e.mash1_c = [](int *n, double *r, double *x, double *z, double *z1, double *y, double *aux1) {
        mash_fake(1, *n, x, z, z1, y, aux1, nullptr);
    };
    e.mash2_c = [](int *n, double *r, double *x, double *z, double *z2, double *y, double *aux1,
                   double *aux2) { mash_fake(2, *n, x, z, z2, y, aux1, aux2); };
    e.mash3_c = [](int *n, double *r, double *x, double *z, double *z3, double *y, double *aux1,
                   double *aux2) { mash_fake(3, *n, x, z, z3, y, aux1, aux2); };
    e.noiseblk_c = [](int *n, int *kind, double *spread, double *mean, double *y) {
        for (int i = 0; i < *n; ++i) y[i] = *mean + 0.5 * *spread;
    };
});

}  // namespace
}  // namespace vexil::test
