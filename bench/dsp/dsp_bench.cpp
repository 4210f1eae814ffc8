// Transforms per second of fftcmplx through the host's two FFT routines,
// beside direct FFTW transforms a user would call on the same two arrays
// (split-array, and interleaved through a buffer, both estimated plans), and
// beside a bare FFTW plan measured once and run on its own buffer, the peer
// fftcmplx (and the host's fft842_ alone) is held to, and FFTW's estimated
// plan run bare; and
// samples per second of the nfilter bank with the companion's FIR kernel at
// typical sizes.  Blocks are called through the
// library loaded by name, as a host calls them.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "vexil_host_control.hpp"
#include "vexil_host_fft.h"
#include "vexil_types.h"

namespace {

scicos_record_fn block(const char *name) {
    static void *lib = dlopen("libvexil_c.so", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) std::abort();
    void *p = dlsym(lib, name);
    if (p == nullptr) std::abort();
    return reinterpret_cast<scicos_record_fn>(p);
}

int work_length(int n) {
    using FactoriseFn = int (*)(int *, int *, int *);
    static void *lib = dlopen("libvexil_c.so", RTLD_NOW | RTLD_LOCAL);
    auto d = reinterpret_cast<FactoriseFn>(dlsym(lib, "d"));
    int length = n, lw = 0, ierr = 0;
    d(&length, &lw, &ierr);
    return lw;
}

// A record with its ports, parameters and states, owned here.
struct Record {
    std::vector<std::vector<double>> in, out;
    std::vector<double *> in_ptr, out_ptr;
    std::vector<int> in_size, out_size, ipar;
    std::vector<double> rpar, z;
    void *work = nullptr;
    scicos_block blk{};

    void wire() {
        for (auto &v : in) {
            in_ptr.push_back(v.data());
            in_size.push_back(static_cast<int>(v.size()));
        }
        for (auto &v : out) {
            out_ptr.push_back(v.data());
            out_size.push_back(static_cast<int>(v.size()));
        }
        blk.nin = static_cast<int>(in.size());
        blk.insz = in_size.data();
        blk.inptr = in_ptr.data();
        blk.nout = static_cast<int>(out.size());
        blk.outsz = out_size.data();
        blk.outptr = out_ptr.data();
        blk.ipar = ipar.data();
        blk.nipar = static_cast<int>(ipar.size());
        blk.rpar = rpar.data();
        blk.nrpar = static_cast<int>(rpar.size());
        blk.z = z.data();
        blk.nz = static_cast<int>(z.size());
        blk.work = &work;
    }
};

std::vector<double> signal(int n, double w) {
    std::vector<double> x(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) x[static_cast<size_t>(j)] = std::sin(w * j) + 0.1 * (j % 7);
    return x;
}

// The record of fftcmplx on n values through `routine`; direction 0 is
// the direct transform, 1 the inverse.
void wire_fftcmplx(Record &r, int n, int routine, int direction) {
    r.in = {signal(n, 0.3), signal(n, 1.1)};
    r.out = {std::vector<double>(static_cast<size_t>(n)), std::vector<double>(static_cast<size_t>(n))};
    r.ipar = {direction, routine, work_length(n)};
    r.wire();
}

// The host plans from its shipped wisdom unless told to measure; both are
// shown.
void fftcmplx_block(benchmark::State &state, int routine, bool measured = false,
                    int direction = 0) {
    vexil::host::set_measured_fft_plans(measured);
    const int n = static_cast<int>(state.range(0));
    Record r;
    wire_fftcmplx(r, n, routine, direction);
    const scicos_record_fn fftcmplx = block("fftcmplx");
    fftcmplx(&r.blk, 1);  // the host plans a length at its first transform
    for (auto _ : state) {
        fftcmplx(&r.blk, 1);
        benchmark::DoNotOptimize(r.out[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    vexil::host::set_measured_fft_plans(false);
}

void BM_fftcmplx_radix842(benchmark::State &state) { fftcmplx_block(state, 0); }
void BM_fftcmplx_mixed_radix(benchmark::State &state) { fftcmplx_block(state, 1); }
void BM_fftcmplx_radix842_measured_plans(benchmark::State &state) { fftcmplx_block(state, 0, true); }
void BM_fftcmplx_radix842_inverse(benchmark::State &state) { fftcmplx_block(state, 0, false, 1); }

// FFTW answers an estimate with a measured plan when its wisdom holds one
// for the problem, and the measured benchmarks leave such wisdom behind
// (they run interleaved with these): a bare estimated plan is made with the
// wisdom forgotten first, so that it is the estimate's own.  The wisdom is
// then given back, for it also holds the host's, imported when the host
// was loaded, from which fftcmplx plans the lengths it meets later.
fftw_plan estimated(fftw_plan (*make)(int, double *, double *), int n, double *a, double *b) {
    char *wisdom = fftw_export_wisdom_to_string();
    if (wisdom == nullptr) std::abort();
    fftw_forget_wisdom();
    fftw_plan plan = make(n, a, b);
    if (fftw_import_wisdom_from_string(wisdom) == 0) std::abort();
    free(wisdom);
    return plan;
}

// The same work done directly: copy the inputs to the outputs, then one
// in-place FFTW split transform planned once on those arrays.
void BM_direct_fftw(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> xr = signal(n, 0.3), xi = signal(n, 1.1);
    std::vector<double> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
    fftw_plan plan = estimated(
        [](int length, double *r, double *i) {
            fftw_iodim dim{length, 1, 1};
            return fftw_plan_guru_split_dft(1, &dim, 0, nullptr, r, i, r, i, FFTW_ESTIMATE);
        },
        n, re.data(), im.data());
    for (auto _ : state) {
        re = xr;
        im = xi;
        fftw_execute(plan);
        benchmark::DoNotOptimize(re.data());
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    state.SetItemsProcessed(state.iterations());
}

// The same with FFTW's interleaved transform: the inputs gathered into an
// fftw_malloc buffer, transformed in place, scattered to the outputs.
void BM_direct_fftw_interleaved(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> xr = signal(n, 0.3), xi = signal(n, 1.1);
    std::vector<double> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
    auto *buffer =
        static_cast<fftw_complex *>(fftw_malloc(static_cast<size_t>(n) * sizeof(fftw_complex)));
    fftw_plan plan = estimated(
        [](int length, double *a, double *) {
            auto *c = reinterpret_cast<fftw_complex *>(a);
            return fftw_plan_dft_1d(length, c, c, FFTW_FORWARD, FFTW_ESTIMATE);
        },
        n, reinterpret_cast<double *>(buffer), nullptr);
    for (auto _ : state) {
        for (int k = 0; k < n; ++k) {
            buffer[k][0] = xr[static_cast<size_t>(k)];
            buffer[k][1] = xi[static_cast<size_t>(k)];
        }
        fftw_execute(plan);
        for (int k = 0; k < n; ++k) {
            re[static_cast<size_t>(k)] = buffer[k][0];
            im[static_cast<size_t>(k)] = buffer[k][1];
        }
        benchmark::DoNotOptimize(re.data());
        benchmark::DoNotOptimize(im.data());
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(buffer);
    state.SetItemsProcessed(state.iterations());
}

// The codelets of a plan, in the planner's order: a measured plan is chosen by
// timing, so it may differ from one run of the benchmark to the next, and
// the time with it.
std::string codelets_of(const fftw_plan plan) {
    char *text = fftw_sprint_plan(plan);
    std::string all = text, names;
    free(text);
    for (size_t open = all.find('"'); open != std::string::npos; open = all.find('"', open)) {
        const size_t close = all.find('"', open + 1);
        if (close == std::string::npos) break;
        names += (names.empty() ? "" : "+") + all.substr(open + 1, close - open - 1);
        open = close + 1;
    }
    return names;
}

// A bare FFTW plan as a user who cares makes it: planned once with
// FFTW_MEASURE on its own interleaved buffer of n values, executed in
// place, no copies; the buffer then holds re + i*im.
struct BareMeasuredPlan {
    fftw_complex *buffer;
    fftw_plan plan;
    BareMeasuredPlan(int n, const std::vector<double> &re, const std::vector<double> &im)
        : buffer(static_cast<fftw_complex *>(
              fftw_malloc(static_cast<size_t>(n) * sizeof(fftw_complex)))),
          plan(fftw_plan_dft_1d(n, buffer, buffer, FFTW_FORWARD, FFTW_MEASURE)) {
        for (int k = 0; k < n; ++k) {
            buffer[k][0] = re[static_cast<size_t>(k)];
            buffer[k][1] = im[static_cast<size_t>(k)];
        }
    }
    ~BareMeasuredPlan() {
        fftw_destroy_plan(plan);
        fftw_free(buffer);
    }
    BareMeasuredPlan(const BareMeasuredPlan &) = delete;
    BareMeasuredPlan &operator=(const BareMeasuredPlan &) = delete;
};

void BM_bare_fftw_measured(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    const BareMeasuredPlan bare(n, signal(n, 0.3), signal(n, 1.1));
    for (auto _ : state) {
        fftw_execute(bare.plan);
        benchmark::DoNotOptimize(bare.buffer);
        benchmark::ClobberMemory();
    }
    state.SetLabel(codelets_of(bare.plan));
    state.SetItemsProcessed(state.iterations());
}

// The same with FFTW's split-array transform on two arrays of its own.
void BM_bare_fftw_measured_split(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> xr = signal(n, 0.3), xi = signal(n, 1.1);
    auto *re = static_cast<double *>(fftw_malloc(static_cast<size_t>(n) * sizeof(double)));
    auto *im = static_cast<double *>(fftw_malloc(static_cast<size_t>(n) * sizeof(double)));
    fftw_iodim dim{n, 1, 1};
    fftw_plan plan = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, re, im, re, im, FFTW_MEASURE);
    std::copy(xr.begin(), xr.end(), re);
    std::copy(xi.begin(), xi.end(), im);
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(re);
        benchmark::ClobberMemory();
    }
    state.SetLabel(codelets_of(plan));
    fftw_destroy_plan(plan);
    fftw_free(re);
    fftw_free(im);
    state.SetItemsProcessed(state.iterations());
}

// `ours` and the bare measured plan in turns of a few transforms each,
// inside one benchmark: both meet the same moments of the machine, so the
// ratio of their times holds even where the machine is busy and separate
// benchmarks drift apart.  Counters: ns per transform of each, and their
// ratio; the label names the bare plan's codelets.
template <class Ours>
void beside_bare_plan(benchmark::State &state, const BareMeasuredPlan &bare, Ours ours) {
    using Clock = std::chrono::steady_clock;
    constexpr int kTurn = 8;  // transforms a turn: the clock's cost stays far below 1 %
    Clock::duration in_ours{}, in_plan{};
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int t = 0; t < kTurn; ++t) {
            ours(t);
            benchmark::ClobberMemory();
        }
        const auto middle = Clock::now();
        for (int t = 0; t < kTurn; ++t) {
            fftw_execute(bare.plan);
            benchmark::ClobberMemory();
        }
        in_ours += middle - start;
        in_plan += Clock::now() - middle;
    }
    const double transforms = static_cast<double>(state.iterations()) * kTurn;
    const double ours_ns = std::chrono::duration<double, std::nano>(in_ours).count() / transforms;
    const double plan_ns = std::chrono::duration<double, std::nano>(in_plan).count() / transforms;
    state.counters["ours_ns"] = ours_ns;
    state.counters["bare_plan_ns"] = plan_ns;
    state.counters["ratio"] = ours_ns / plan_ns;
    state.SetLabel(codelets_of(bare.plan));
}

// The block: its two dcopy of the inputs to the outputs, and fft842_ on
// them.
void BM_fftcmplx_beside_bare_plan(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    Record r;
    wire_fftcmplx(r, n, 0, 0);
    const scicos_record_fn fftcmplx = block("fftcmplx");
    fftcmplx(&r.blk, 1);
    const BareMeasuredPlan bare(n, r.in[0], r.in[1]);
    beside_bare_plan(state, bare, [&](int) { fftcmplx(&r.blk, 1); });
}

// The host's routine alone, on two arrays it transforms in place, direct
// and inverse in turn so that the values keep their size: what the host
// adds to FFTW's transform, without the block's copies.
void BM_fft842_beside_bare_plan(benchmark::State &state) {
    int n = static_cast<int>(state.range(0));
    std::vector<double> re = signal(n, 0.3), im = signal(n, 1.1);
    const BareMeasuredPlan bare(n, re, im);
    int ierr = 0;
    for (int inv : {0, 1}) fft842_(&inv, &n, re.data(), im.data(), &ierr);
    beside_bare_plan(state, bare, [&](int t) {
        int inv = t % 2;
        fft842_(&inv, &n, re.data(), im.data(), &ierr);
    });
}

// The plan the host made before it shipped wisdom, and still makes for the
// shapes its wisdom lacks, bare: FFTW's estimate, out of place between two
// interleaved buffers, no copies; the estimate's own plan, its wisdom
// forgotten first (the label names its codelets).
void BM_bare_fftw_estimated_out_of_place(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> xr = signal(n, 0.3), xi = signal(n, 1.1);
    auto *in =
        static_cast<fftw_complex *>(fftw_malloc(static_cast<size_t>(n) * sizeof(fftw_complex)));
    auto *out =
        static_cast<fftw_complex *>(fftw_malloc(static_cast<size_t>(n) * sizeof(fftw_complex)));
    fftw_plan plan = estimated(
        [](int length, double *a, double *b) {
            return fftw_plan_dft_1d(length, reinterpret_cast<fftw_complex *>(a),
                                    reinterpret_cast<fftw_complex *>(b), FFTW_FORWARD,
                                    FFTW_ESTIMATE);
        },
        n, reinterpret_cast<double *>(in), reinterpret_cast<double *>(out));
    for (int k = 0; k < n; ++k) {
        in[k][0] = xr[static_cast<size_t>(k)];
        in[k][1] = xi[static_cast<size_t>(k)];
    }
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetLabel(codelets_of(plan));
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_fftcmplx_radix842)->Arg(64)->Arg(256)->Arg(1024)->Arg(8192);
BENCHMARK(BM_fftcmplx_mixed_radix)->Arg(256)->Arg(1000)->Arg(1024)->Arg(8192);
BENCHMARK(BM_fftcmplx_radix842_measured_plans)->Arg(256)->Arg(1024)->Arg(8192);
BENCHMARK(BM_fftcmplx_radix842_inverse)->Arg(256)->Arg(1024)->Arg(8192);
BENCHMARK(BM_direct_fftw)->Arg(256)->Arg(1000)->Arg(1024)->Arg(8192);
BENCHMARK(BM_direct_fftw_interleaved)->Arg(256)->Arg(1000)->Arg(1024)->Arg(8192);
BENCHMARK(BM_bare_fftw_measured)->Arg(256)->Arg(1000)->Arg(1024)->Arg(8192);
BENCHMARK(BM_bare_fftw_measured_split)->Arg(256)->Arg(1000)->Arg(1024)->Arg(8192);
BENCHMARK(BM_bare_fftw_estimated_out_of_place)->Arg(256)->Arg(1000)->Arg(1024)->Arg(8192);
BENCHMARK(BM_fftcmplx_beside_bare_plan)->RangeMultiplier(2)->Range(64, 32768);
BENCHMARK(BM_fft842_beside_bare_plan)->RangeMultiplier(2)->Range(64, 32768);

// A bank of `channels` filters of `taps` coefficients, `samples` each per
// call.
void BM_nfilter(benchmark::State &state) {
    const int channels = static_cast<int>(state.range(0));
    const int taps = static_cast<int>(state.range(1));
    const int samples = static_cast<int>(state.range(2));
    Record r;
    r.in = {signal(channels * samples, 0.2)};
    r.out = {std::vector<double>(static_cast<size_t>(channels * samples))};
    r.ipar.push_back(channels);
    for (int c = 0; c < channels; ++c) r.ipar.push_back(taps);
    for (int c = 0; c < channels; ++c) r.ipar.push_back(samples);
    r.rpar = signal(channels * taps, 0.05);
    r.z.assign(static_cast<size_t>(channels * taps), 0.0);
    r.wire();
    const scicos_record_fn nfilter = block("nfilter");
    for (auto _ : state) {
        nfilter(&r.blk, 1);
        benchmark::DoNotOptimize(r.out[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * channels * samples);
}

BENCHMARK(BM_nfilter)->Args({1, 64, 1024})->Args({4, 32, 256})->Args({2, 128, 4096});

}  // namespace
