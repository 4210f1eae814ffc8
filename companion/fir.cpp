// FIR filtering of one channel over one block, the memory carried in the
// caller's state.
#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "fir_core.h"
#include "memory_failure.h"
#include "vexil_lib.h"

namespace vexil::lib {
namespace {

// Outputs are built a group at a time in registers: a group of R vectors
// of W doubles (R * W consecutive outputs) takes every tap in turn, each
// tap's products added to the group's sums one after the other in the
// order of k, so the rounding of every output is that of the plain loop
// whatever W and R are.  The group's sums stay in registers over all the
// taps: a tap costs one load and one multiply and one add a vector, and the
// R sums are independent chains, so the adds keep the units busy.
// (A vector type per width: GCC drops the attribute of a dependent alias.)
template <int W>
struct LanesOf;
template <>
struct LanesOf<2> {
    typedef double type __attribute__((vector_size(16)));
};
template <>
struct LanesOf<4> {
    typedef double type __attribute__((vector_size(32)));
};
template <>
struct LanesOf<8> {
    typedef double type __attribute__((vector_size(64)));
};
template <int W>
using Lanes = typename LanesOf<W>::type;

template <int W, int R>
[[gnu::always_inline]] inline void fir_group(const double *e, const double *h, int L, double *y) {
    Lanes<W> acc[R];
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) acc[r] = Lanes<W>{};
    // Output i of the group reads e[L-1+i-k] at tap k.
    const double *p = e + (L - 1);
    for (int k = 0; k < L; ++k, --p) {
        const double hk = h[k];
#pragma GCC unroll 16
        for (int r = 0; r < R; ++r) {
            Lanes<W> x;
            __builtin_memcpy(&x, p + r * W, sizeof x);
            acc[r] = acc[r] + hk * x;
        }
    }
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) __builtin_memcpy(y + r * W, &acc[r], sizeof acc[r]);
}

// The t outputs from e: groups of R vectors, then single vectors, then one
// output at a time.
template <int W, int R>
[[gnu::always_inline]] inline void fir_tile(const double *e, const double *h, int L, double *y,
                                            std::ptrdiff_t t) {
    std::ptrdiff_t i = 0;
    for (; i + R * W <= t; i += R * W) fir_group<W, R>(e + i, h, L, y + i);
    for (; i + W <= t; i += W) fir_group<W, 1>(e + i, h, L, y + i);
    for (; i < t; ++i) {
        double acc = 0.0;
        for (int k = 0; k < L; ++k) acc = acc + h[k] * e[L - 1 + i - k];
        y[i] = acc;
    }
}

// The tile loop built for each level, at the level's register width: eight
// sums a group on the base machine (SSE2) and AVX2, which with the
// broadcast coefficient and a product in flight fill the 16 vector
// registers; sixteen on AVX-512, which has 32.
void fir_tile_generic(const double *e, const double *h, int L, double *y, std::ptrdiff_t t) {
    fir_tile<2, 8>(e, h, L, y, t);
}

__attribute__((target("avx2"))) void fir_tile_avx2(const double *e, const double *h, int L,
                                                   double *y, std::ptrdiff_t t) {
    fir_tile<4, 8>(e, h, L, y, t);
}

__attribute__((target("arch=x86-64-v4"))) void fir_tile_avx512(const double *e, const double *h,
                                                               int L, double *y,
                                                               std::ptrdiff_t t) {
    fir_tile<8, 16>(e, h, L, y, t);
}

bool has_avx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
bool has_avx512() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("x86-64-v4") != 0;
    }();
    return has;
}
bool anywhere() { return true; }

constexpr FirTileVariant kVariants[] = {{"avx512", has_avx512, fir_tile_avx512},
                                        {"avx2", has_avx2, fir_tile_avx2},
                                        {"generic", anywhere, fir_tile_generic}};

FirTile widest_tile() {
    static const FirTile tile = [] {
        for (const FirTileVariant &v : kVariants)
            if (v.runs_here()) return v.run;
        return fir_tile_generic;
    }();
    return tile;
}

}  // namespace

const std::span<const FirTileVariant> kFirTileVariants{kVariants};

void fir_from_history_with(FirTile tile, const double *e, const double *h, int L, double *y,
                           std::ptrdiff_t n) {
    tile(e, h, L, y, n);
}

void fir_from_history(const double *e, const double *h, int L, double *y, std::ptrdiff_t n) {
    fir_from_history_with(widest_tile(), e, h, L, y, n);
}

double *thread_scratch(std::vector<double> &area, std::size_t count) {
    if (area.size() < count) {
        try {
            area.resize(count);
        } catch (const std::exception &) {  // bad_alloc, or a length beyond the vector's
            return nullptr;
        }
    }
    return area.data();
}

}  // namespace vexil::lib

namespace {

// The history of the tiled loop, grown as longer blocks come.  One per
// thread: a simulation runs on one thread, and no other thread can see it.
thread_local std::vector<double> history_area;

// A few samples a call (a pulse shaper's counter mode runs one): each
// output is a dot product straight from x and s, without laying out the
// history.  The outputs wait in a local array until x has been read, so y
// may be x.
constexpr std::ptrdiff_t kFewSamples = 4;

void filter_few(std::ptrdiff_t n, int L, const double *x, const double *h, double *y, double *s) {
    double out[kFewSamples];
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        double acc = 0.0;
        const int now = static_cast<int>(std::min<std::ptrdiff_t>(i + 1, L));
        int k = 0;
        for (; k < now; ++k) acc = acc + h[k] * x[i - k];
        for (; k < L; ++k) acc = acc + h[k] * s[k - i - 1];
        out[i] = acc;
    }
    // Shift the history by n, the newest input first.
    for (std::ptrdiff_t j = L - 1; j >= n; --j) s[j] = s[j - n];
    for (std::ptrdiff_t j = 0; j < n && j < L; ++j) s[j] = x[n - 1 - j];
    std::memcpy(y, out, static_cast<std::size_t>(n) * sizeof(double));
}

}  // namespace

namespace vexil::lib {

// s holds the last L inputs, most recent first (the FIR itself reads the
// first L-1 of them).  The block's inputs are copied behind the history
// before any output is written, so y may be x.
void nfilter_with(FirTile tile, int *n, int *L, double *x, double *h, double *y, double *s) {
    const std::ptrdiff_t count = *n;
    const int taps = *L;
    if (count <= 0 || taps <= 0) return;
    if (count <= kFewSamples) {
        filter_few(count, taps, x, h, y, s);
        return;
    }
    const std::ptrdiff_t past = taps - 1;
    double *e = vexil::lib::thread_scratch(history_area, static_cast<std::size_t>(past + count));
    // Without the history area nothing is filtered: neither y nor s is
    // touched, and the caller learns why.
    if (e == nullptr) return vexil::lib::note_memory_failure();
    for (std::ptrdiff_t j = 0; j < past; ++j) e[past - 1 - j] = s[j];
    std::memcpy(e + past, x, static_cast<std::size_t>(count) * sizeof(double));
    fir_from_history_with(tile, e, h, taps, y, count);
    // The input j samples before the end of the block sits at e[past+count-1-j];
    // for j >= count that is the old history, still in e.
    for (std::ptrdiff_t j = 0; j < taps; ++j) s[j] = e[past + count - 1 - j];
}

}  // namespace vexil::lib

extern "C" void nfilter_c(int *n, int *L, double *x, double *h, double *y, double *s) {
    vexil::lib::nfilter_with(vexil::lib::widest_tile(), n, L, x, h, y, s);
}
