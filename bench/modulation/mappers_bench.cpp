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

struct Vectors {
    std::vector<double> u, I, Q, y;
    std::vector<int> order;
    Vectors(int M, int bits) : u(kLength), I(kLength), Q(kLength), y(kLength), order(kLength) {
        for (int k = 0; k < kLength; ++k) {
            u[k] = static_cast<double>((k * 7919) % M);
            order[k] = bits > 0 ? bits : M;
        }
    }
};

void finish(benchmark::State &, Vectors &v) {
    benchmark::DoNotOptimize(v.I.data());
    benchmark::DoNotOptimize(v.Q.data());
    benchmark::DoNotOptimize(v.y.data());
    benchmark::ClobberMemory();
}

// ---- PSK ----

void BM_modpskv_c(benchmark::State &state) {
    Vectors v(8, 0);
    MapFn f = kernel("modpskv_c");
    int n = kLength;
    for (auto _ : state) {
        f(&n, v.order.data(), v.u.data(), v.I.data(), v.Q.data());
        finish(state, v);
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

void BM_psk_std_polar(benchmark::State &state) {
    Vectors v(8, 0);
    for (auto _ : state) {
        for (int k = 0; k < kLength; ++k) {
            const std::complex<double> p =
                std::polar(1.0, -(2.0 * v.u[k] + 1.0) * kPi / v.order[k]);
            v.I[k] = p.real();
            v.Q[k] = p.imag();
        }
        finish(state, v);
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

void BM_demodpskv_c(benchmark::State &state) {
    Vectors v(8, 0);
    int n = kLength;
    kernel("modpskv_c")(&n, v.order.data(), v.u.data(), v.I.data(), v.Q.data());
    MapFn f = kernel("demodpskv_c");
    for (auto _ : state) {
        f(&n, v.order.data(), v.I.data(), v.Q.data(), v.y.data());
        finish(state, v);
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

void BM_psk_std_arg(benchmark::State &state) {
    Vectors v(8, 0);
    int n = kLength;
    kernel("modpskv_c")(&n, v.order.data(), v.u.data(), v.I.data(), v.Q.data());
    for (auto _ : state) {
        for (int k = 0; k < kLength; ++k) {
            double theta = std::arg(std::complex<double>(v.I[k], -v.Q[k]));
            if (theta < 0.0) theta += 2.0 * kPi;
            v.y[k] = std::floor(theta * v.order[k] / (2.0 * kPi));
        }
        finish(state, v);
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

// ---- QAM (16-QAM) ----

void BM_modqamv_c(benchmark::State &state) {
    Vectors v(16, 4);
    MapFn f = kernel("modqamv_c");
    int n = kLength;
    for (auto _ : state) {
        f(&n, v.order.data(), v.u.data(), v.I.data(), v.Q.data());
        finish(state, v);
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

void BM_qam_plain_shifts(benchmark::State &state) {
    Vectors v(16, 4);
    for (auto _ : state) {
        for (int k = 0; k < kLength; ++k) {
            const int b = v.order[k], h = b / 2, m = (1 << h) - 1;
            const int s = static_cast<int>(v.u[k]);
            v.I[k] = 2 * (s & m) - m;
            v.Q[k] = 2 * ((s >> h) & ((1 << (b - h)) - 1)) - m;
        }
        finish(state, v);
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

void BM_demodqamv_c(benchmark::State &state) {
    Vectors v(16, 4);
    int n = kLength;
    kernel("modqamv_c")(&n, v.order.data(), v.u.data(), v.I.data(), v.Q.data());
    MapFn f = kernel("demodqamv_c");
    for (auto _ : state) {
        f(&n, v.order.data(), v.I.data(), v.Q.data(), v.y.data());
        finish(state, v);
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

void BM_qam_plain_divisions(benchmark::State &state) {
    Vectors v(16, 4);
    int n = kLength;
    kernel("modqamv_c")(&n, v.order.data(), v.u.data(), v.I.data(), v.Q.data());
    for (auto _ : state) {
        for (int k = 0; k < kLength; ++k) {
            const int h = v.order[k] / 2, m = (1 << h) - 1;
            const int q = static_cast<int>(v.Q[k]), p = static_cast<int>(v.I[k]);
            v.y[k] = ((q + m) / 2) * (1 << h) + (p + m) / 2;
        }
        finish(state, v);
    }
    state.SetItemsProcessed(state.iterations() * kLength);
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
