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

// Outputs are built a tile at a time in an accumulator that stays in the
// first-level cache; the loop over a tile has no dependence from one output
// to the next, so the compiler turns it into vector instructions.
constexpr std::ptrdiff_t kTile = 256;

[[gnu::always_inline]] inline void fir_tile(const double *e, const double *h, int L, double *acc,
                                            std::ptrdiff_t t) {
    for (std::ptrdiff_t i = 0; i < t; ++i) acc[i] = 0.0;
    int k = 0;
    // Four taps per pass over the tile, added one after the other in the
    // order of k, so the rounding is that of the plain loop.
    for (; k + 4 <= L; k += 4) {
        const double h0 = h[k], h1 = h[k + 1], h2 = h[k + 2], h3 = h[k + 3];
        const double *p0 = e + (L - 1 - k), *p1 = p0 - 1, *p2 = p0 - 2, *p3 = p0 - 3;
        for (std::ptrdiff_t i = 0; i < t; ++i)
            acc[i] = acc[i] + h0 * p0[i] + h1 * p1[i] + h2 * p2[i] + h3 * p3[i];
    }
    for (; k < L; ++k) {
        const double hk = h[k];
        const double *p = e + (L - 1 - k);
        for (std::ptrdiff_t i = 0; i < t; ++i) acc[i] = acc[i] + hk * p[i];
    }
}

// The tile loop built for each level: the compiler vectorises it at the
// level's register width.
void fir_tile_generic(const double *e, const double *h, int L, double *acc, std::ptrdiff_t t) {
    fir_tile(e, h, L, acc, t);
}

__attribute__((target("avx2"))) void fir_tile_avx2(const double *e, const double *h, int L,
                                                   double *acc, std::ptrdiff_t t) {
    fir_tile(e, h, L, acc, t);
}

__attribute__((target("arch=x86-64-v4"))) void fir_tile_avx512(const double *e, const double *h,
                                                               int L, double *acc,
                                                               std::ptrdiff_t t) {
    fir_tile(e, h, L, acc, t);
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
    alignas(64) double acc[kTile];
    for (std::ptrdiff_t i0 = 0; i0 < n; i0 += kTile) {
        const std::ptrdiff_t t = std::min(kTile, n - i0);
        tile(e + i0, h, L, acc, t);
        std::memcpy(y + i0, acc, static_cast<std::size_t>(t) * sizeof(double));
    }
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
