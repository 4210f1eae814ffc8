// Throughput of the element-wise wrap operators and of the VCO's output and
// event jobs, called through the library loaded by name as a host does.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <vector>

#include "vexil_types.h"

namespace {

void *block_symbol(const char *name) {
    static void *lib = dlopen("libvexil_c.so", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) std::abort();
    void *p = dlsym(lib, name);
    if (p == nullptr) std::abort();
    return p;
}

// Runs one argument-list wrap operator over a vector of `range(0)` values.
void wrap_operator(benchmark::State &state, const char *name, bool integer) {
    auto f = reinterpret_cast<scicos_arglist_fn>(block_symbol(name));
    int n = static_cast<int>(state.range(0));
    std::vector<double> u(n), y(n), rpar(n, 6.283185307179586);
    std::vector<int> ipar(2 * n);
    for (int i = 0; i < n; ++i) {
        u[i] = integer ? (i * 7919) % 100000 - 50000 : 0.37 * i - 100.0;
        ipar[i] = 2 + i % 30;
        ipar[n + i] = i % 40;
    }
    double *in = u.data(), *out = y.data();
    int flag = 1, nevprt = 0, nx = 0, nz = 0, ntvec = 0, nrpar = n, nipar = 2 * n;
    int nin = 1, nout = 1, insz = n, outsz = n;
    double t = 0.0;
    for (auto _ : state) {
        f(&flag, &nevprt, &t, nullptr, nullptr, &nx, nullptr, &nz, nullptr, &ntvec, rpar.data(),
          &nrpar, ipar.data(), &nipar, &in, &insz, &nin, &out, &outsz, &nout);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_fmodulo(benchmark::State &s) { wrap_operator(s, "fmodulo", false); }
void BM_fmoduloc(benchmark::State &s) { wrap_operator(s, "fmoduloc", false); }
void BM_imodulo(benchmark::State &s) { wrap_operator(s, "imodulo", true); }
void BM_lcmodulo(benchmark::State &s) { wrap_operator(s, "lcmodulo", true); }
BENCHMARK(BM_fmodulo)->Arg(4096);
BENCHMARK(BM_fmoduloc)->Arg(4096);
BENCHMARK(BM_imodulo)->Arg(4096);
BENCHMARK(BM_lcmodulo)->Arg(4096);

// One activation of a free-running VCO: output job, event-date job, state
// update, as the host runs them.
void BM_vco_activation(benchmark::State &state) {
    auto vco = reinterpret_cast<scicos_record_fn>(block_symbol("vco"));
    std::vector<double> rpar = {1e-3, 6283.0, 100.0, 0.5, 1, 1, 0, 0};
    std::vector<int> ipar = {0, 1, 4, 0};
    std::vector<double> z(7, 0.0), evout(2), in0 = {0.1}, in1 = {1.0}, out0(1);
    double *inptr[] = {in0.data(), in1.data()};
    double *outptr[] = {out0.data()};
    int insz[] = {1, 1}, outsz[] = {1};
    scicos_block blk{};
    blk.z = z.data();
    blk.nz = 7;
    blk.insz = insz;
    blk.inptr = inptr;
    blk.outsz = outsz;
    blk.outptr = outptr;
    blk.evout = evout.data();
    blk.rpar = rpar.data();
    blk.ipar = ipar.data();
    for (auto _ : state) {
        vco(&blk, 1);
        vco(&blk, 3);
        vco(&blk, 2);
        benchmark::DoNotOptimize(evout.data());
    }
}
BENCHMARK(BM_vco_activation);

}  // namespace
