/*
 * Stands in for the numerical kernels and FFT routines, so a test can see what a block passes to
 * them without running the real arithmetic. Each fake first appends its counts and array addresses
 * to one shared list, then writes a simple marker through the pointers it was given. The allocator
 * wrapper logs the requested size and hands the request on to the next definition. Both lists keep
 * growing across calls, so a test that counts entries must start from cleared lists.
 */
#include "recording_kernels.h"

#include <dlfcn.h>

// C linkage keeps the plain symbol name and default visibility exports it, so the library's
// dynamic imports can bind to these definitions.
#define FAKE extern "C" __attribute__((visibility("default")))

namespace vexil::test {
std::vector<KernelCall> &kernel_calls() {
    static std::vector<KernelCall> calls;
    return calls;
}
std::vector<int> &allocation_sizes() {
    static std::vector<int> sizes;
    return sizes;
}
}  // namespace vexil::test

FAKE void *scicos_malloc(int size) {
    using Malloc = void *(*)(int);
    // RTLD_NEXT finds the definition after this one in the search order; calling scicos_malloc by
    // name here would recurse. The static keeps the lookup to one.
    static auto host_malloc = reinterpret_cast<Malloc>(dlsym(RTLD_NEXT, "scicos_malloc"));
    vexil::test::allocation_sizes().push_back(size);
    return host_malloc(size);
}

using vexil::test::kernel_calls;

FAKE void nfilter_c(int *n, int *L, double *x, double *h, double *y, double *s) {
    // Counts are copied by value because the caller may reuse the variables behind the pointers.
    // The pointers are kept only as addresses to compare.
    kernel_calls().push_back({"nfilter_c", {*n, *L}, {n, L, x, h, y, s}});
    for (int i = 0; i < *n; ++i) y[i] = x[i] * h[0] + vexil::test::kFakeOffset;
    for (int j = 0; j < *L; ++j) s[j] += 1.0;
}

FAKE void convolr_c(int *n, int *L, int *N, double *A0, double *A1, double *A2, double *A3,
                    double *A4, double *A5, double *s) {
    kernel_calls().push_back(
        {"convolr_c", {*n, *L, *N}, {n, L, N, A0, A1, A2, A3, A4, A5, s}});
    // Inputs past *n count as zero, so with *n = 2 and *N = 4 the last two outputs are A2[0]
    // alone.
    for (int i = 0; i < *N; ++i) A4[i] = (i < *n ? A0[i] : 0.0) + A2[0];
    for (int j = 0; j < *L; ++j) s[j] += 1.0;
}

FAKE void surecht_c(int *mode, int *n, int *L, int *k, double *x, double *y) {
    kernel_calls().push_back({"surecht_c", {*mode, *n, *L, *k}, {x, y}});
    y[0] = 7.0;
}

FAKE void sousecht_c(int *n, int *L, int *k, double *x, double *y) {
    kernel_calls().push_back({"sousecht_c", {*n, *L, *k}, {x, y}});
    y[0] = 7.0;
}

FAKE void overlaprsr_c(int *n, int *nz, double *x, double *y, double *z) {
    kernel_calls().push_back({"overlaprsr_c", {*n, *nz}, {x, y, z}});
    y[0] = 7.0;
}

FAKE void cmplxm_c(int *n, double *ar, double *ai, double *br, double *bi, double *yr,
                   double *yi) {
    kernel_calls().push_back({"cmplxm_c", {*n}, {ar, ai, br, bi, yr, yi}});
    yr[0] = 7.0;
    yi[0] = 8.0;
}

FAKE void fft842_(int *inv, int *n, double *re, double *im, int *ierr) {
    kernel_calls().push_back({"fft842_", {*inv, *n}, {re, im}});
    re[0] = 99.0;
    *ierr = 0;
}

FAKE void dfft2_(double *a, double *b, int *nseg, int *n, int *nspn, int *isn, int *ierr,
                 int *iw, int *lw) {
    kernel_calls().push_back({"dfft2_", {*nseg, *n, *nspn, *isn, *lw}, {a, b, iw, lw}});
    a[0] = 99.0;
    *ierr = 0;
}
