// Symbols per second of the PSK and QAM vector kernels on vectors of 1024,
// called through the library loaded by name, beside the loop a user would
// write instead (std::polar / std::arg for PSK, plain shifts for QAM).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

using MapFn = void (*)(int *, int *, double *, double *, double *);

constexpr int kLength = 1024;
constexpr double kPi = std::numbers::pi;

MapFn kernel(const char *name) {
    static void *lib = dlopen("libvexil_c.so", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) std::abort();
    void *p = dlsym(lib, name);
    if (p == nullptr) std::abort();
    return reinterpret_cast<MapFn>(p);
}

// Symbols u of an alphabet of `alphabet`, the order parameter of every entry,
// and (I, Q) already mapped by `mapper` for the demapping benchmarks.
struct Vectors {
    std::vector<double> u, I, Q, y;
    std::vector<int> order;
    Vectors(int alphabet, int order_param, const char *mapper)
        : u(kLength), I(kLength), Q(kLength), y(kLength), order(kLength, order_param) {
        for (int k = 0; k < kLength; ++k) u[k] = static_cast<double>((k * 7919) % alphabet);
        int n = kLength;
        kernel(mapper)(&n, order.data(), u.data(), I.data(), Q.data());
    }
};

// Runs body(v) per iteration and counts kLength symbols each time.
template <class Body>
void symbols_per_second(benchmark::State &state, Vectors &v, Body body) {
    for (auto _ : state) {
        body(v);
        benchmark::DoNotOptimize(v.I.data());
        benchmark::DoNotOptimize(v.Q.data());
        benchmark::DoNotOptimize(v.y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

void mapping_kernel(benchmark::State &state, const char *name, int alphabet, int order,
                    const char *mapper) {
    Vectors v(alphabet, order, mapper);
    const MapFn f = kernel(name);
    const bool demaps = name[0] == 'd';
    symbols_per_second(state, v, [&](Vectors &w) {
        int n = kLength;
        if (demaps) f(&n, w.order.data(), w.I.data(), w.Q.data(), w.y.data());
        else f(&n, w.order.data(), w.u.data(), w.I.data(), w.Q.data());
    });
}

// 8-PSK and 16-QAM through the library.
void BM_modpskv_c(benchmark::State &s) { mapping_kernel(s, "modpskv_c", 8, 8, "modpskv_c"); }
void BM_demodpskv_c(benchmark::State &s) { mapping_kernel(s, "demodpskv_c", 8, 8, "modpskv_c"); }
void BM_modqamv_c(benchmark::State &s) { mapping_kernel(s, "modqamv_c", 16, 4, "modqamv_c"); }
void BM_demodqamv_c(benchmark::State &s) { mapping_kernel(s, "demodqamv_c", 16, 4, "modqamv_c"); }

// What a user would write in their place.
void BM_psk_std_polar(benchmark::State &state) {
    Vectors v(8, 8, "modpskv_c");
    symbols_per_second(state, v, [](Vectors &w) {
        for (int k = 0; k < kLength; ++k) {
            const auto p = std::polar(1.0, -(2.0 * w.u[k] + 1.0) * kPi / w.order[k]);
            w.I[k] = p.real();
            w.Q[k] = p.imag();
        }
    });
}

void BM_psk_std_arg(benchmark::State &state) {
    Vectors v(8, 8, "modpskv_c");
    symbols_per_second(state, v, [](Vectors &w) {
        for (int k = 0; k < kLength; ++k) {
            double theta = std::arg(std::complex<double>(w.I[k], -w.Q[k]));
            if (theta < 0.0) theta += 2.0 * kPi;
            w.y[k] = std::floor(theta * w.order[k] / (2.0 * kPi));
        }
    });
}

void BM_qam_plain_shifts(benchmark::State &state) {
    Vectors v(16, 4, "modqamv_c");
    symbols_per_second(state, v, [](Vectors &w) {
        for (int k = 0; k < kLength; ++k) {
            const int b = w.order[k], h = b / 2, m = (1 << h) - 1;
            const int s = static_cast<int>(w.u[k]);
            w.I[k] = 2 * (s & m) - m;
            w.Q[k] = 2 * ((s >> h) & ((1 << (b - h)) - 1)) - m;
        }
    });
}

void BM_qam_plain_divisions(benchmark::State &state) {
    Vectors v(16, 4, "modqamv_c");
    symbols_per_second(state, v, [](Vectors &w) {
        for (int k = 0; k < kLength; ++k) {
            const int h = w.order[k] / 2, m = (1 << h) - 1;
            const int q = static_cast<int>(w.Q[k]), p = static_cast<int>(w.I[k]);
            w.y[k] = ((q + m) / 2) * (1 << h) + (p + m) / 2;
        }
    });
}

}  // namespace

BENCHMARK(BM_modpskv_c);
BENCHMARK(BM_psk_std_polar);
BENCHMARK(BM_demodpskv_c);
BENCHMARK(BM_psk_std_arg);
BENCHMARK(BM_modqamv_c);
BENCHMARK(BM_qam_plain_shifts);
BENCHMARK(BM_demodqamv_c);
BENCHMARK(BM_qam_plain_divisions);

BENCHMARK_MAIN();
