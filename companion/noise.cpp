// Noise and random symbols from the companion's own generator.
#include "generator.h"
#include "vexil_lib.h"

namespace {

using vexil::lib::Generator;
using vexil::lib::thread_generator;

enum NoiseKind { kGaussian = 1, kUniform = 2 };

// Calls of this many Gaussian values or more draw them from the thread's
// four lanes, a group of four at a step; shorter calls one by one from the
// thread's generator, without the lanes' set-up.
constexpr int kFromLanes = 16;
enum SymbolMode { kAntipodal = 0, kIndex = 1 };

}  // namespace

extern "C" {

void noiseiq_c(int *n, double *sigma, double *mu, double *I, double *Q) {
    const int count = *n;
    if (count <= 0) return;
    const double s = *sigma, m = *mu;
    const vexil::lib::ZigguratTables &t = vexil::lib::ziggurat_tables();
    if (count >= kFromLanes) {
        // Each group of four values gives two pairs: I[i], I[i+1] and
        // Q[i], Q[i+1] (an odd last pair takes the group's first of each).
        vexil::lib::fill_normals(vexil::lib::thread_lanes(), t, {s, m, I, Q, count});
        return;
    }
    Generator &shared = thread_generator();
    Generator g = shared;
    for (int i = 0; i < count; ++i) {
        I[i] = m + s * g.normal(t);
        Q[i] = m + s * g.normal(t);
    }
    shared = g;
}

void noiseblk_c(int *n, int *kind, double *spread, double *mean, double *y) {
    const int count = *n;
    if (count <= 0 || (*kind != kGaussian && *kind != kUniform)) return;
    const double s = *spread, m = *mean;
    const vexil::lib::ZigguratTables &t = vexil::lib::ziggurat_tables();
    if (*kind == kGaussian && count >= kFromLanes) {
        // The values of each group in order; the last group's extra ones
        // are left unused.
        vexil::lib::fill_normals(vexil::lib::thread_lanes(), t, {s, m, y, nullptr, count});
        return;
    }
    Generator &shared = thread_generator();
    Generator g = shared;
    if (*kind == kGaussian) {
        for (int i = 0; i < count; ++i) y[i] = m + s * g.normal(t);
    } else {
        // [mean - spread, mean + spread): the open end is where the unit
        // draw cannot reach 1.
        for (int i = 0; i < count; ++i) y[i] = m + s * (2.0 * g.unit() - 1.0);
    }
    shared = g;
}

void genint_c(int *n, int *bits, int *mode, double *y) {
    const int count = *n;
    if (count <= 0 || (*mode != kAntipodal && *mode != kIndex)) return;
    Generator &shared = thread_generator();
    Generator g = shared;
    if (*mode == kAntipodal) {
        // 64 equiprobable signs from each word of the generator.
        for (int i = 0; i < count;) {
            uint64_t word = g.next_u64();
            const int stop = (count - i < 64) ? count : i + 64;
            for (; i < stop; ++i, word >>= 1) y[i] = 1.0 - 2.0 * static_cast<double>(word & 1u);
        }
    } else {
        // The top bits of a draw: uniform on 0 ... 2^b - 1, b taken in 0 ... 32
        // (a width of 0 or less is the one-symbol alphabet {0}).
        const int b = (*bits <= 0) ? 0 : (*bits > 32 ? 32 : *bits);
        for (int i = 0; i < count; ++i) {
            const uint64_t word = g.next_u64();
            y[i] = (b == 0) ? 0.0 : static_cast<double>(word >> (64 - b));
        }
    }
    shared = g;
}

}  // extern "C"
