// Element-wise complex arithmetic on split real and imaginary arrays.
#include <cstdint>

#include "vexil_lib.h"

namespace {

// y = a + k·b in place of b, and into a y apart from a and b: with the
// buffers' roles known the loops vectorise without a check per call of
// their own (a product, then a sum, per element at every width).
__attribute__((target_clones("avx2", "default")))
void add_scaled_into(int count, double k, const double *__restrict aI, const double *__restrict aQ,
                     double *__restrict bI, double *__restrict bQ) {
    for (int i = 0; i < count; ++i) {
        bI[i] = aI[i] + k * bI[i];
        bQ[i] = aQ[i] + k * bQ[i];
    }
}

__attribute__((target_clones("avx2", "default")))
void add_scaled_apart(int count, double k, const double *__restrict aI, const double *__restrict aQ,
                      const double *__restrict bI, const double *__restrict bQ, double *__restrict yI,
                      double *__restrict yQ) {
    for (int i = 0; i < count; ++i) {
        yI[i] = aI[i] + k * bI[i];
        yQ[i] = aQ[i] + k * bQ[i];
    }
}

// True when the count values from p and from q share no element.
bool apart(const double *p, const double *q, int count) {
    const auto a = reinterpret_cast<std::uintptr_t>(p), b = reinterpret_cast<std::uintptr_t>(q);
    const auto bytes = static_cast<std::uintptr_t>(count) * sizeof(double);
    return a + bytes <= b || b + bytes <= a;
}

}  // namespace

extern "C" {

// Each output pair is formed from locals read before it is stored, so y may
// be the a or the b buffers.  The common layouts (y the b buffers, or y
// apart from every input) take loops built for them.
void cmplxa_c(int *n, int *s, double *aI, double *aQ, double *bI, double *bQ,
              double *yI, double *yQ) {
    const int count = *n;
    const double k = static_cast<double>(*s);
    if (count <= 0) return;
    const bool inputs_apart = apart(aI, aQ, count) && apart(aI, bI, count) && apart(aI, bQ, count) &&
                              apart(aQ, bI, count) && apart(aQ, bQ, count) && apart(bI, bQ, count);
    if (inputs_apart && yI == bI && yQ == bQ) return add_scaled_into(count, k, aI, aQ, bI, bQ);
    if (inputs_apart && apart(yI, yQ, count) && apart(yI, aI, count) && apart(yI, aQ, count) &&
        apart(yI, bI, count) && apart(yI, bQ, count) && apart(yQ, aI, count) && apart(yQ, aQ, count) &&
        apart(yQ, bI, count) && apart(yQ, bQ, count))
        return add_scaled_apart(count, k, aI, aQ, bI, bQ, yI, yQ);
    for (int i = 0; i < count; ++i) {
        const double re = aI[i] + k * bI[i];
        const double im = aQ[i] + k * bQ[i];
        yI[i] = re;
        yQ[i] = im;
    }
}

void cmplxm_c(int *n, double *ar, double *ai, double *br, double *bi, double *yr,
              double *yi) {
    const int count = *n;
    for (int i = 0; i < count; ++i) {
        const double xr = ar[i], xi = ai[i], zr = br[i], zi = bi[i];
        yr[i] = xr * zr - xi * zi;
        yi[i] = xr * zi + xi * zr;
    }
}

}  // extern "C"
