// Sampled carrier with a cosine and a sine branch.
#include <cmath>

#include "vexil_lib.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
enum CarrierMode { kCosine = 1, kSine = 2, kBoth = 3 };

// The phase after n steps, brought back into [0, 2π) so that it keeps its
// precision over a long run instead of growing without bound.
double advanced_phase(double phase, double step, int n) {
    double p = std::fmod(phase + static_cast<double>(n) * step, kTwoPi);
    if (p < 0.0) p += kTwoPi;
    if (p >= kTwoPi) p = 0.0;  // a tiny negative remainder rounds up to 2π
    return p;
}

}  // namespace

extern "C" {

void cw_c(int *n, double *A, int *mode, double *w, double *c, double *s,
          double *phase) {
    const int count = *n;
    const int m = *mode;
    if (count <= 0 || (m != kCosine && m != kSine && m != kBoth)) return;
    const double amplitude = *A, step = *w, phi = *phase;
    // Each sample is computed from phi + i·w rather than by adding w again
    // and again: the rounding of the step does not accumulate along a block.
    double *cosine = (m == kCosine || m == kBoth) ? c : nullptr;
    double *sine = (m == kSine || m == kBoth) ? s : nullptr;
    if (cosine && sine) {
        for (int i = 0; i < count; ++i) {
            const double arg = phi + static_cast<double>(i) * step;
            cosine[i] = amplitude * std::cos(arg);
            sine[i] = amplitude * std::sin(arg);
        }
    } else if (cosine) {
        for (int i = 0; i < count; ++i)
            cosine[i] = amplitude * std::cos(phi + static_cast<double>(i) * step);
    } else if (sine) {
        for (int i = 0; i < count; ++i)
            sine[i] = amplitude * std::sin(phi + static_cast<double>(i) * step);
    }
    *phase = advanced_phase(phi, step, count);
}

}  // extern "C"
