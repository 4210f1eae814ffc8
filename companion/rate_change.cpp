// Oversampling, undersampling and the overlap of consecutive frames.
#include <cstddef>
#include <cstring>

#include "vexil_lib.h"

namespace {

enum OversamplingMode { kZeroInsertion = 0, kHold = 1 };

}  // namespace

extern "C" {

// Groups are written from the last one down, and x[i] is read before its
// group is written, so y may be x.
void surecht_c(int *mode, int *n, int *L, int *k, double *x, double *y) {
    const int count = *n, factor = *L, m = *mode;
    if (count <= 0 || factor <= 0 || (m != kZeroInsertion && m != kHold)) return;
    const std::ptrdiff_t group = factor;
    if (m == kHold) {
        for (std::ptrdiff_t i = count - 1; i >= 0; --i) {
            const double v = x[i];
            double *g = y + i * group;
            for (std::ptrdiff_t j = 0; j < group; ++j) g[j] = v;
        }
        return;
    }
    // The place of the sample in its group: k modulo L, taken non-negative.
    int place = *k % factor;
    if (place < 0) place += factor;
    for (std::ptrdiff_t i = count - 1; i >= 0; --i) {
        const double v = x[i];
        double *g = y + i * group;
        for (std::ptrdiff_t j = 0; j < group; ++j) g[j] = 0.0;
        g[place] = v;
    }
}

// A negative start would read before x: nothing is written then.  The read
// index never falls behind the write index, so y may be x.
void sousecht_c(int *n, int *L, int *k, double *x, double *y) {
    const std::ptrdiff_t count = *n, factor = *L, start = *k;
    if (count <= 0 || factor <= 0 || start < 0) return;
    std::ptrdiff_t j = 0;
    for (std::ptrdiff_t src = start; src < count; src += factor) y[j++] = x[src];
}

// y = [z, x]; z then keeps the last nz values of y.  y must not overlap x
// or z.
void overlaprsr_c(int *n, int *nz, double *x, double *y, double *z) {
    const int count = *n, kept = *nz;
    if (count <= 0 || kept < 0) return;
    const std::size_t head = static_cast<std::size_t>(kept);
    if (head > 0) std::memcpy(y, z, head * sizeof(double));
    std::memcpy(y + head, x, static_cast<std::size_t>(count) * sizeof(double));
    if (head > 0) std::memcpy(z, y + count, head * sizeof(double));
}

}  // extern "C"
