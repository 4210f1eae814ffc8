// Fake companion kernels: defined by the test program, they take the place
// of the real ones for the library it loads.
#include "fake_kernels.h"

#include "vexil_lib.h"

namespace vexil::test {

std::vector<KernelCall> &kernel_calls() {
    thread_local std::vector<KernelCall> calls;
    return calls;
}

namespace {

KernelCall &record(const char *name, std::vector<int> ints, std::vector<double> reals,
                   std::vector<double *> arrays) {
    kernel_calls().push_back(KernelCall{name, std::move(ints), std::move(reals),
                                        std::move(arrays), host::allocation_counts().bytes_held});
    return kernel_calls().back();
}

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
        if (aux2 != nullptr) aux2[i] = kFakeAux2 + i;
    }
    z[0] += 1.0;
    further[0] += 1.0;
}

}  // namespace
}  // namespace vexil::test

using vexil::test::record;

extern "C" {

VEXIL_LIB_API void cpf_c(int *n, int *ev, double *SA, double *SB, double *up, double *down) {
    record("cpf_c", {*n, *ev}, {}, {SA, SB, up, down});
    vexil::test::detector_levels(*n, up, down, SA, SB);
}

VEXIL_LIB_API void cpft_c(int *n, int *ev, int *flag, double *Q, double *SA, double *SB,
                          double *evout, double *up, double *down, double *SC) {
    record("cpft_c", {*n, *ev, *flag}, {}, {Q, SA, SB, evout, up, down, SC});
    if (*flag == 1) {
        vexil::test::detector_levels(*n, up, down, SA, SB);
        for (int i = 0; i < *n; ++i) SC[i] += 3.0;
    }
    if (*flag == 3)
        for (int i = 0; i < *n; ++i) evout[i] = Q[i];
}

VEXIL_LIB_API void chargepump_c(int *n, double *up, double *down, double *C1, int *mode,
                                double *C2, double *C3, double *y) {
    record("chargepump_c", {*n, *mode}, {}, {up, down, C1, C2, C3, y});
    for (int i = 0; i < *n; ++i) y[i] = C1[i] * up[i] - C2[i] * down[i] + C3[i] + 1000.0 * *mode;
}

VEXIL_LIB_API void mash1_c(int *n, double *r, double *x, double *z, double *z1, double *y,
                           double *aux1) {
    record("mash1_c", {*n}, {*r}, {x, z, z1, y, aux1});
    vexil::test::mash_fake(1, *n, x, z, z1, y, aux1, nullptr);
}

VEXIL_LIB_API void mash2_c(int *n, double *r, double *x, double *z, double *z2, double *y,
                           double *aux1, double *aux2) {
    record("mash2_c", {*n}, {*r}, {x, z, z2, y, aux1, aux2});
    vexil::test::mash_fake(2, *n, x, z, z2, y, aux1, aux2);
}

VEXIL_LIB_API void mash3_c(int *n, double *r, double *x, double *z, double *z3, double *y,
                           double *aux1, double *aux2) {
    record("mash3_c", {*n}, {*r}, {x, z, z3, y, aux1, aux2});
    vexil::test::mash_fake(3, *n, x, z, z3, y, aux1, aux2);
}

VEXIL_LIB_API void noiseblk_c(int *n, int *kind, double *spread, double *mean, double *y) {
    record("noiseblk_c", {*n, *kind}, {*spread, *mean}, {y});
    for (int i = 0; i < *n; ++i) y[i] = *mean + 0.5 * *spread;
}

}  // extern "C"
