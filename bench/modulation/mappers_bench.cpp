// Symbols per second of the PSK and QAM vector kernels on vectors of 1024,
// called through the library loaded by name, beside what a user would pick
// instead: the loop one writes first (std::polar / std::arg, plain shifts),
// liquid-dsp's modem objects (float) and IT++'s PSK and QAM modulators
// (double), each on the same symbols and the same noiseless points.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef VEXIL_PEER_LIQUID
#include <liquid/liquid.h>
#endif
#ifdef VEXIL_PEER_ITPP
#include <itpp/itcomm.h>
#endif

#include "vexil_common/integers.h"

namespace {

using MapFn = void (*)(int *, int *, double *, double *, double *);

constexpr int kLength = 1024;
using vexil::kPi;
constexpr double kMinTime = 0.5;  // seconds per figure: repeated runs agree

// The library is opened on the first call and never closed, so the pointers handed out stay valid
// for the whole program. A missing library or entry aborts at once, before a null pointer could be
// timed or called.
MapFn kernel(const char *name) {
    static void *lib = dlopen("libvexil_c.so", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) std::abort();
    void *p = dlsym(lib, name);
    if (p == nullptr) std::abort();
    // One signature serves both directions: the three double arrays are (u, I, Q) for a mapper and
    // (I, Q, y) for a demapper. The cast accepts any symbol, so a name passed here must belong to
    // an entry with exactly these five pointers.
    return reinterpret_cast<MapFn>(p);
}

// Symbols u of an alphabet of `alphabet`, the order parameter of every entry,
// and (I, Q) already mapped by `mapper` for the demapping benchmarks.
struct Vectors {
    std::vector<double> u, I, Q, y;
    std::vector<int> order;
    // The order parameter is separate from the alphabet because the families count differently:
    // PSK takes the number of points (8 for 8-PSK), QAM takes the bits per symbol (4 for 16-QAM, 6
    // for 64-QAM). Mapping here, before the timed loop, keeps its cost out of the figures.
    Vectors(int alphabet, int order_param, const char *mapper)
        : u(kLength), I(kLength), Q(kLength), y(kLength), order(kLength, order_param) {
        // 7919 is odd, so its multiples visit every residue of a power-of-two alphabet before
        // repeating: for 8 points the sequence is 0, 7, 6, 5, 4, 3, 2, 1. The largest product,
        // 1023 * 7919 = 8101137, fits in an int.
        for (int k = 0; k < kLength; ++k) u[k] = static_cast<double>((k * 7919) % alphabet);
        int n = kLength;
        kernel(mapper)(&n, order.data(), u.data(), I.data(), Q.data());
    }
};

// Runs body(v) per iteration and counts kLength symbols each time.
template <class Body>
void symbols_per_second(benchmark::State &state, Vectors &v, Body body) {
    // Time runs only inside this loop, so the vectors and the kernel lookup must be ready before
    // it starts.
    for (auto _ : state) {
        body(v);
        // Letting the buffers escape and then clobbering memory forces the stores to happen in
        // each pass. Without this the compiler could drop or hoist the hand-written loops, whose
        // results nobody reads.
        benchmark::DoNotOptimize(v.I.data());
        benchmark::DoNotOptimize(v.Q.data());
        benchmark::DoNotOptimize(v.y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

// Our kernel `name` with the order `order` on symbols of `alphabet`.
void mapping_kernel(benchmark::State &state, const char *name, int alphabet, int order,
                    const char *mapper) {
    Vectors v(alphabet, order, mapper);
    const MapFn f = kernel(name);
    // The first letter picks the argument layout, "demodpskv_c" against "modpskv_c", so an entry
    // benchmarked here has to follow that naming. The test inside the lambda costs one branch per
    // 1024 symbols.
    const bool demaps = name[0] == 'd';
    symbols_per_second(state, v, [&](Vectors &w) {
        // The entry takes its count by address as a plain int, which the constant kLength cannot
        // supply; each call gets a fresh copy.
        int n = kLength;
        if (demaps) f(&n, w.order.data(), w.I.data(), w.Q.data(), w.y.data());
        else f(&n, w.order.data(), w.u.data(), w.I.data(), w.Q.data());
    });
}

void BM_modpskv_c_qpsk(benchmark::State &s) { mapping_kernel(s, "modpskv_c", 4, 4, "modpskv_c"); }
void BM_modpskv_c_8psk(benchmark::State &s) { mapping_kernel(s, "modpskv_c", 8, 8, "modpskv_c"); }
void BM_modqamv_c_16qam(benchmark::State &s) { mapping_kernel(s, "modqamv_c", 16, 4, "modqamv_c"); }
// Past the one-register paths: 16 points in two registers, 64-QAM in words.
void BM_modpskv_c_16psk(benchmark::State &s) { mapping_kernel(s, "modpskv_c", 16, 16, "modpskv_c"); }
void BM_modqamv_c_64qam(benchmark::State &s) { mapping_kernel(s, "modqamv_c", 64, 6, "modqamv_c"); }
void BM_demodpskv_c_qpsk(benchmark::State &s) {
    mapping_kernel(s, "demodpskv_c", 4, 4, "modpskv_c");
}
void BM_demodpskv_c_8psk(benchmark::State &s) {
    mapping_kernel(s, "demodpskv_c", 8, 8, "modpskv_c");
}
void BM_demodqamv_c_16qam(benchmark::State &s) {
    mapping_kernel(s, "demodqamv_c", 16, 4, "modqamv_c");
}

// Each CPU level of our kernels on this machine, beside the dispatched one:
// the variants the kernels' tables list, from the module that hands them
// out (built with the tests, libvexil_symbol_kernel_variants.so; no
// figures without it), registered as BM_<kernel>_<case>_at_<level>.
struct KernelVariantEntry {
    const char *name;
    bool (*runs_here)();
    MapFn run;
};
using VariantTables = const KernelVariantEntry *(*)(const char *kernel, int *count);

void variant_kernel(benchmark::State &state, MapFn f, bool demaps, int alphabet, int order,
                    const char *mapper) {
    Vectors v(alphabet, order, mapper);
    symbols_per_second(state, v, [&](Vectors &w) {
        int n = kLength;
        if (demaps) f(&n, w.order.data(), w.I.data(), w.Q.data(), w.y.data());
        else f(&n, w.order.data(), w.u.data(), w.I.data(), w.Q.data());
    });
}

const bool kLevelsRegistered = [] {
    void *module = dlopen("libvexil_symbol_kernel_variants.so", RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return false;
    const auto tables = reinterpret_cast<VariantTables>(dlsym(module, "vexil_kernel_variants"));
    if (tables == nullptr) return false;
    struct Case {
        const char *kernel, *label;
        int alphabet, order;
        const char *mapper;
    };
    const Case cases[] = {{"modpskv_c", "qpsk", 4, 4, "modpskv_c"},
                          {"modpskv_c", "8psk", 8, 8, "modpskv_c"},
                          {"modpskv_c", "16psk", 16, 16, "modpskv_c"},
                          {"modqamv_c", "16qam", 16, 4, "modqamv_c"},
                          {"modqamv_c", "64qam", 64, 6, "modqamv_c"},
                          {"demodpskv_c", "qpsk", 4, 4, "modpskv_c"},
                          {"demodpskv_c", "8psk", 8, 8, "modpskv_c"},
                          {"demodqamv_c", "16qam", 16, 4, "modqamv_c"}};
    for (const Case &c : cases) {
        int count = 0;
        const KernelVariantEntry *table = tables(c.kernel, &count);
        for (int i = 0; i < count; ++i) {
            if (!table[i].runs_here()) continue;
            const std::string name =
                std::string("BM_") + c.kernel + "_" + c.label + "_at_" + table[i].name;
            const MapFn f = table[i].run;
            const bool demaps = c.kernel[0] == 'd';
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &st) {
                variant_kernel(st, f, demaps, c.alphabet, c.order, c.mapper);
            })->MinTime(kMinTime);
        }
    }
    return true;
}();

// The bandwidth floor of each kernel's traffic at each level: a plain copy
// and conversion that reads and writes what the kernel reads and writes,
// 1024 entries in the first-level cache (a mapper reads a symbol and an
// order and writes I and Q; a decision reads I, Q and an order and writes
// one value), the loop vectorised by the compiler for the level (and not
// made a call of memcpy, whose string instructions are slower here on
// blocks of this size).  A kernel
// at 1.0x its level's floor moves its data as fast as a copy does.
#define VEXIL_FLOOR_LOOPS(suffix, target)                                                    \
    target [[gnu::noinline, gnu::optimize("O3", "no-tree-loop-distribute-patterns")]] void map_floor_##suffix(                  \
        int n, const int *__restrict order, const double *__restrict u, double *__restrict I, \
        double *__restrict Q) {                                                              \
        for (int k = 0; k < n; ++k) {                                                        \
            I[k] = u[k];                                                                     \
            Q[k] = static_cast<double>(order[k]);                                            \
        }                                                                                    \
    }                                                                                        \
    target [[gnu::noinline, gnu::optimize("O3")]] void decide_floor_##suffix(               \
        int n, const int *__restrict order, const double *__restrict I,                      \
        const double *__restrict Q, double *__restrict y) {                                  \
        for (int k = 0; k < n; ++k) y[k] = (I[k] + Q[k]) + static_cast<double>(order[k]);    \
    }
VEXIL_FLOOR_LOOPS(generic, )
VEXIL_FLOOR_LOOPS(avx2, __attribute__((target("avx2"))))
VEXIL_FLOOR_LOOPS(avx512, __attribute__((target("arch=x86-64-v4"))))
#undef VEXIL_FLOOR_LOOPS

const bool kFloorsRegistered = [] {
    __builtin_cpu_init();
    struct Level {
        const char *name;
        bool runs;
        decltype(&map_floor_generic) map;
        decltype(&decide_floor_generic) decide;
    };
    const Level levels[] = {
        {"generic", true, map_floor_generic, decide_floor_generic},
        {"avx2", __builtin_cpu_supports("avx2") != 0, map_floor_avx2, decide_floor_avx2},
        {"avx512", __builtin_cpu_supports("x86-64-v4") != 0, map_floor_avx512,
         decide_floor_avx512}};
    for (const Level &l : levels) {
        if (!l.runs) continue;
        const auto map = l.map;
        const auto decide = l.decide;
        benchmark::RegisterBenchmark((std::string("BM_floor_mapping_at_") + l.name).c_str(),
                                     [=](benchmark::State &st) {
                                         Vectors v(4, 4, "modpskv_c");
                                         symbols_per_second(st, v, [&](Vectors &w) {
                                             map(kLength, w.order.data(), w.u.data(),
                                                 w.I.data(), w.Q.data());
                                         });
                                     })
            ->MinTime(kMinTime);
        benchmark::RegisterBenchmark((std::string("BM_floor_decision_at_") + l.name).c_str(),
                                     [=](benchmark::State &st) {
                                         Vectors v(4, 4, "modpskv_c");
                                         symbols_per_second(st, v, [&](Vectors &w) {
                                             decide(kLength, w.order.data(), w.I.data(),
                                                    w.Q.data(), w.y.data());
                                         });
                                     })
            ->MinTime(kMinTime);
    }
    return true;
}();

// teb2's count and genint's one-pass draws at each level, from the same
// module (vexil_bit_count_variants, vexil_symbol_draw_variants), beside the
// loops a user writes: each pair truncated, XOR-ed, masked and counted; the
// generator stepped and masked entry by entry.  The count compares QPSK
// symbols of 2 bits, one decision in seven wrong.
struct CountVariantEntry {
    const char *name;
    bool (*runs_here)();
    long (*run)(const double *, const double *, int, uint32_t);
};
struct DrawField {
    uint32_t h, mask, shift, offset;
};
struct DrawVariantEntry {
    const char *name;
    bool (*runs_here)();
    uint32_t (*run)(uint32_t, const DrawField &, double *, int);
};
using CountTable = const CountVariantEntry *(*)(int *count);
using DrawTable = const DrawVariantEntry *(*)(int *count);

struct SymbolPairs {
    std::vector<double> sent, decided;
    SymbolPairs() : sent(kLength), decided(kLength) {
        for (int k = 0; k < kLength; ++k) {
            sent[k] = static_cast<double>((k * 7919) % 4);
            decided[k] = k % 7 == 3 ? static_cast<double>((k * 7919 + 1) % 4) : sent[k];
        }
    }
};

template <class Count>
void pairs_per_second(benchmark::State &state, Count count) {
    SymbolPairs p;
    for (auto _ : state) benchmark::DoNotOptimize(count(p.sent.data(), p.decided.data(), kLength, 3u));
    state.SetItemsProcessed(state.iterations() * kLength);
}

void draws_per_second(benchmark::State &state, uint32_t (*draw)(uint32_t, const DrawField &, double *, int)) {
    std::vector<double> y(kLength);
    uint32_t s = 1u;
    const DrawField unsigned_two_bits{0u, 3u, 0u, 0u};
    for (auto _ : state) {
        s = draw(s, unsigned_two_bits, y.data(), kLength);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

const bool kCountsRegistered = [] {
    void *module = dlopen("libvexil_symbol_kernel_variants.so", RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return false;
    const auto counts = reinterpret_cast<CountTable>(dlsym(module, "vexil_bit_count_variants"));
    const auto draws = reinterpret_cast<DrawTable>(dlsym(module, "vexil_symbol_draw_variants"));
    int n = 0;
    const CountVariantEntry *count_table = counts ? counts(&n) : nullptr;
    for (int i = 0; i < n; ++i)
        if (count_table[i].runs_here()) {
            const auto run = count_table[i].run;
            benchmark::RegisterBenchmark((std::string("BM_teb2_count_qpsk_at_") + count_table[i].name).c_str(),
                                         [=](benchmark::State &st) { pairs_per_second(st, run); })
                ->MinTime(kMinTime);
        }
    n = 0;
    const DrawVariantEntry *draw_table = draws ? draws(&n) : nullptr;
    for (int i = 0; i < n; ++i)
        if (draw_table[i].runs_here()) {
            const auto run = draw_table[i].run;
            benchmark::RegisterBenchmark((std::string("BM_genint_draws_2bits_at_") + draw_table[i].name).c_str(),
                                         [=](benchmark::State &st) { draws_per_second(st, run); })
                ->MinTime(kMinTime);
        }
    return true;
}();

void BM_teb2_count_plain_loop(benchmark::State &state) {
    pairs_per_second(state, [](const double *sent, const double *decided, int n, uint32_t compared) {
        long differing = 0;
        for (int k = 0; k < n; ++k)
            differing += __builtin_popcount((static_cast<uint32_t>(static_cast<int>(sent[k])) ^
                                             static_cast<uint32_t>(static_cast<int>(decided[k]))) &
                                            compared);
        return differing;
    });
}

void BM_genint_draws_plain_loop(benchmark::State &state) {
    draws_per_second(state, [](uint32_t s, const DrawField &f, double *y, int n) {
        for (int k = 0; k < n; ++k) {
            s = s * 214013u + 2531011u;
            y[k] = static_cast<double>(static_cast<int32_t>(((s >> 16) & 0x7FFFu) & f.mask));
        }
        return s;
    });
}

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
            // Negating Q undoes the clockwise turn, and arg answers in (-pi, pi], so the lower
            // half needs 2 pi added. For u = 5 of 8 the angle returns as -5 pi/8, becomes 11 pi/8,
            // scales to 5.5 and floors to 5. The half keeps exact points far from a decision
            // boundary.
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
            // For 16-QAM b = 4, so h = 2 bits go to each axis and m = 3 is both the bit mask and
            // the largest level.
            const int b = w.order[k], h = b / 2, m = (1 << h) - 1;
            const int s = static_cast<int>(w.u[k]);
            // Maps 0, 1, 2, 3 to the levels -3, -1, 1, 3. Symbol 6 (binary 0110) has low bits 2
            // and high bits 1, giving I = 1 and Q = -1.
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
            // Inverse of the shifts above: I = 1, Q = -1 with m = 3 gives 1 * 4 + 2 = 6. The casts
            // to int truncate, so this relies on exact odd-integer levels, as noiseless points
            // have.
            w.y[k] = ((q + m) / 2) * (1 << h) + (p + m) / 2;
        }
    });
}

// ---- liquid-dsp: one modem object, one symbol per call (its interface) ----
#ifdef VEXIL_PEER_LIQUID
struct LiquidModem {
    // Owned by this struct: created in the constructor and destroyed once in the destructor, so an
    // instance is kept as a local and used in place, not copied.
    modemcf q;
    std::vector<unsigned> sym;
    std::vector<liquid_float_complex> x;
    LiquidModem(modulation_scheme scheme, unsigned alphabet)
        : q(modemcf_create(scheme)), sym(kLength), x(kLength) {
        for (int k = 0; k < kLength; ++k) sym[k] = static_cast<unsigned>((k * 7919) % alphabet);
        // Fills x before any timing, so that liquid_decide starts from valid points. The alphabet
        // must match the scheme, since it bounds the symbols passed in.
        for (int k = 0; k < kLength; ++k) modemcf_modulate(q, sym[k], &x[k]);
    }
    ~LiquidModem() { modemcf_destroy(q); }
};

void liquid_map(benchmark::State &state, modulation_scheme scheme, unsigned alphabet) {
    LiquidModem m(scheme, alphabet);
    for (auto _ : state) {
        for (int k = 0; k < kLength; ++k) modemcf_modulate(m.q, m.sym[k], &m.x[k]);
        benchmark::DoNotOptimize(m.x.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

void liquid_decide(benchmark::State &state, modulation_scheme scheme, unsigned alphabet) {
    LiquidModem m(scheme, alphabet);
    for (auto _ : state) {
        // Decisions overwrite sym but leave x alone, so every pass decides the same points.
        for (int k = 0; k < kLength; ++k) modemcf_demodulate(m.q, m.x[k], &m.sym[k]);
        benchmark::DoNotOptimize(m.sym.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

void BM_liquid_map_qpsk(benchmark::State &s) { liquid_map(s, LIQUID_MODEM_QPSK, 4); }
void BM_liquid_map_8psk(benchmark::State &s) { liquid_map(s, LIQUID_MODEM_PSK8, 8); }
void BM_liquid_map_16qam(benchmark::State &s) { liquid_map(s, LIQUID_MODEM_QAM16, 16); }
void BM_liquid_decide_qpsk(benchmark::State &s) { liquid_decide(s, LIQUID_MODEM_QPSK, 4); }
void BM_liquid_decide_8psk(benchmark::State &s) { liquid_decide(s, LIQUID_MODEM_PSK8, 8); }
void BM_liquid_decide_16qam(benchmark::State &s) { liquid_decide(s, LIQUID_MODEM_QAM16, 16); }
#endif

// ---- IT++: vector modulators on symbol numbers (table lookups) ----
#ifdef VEXIL_PEER_ITPP
template <class Modulator>
struct ItppVectors {
    Modulator mod;
    // x and decided start empty and get their length from the modulate and demodulate calls; x is
    // already filled when the constructor ends.
    itpp::ivec sym, decided;
    itpp::cvec x;
    // Both IT++ modulators take the number of points, so 16-QAM is 16 here and not the 4 bits the
    // library's own QAM entries expect.
    ItppVectors(int alphabet) : mod(alphabet), sym(kLength) {
        for (int k = 0; k < kLength; ++k) sym[k] = (k * 7919) % alphabet;
        mod.modulate(sym, x);
    }
};

template <class Modulator>
void itpp_map(benchmark::State &state, int alphabet) {
    ItppVectors<Modulator> v(alphabet);
    for (auto _ : state) {
        v.mod.modulate(v.sym, v.x);
        benchmark::DoNotOptimize(v.x._data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

template <class Modulator>
void itpp_decide(benchmark::State &state, int alphabet) {
    ItppVectors<Modulator> v(alphabet);
    for (auto _ : state) {
        // Only decided is written, so the points stay the same from pass to pass.
        v.mod.demodulate(v.x, v.decided);
        benchmark::DoNotOptimize(v.decided._data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

void BM_itpp_map_qpsk(benchmark::State &s) { itpp_map<itpp::PSK>(s, 4); }
void BM_itpp_map_8psk(benchmark::State &s) { itpp_map<itpp::PSK>(s, 8); }
void BM_itpp_map_16qam(benchmark::State &s) { itpp_map<itpp::QAM>(s, 16); }
void BM_itpp_map_16psk(benchmark::State &s) { itpp_map<itpp::PSK>(s, 16); }
void BM_itpp_map_64qam(benchmark::State &s) { itpp_map<itpp::QAM>(s, 64); }
void BM_itpp_decide_qpsk(benchmark::State &s) { itpp_decide<itpp::PSK>(s, 4); }
void BM_itpp_decide_8psk(benchmark::State &s) { itpp_decide<itpp::PSK>(s, 8); }
void BM_itpp_decide_16qam(benchmark::State &s) { itpp_decide<itpp::QAM>(s, 16); }
#endif

}  // namespace

// Each path beside its peers.
BENCHMARK(BM_modpskv_c_qpsk)->MinTime(kMinTime);
#ifdef VEXIL_PEER_ITPP
BENCHMARK(BM_itpp_map_qpsk)->MinTime(kMinTime);
#endif
#ifdef VEXIL_PEER_LIQUID
BENCHMARK(BM_liquid_map_qpsk)->MinTime(kMinTime);
#endif
BENCHMARK(BM_modpskv_c_8psk)->MinTime(kMinTime);
#ifdef VEXIL_PEER_ITPP
BENCHMARK(BM_itpp_map_8psk)->MinTime(kMinTime);
#endif
#ifdef VEXIL_PEER_LIQUID
BENCHMARK(BM_liquid_map_8psk)->MinTime(kMinTime);
#endif
BENCHMARK(BM_modpskv_c_16psk)->MinTime(kMinTime);
#ifdef VEXIL_PEER_ITPP
BENCHMARK(BM_itpp_map_16psk)->MinTime(kMinTime);
#endif
// Works on 8 points, so its figure belongs beside the 8-PSK mappers, not the 16-PSK ones
// registered just before it.
BENCHMARK(BM_psk_std_polar)->MinTime(kMinTime);

BENCHMARK(BM_modqamv_c_16qam)->MinTime(kMinTime);
#ifdef VEXIL_PEER_ITPP
BENCHMARK(BM_itpp_map_16qam)->MinTime(kMinTime);
#endif
#ifdef VEXIL_PEER_LIQUID
BENCHMARK(BM_liquid_map_16qam)->MinTime(kMinTime);
#endif
BENCHMARK(BM_modqamv_c_64qam)->MinTime(kMinTime);
#ifdef VEXIL_PEER_ITPP
BENCHMARK(BM_itpp_map_64qam)->MinTime(kMinTime);
#endif
// Works on 16-QAM, so compare it with the 16-QAM mappers rather than the 64-QAM ones just before
// it.
BENCHMARK(BM_qam_plain_shifts)->MinTime(kMinTime);

BENCHMARK(BM_demodpskv_c_qpsk)->MinTime(kMinTime);
#ifdef VEXIL_PEER_ITPP
BENCHMARK(BM_itpp_decide_qpsk)->MinTime(kMinTime);
#endif
#ifdef VEXIL_PEER_LIQUID
BENCHMARK(BM_liquid_decide_qpsk)->MinTime(kMinTime);
#endif
BENCHMARK(BM_demodpskv_c_8psk)->MinTime(kMinTime);
#ifdef VEXIL_PEER_ITPP
BENCHMARK(BM_itpp_decide_8psk)->MinTime(kMinTime);
#endif
#ifdef VEXIL_PEER_LIQUID
BENCHMARK(BM_liquid_decide_8psk)->MinTime(kMinTime);
#endif
BENCHMARK(BM_psk_std_arg)->MinTime(kMinTime);

BENCHMARK(BM_demodqamv_c_16qam)->MinTime(kMinTime);
#ifdef VEXIL_PEER_ITPP
BENCHMARK(BM_itpp_decide_16qam)->MinTime(kMinTime);
#endif
#ifdef VEXIL_PEER_LIQUID
BENCHMARK(BM_liquid_decide_16qam)->MinTime(kMinTime);
#endif
BENCHMARK(BM_qam_plain_divisions)->MinTime(kMinTime);

BENCHMARK(BM_teb2_count_plain_loop)->MinTime(kMinTime);
BENCHMARK(BM_genint_draws_plain_loop)->MinTime(kMinTime);
