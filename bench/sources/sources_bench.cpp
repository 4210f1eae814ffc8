// Per-call cost of the hot source and system paths, through the library
// loaded by name as a host loads it; the Gaussian kernel beside IT++'s
// normal generator (a user's pick for double-precision Gaussian noise) when
// it is installed.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vexil_types.h"

#ifdef VEXIL_PEER_ITPP
#include <itpp/base/random.h>
#endif

namespace {

// Opened once, on first use, and never closed, so function pointers taken from it stay valid. A
// failed load prints the loader's reason and aborts before any benchmark runs on it.
void *library() {
    static void *handle = [] {
        void *h = dlopen("libvexil_c.so", RTLD_NOW | RTLD_LOCAL);
        if (h == nullptr) {
            std::fprintf(stderr, "cannot load libvexil_c.so: %s\n", dlerror());
            std::abort();
        }
        return h;
    }();
    return handle;
}

// F has to be the exact signature of the named entry: dlsym returns an untyped address and the
// cast accepts any function type.
template <class F>
F symbol(const char *name) {
    return reinterpret_cast<F>(dlsym(library(), name));
}

using NoiseKernelFn = void (*)(int *, int *, double *, double *, double *, double *);
using CarrierKernelFn = void (*)(int *, double *, int *, double *, double *, double *);

// Calls an argument-list block on one input port and one output port.
void call_arglist(scicos_arglist_fn f, int job, std::vector<double> &u, std::vector<double> &x,
                  std::vector<double> &xd, std::vector<double> &rpar, std::vector<double> &y) {
    // The interface takes every scalar by address, hence the locals. Sizes come from the vectors,
    // so a block without states passes an empty x and gets nx = 0.
    int flag = job, nevprt = 0, nx = static_cast<int>(x.size()), nz = 0, ntvec = 0;
    int nrpar = static_cast<int>(rpar.size()), nipar = 0, nin = 1, nout = 1;
    double t = 0.0;
    double *in[] = {u.data()};
    double *out[] = {y.data()};
    int insz[] = {static_cast<int>(u.size())};
    int outsz[] = {static_cast<int>(y.size())};
    // xd comes before x in this list, and both are double pointers, so swapping them would still
    // compile. The null arrays go with counts of zero: nz, ntvec and nipar.
    f(&flag, &nevprt, &t, xd.data(), x.data(), &nx, nullptr, &nz, nullptr, &ntvec, rpar.data(),
      &nrpar, nullptr, &nipar, in, insz, &nin, out, outsz, &nout);
}

// Samples per second of one branch (mode 0: one value from two draws) and
// of both (mode 2: two values from the same two draws).
void gaussian_kernel(benchmark::State &state, int branches_mode) {
    auto kernel = symbol<NoiseKernelFn>("noiseblkv_c");
    int n = static_cast<int>(state.range(0)), mode = branches_mode;
    std::vector<double> dev(n, 1.0), mean(n, 0.0), c(n), s(n);
    for (auto _ : state) {
        kernel(&n, &mode, dev.data(), mean.data(), c.data(), s.data());
        benchmark::DoNotOptimize(c.data());
        benchmark::DoNotOptimize(s.data());
        benchmark::ClobberMemory();
    }
    // Counts n items in either mode, though mode 2 fills both c and s. Its values per second are
    // therefore twice the reported figure, while mode 0 compares directly with randn below.
    state.SetItemsProcessed(state.iterations() * n);
}
void BM_GaussianKernelCosineBranch(benchmark::State &state) { gaussian_kernel(state, 0); }
void BM_GaussianKernelBothBranches(benchmark::State &state) { gaussian_kernel(state, 2); }
BENCHMARK(BM_GaussianKernelCosineBranch)->Arg(1024)->MinTime(0.5);
BENCHMARK(BM_GaussianKernelBothBranches)->Arg(1024)->MinTime(0.5);

#ifdef VEXIL_PEER_ITPP
// IT++'s randn, through one generator object filling one vector again and
// again: values per second.
void BM_itpp_randn(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    // Built outside the loop, so creating the generator is not timed and each pass continues its
    // sequence.
    itpp::Normal_RNG rng;
    itpp::vec out(n);
    for (auto _ : state) {
        rng.sample_vector(n, out);
        benchmark::DoNotOptimize(out._data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_itpp_randn)->Arg(1024)->MinTime(0.5);
#endif

void BM_CarrierKernel(benchmark::State &state) {
    auto kernel = symbol<CarrierKernelFn>("cwr_c");
    int n = static_cast<int>(state.range(0)), mode = 1;
    // phase lives outside the loop, so whatever the kernel leaves in it is what the next call
    // starts from.
    double amplitude = 1.0, step = 0.01, phase = 0.0;
    std::vector<double> out(n);
    for (auto _ : state) {
        kernel(&n, &amplitude, &mode, &step, out.data(), &phase);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CarrierKernel)->Arg(1024);

void BM_ChuaSystemDerivatives(benchmark::State &state) {
    auto systemg = symbol<scicos_arglist_fn>("systemg");
    const int n = static_cast<int>(state.range(0));
    std::vector<double> u(n, 0.1), x(n), xd(n), y(n), rpar;
    // Spreads the states evenly from -3 up to just below 3, with x[512] = 0 for n = 1024. The
    // product 6.0 * j is formed first, in doubles, so no integer division occurs.
    for (int j = 0; j < n; ++j) x[j] = -3.0 + 6.0 * j / n;
    // Parameters are laid out as three runs of n values, one value per element in each: 3072 for n
    // = 1024. The order of the runs is part of the layout.
    rpar.insert(rpar.end(), n, 15.6);
    rpar.insert(rpar.end(), n, -8.0 / 7.0);
    rpar.insert(rpar.end(), n, -5.0 / 7.0);
    for (auto _ : state) {
        call_arglist(systemg, VEXIL_JOB_DERIVATIVES, u, x, xd, rpar, y);
        benchmark::DoNotOptimize(xd.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ChuaSystemDerivatives)->Arg(1024);

void BM_ScaledTanh(benchmark::State &state) {
    auto tanhblk = symbol<scicos_arglist_fn>("tanhblk");
    const int n = static_cast<int>(state.range(0));
    // x and xd stay empty because this job is called without continuous states.
    std::vector<double> u(n), x, xd, y(n), rpar;
    // Inputs run from -5 to just below 5, covering the steep middle of tanh as well as its flat
    // ends.
    for (int j = 0; j < n; ++j) u[j] = -5.0 + 10.0 * j / n;
    // Two runs of n parameters, all the 2.0 values first and then all the 0.5 values, not
    // interleaved pairs.
    rpar.insert(rpar.end(), n, 2.0);
    rpar.insert(rpar.end(), n, 0.5);
    for (auto _ : state) {
        call_arglist(tanhblk, VEXIL_JOB_OUTPUTS, u, x, xd, rpar, y);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ScaledTanh)->Arg(1024);

}  // namespace
