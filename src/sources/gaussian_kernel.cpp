// The Gaussian kernel on the shared random source: pairs of open uniform
// draws turned into one or two Gaussian branches.
#include <cmath>

#include "frame/frame.h"
#include "vexil.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

enum NoiseMode { kCosineBranch = 0, kSineBranch = 1, kBothBranches = 2 };

}  // namespace

extern "C" {

// Box-Muller with half the usual logarithm factor: each branch has variance
// dev^2/2, so that the two branches of a pair carry dev^2 together.  u1 is
// drawn before u2; an unknown mode still takes both draws.
void noiseblkv_c(int *count, int *mode, double *dev, double *mean, double *out1,
                 double *out2) {
    const int n = *count;
    const int m = *mode;
    for (int i = 0; i < n; ++i) {
        const double u1 = vexil::open_uniform_draw();
        const double u2 = vexil::open_uniform_draw();
        const double amplitude = dev[i] * std::sqrt(-std::log(u1));
        const double theta = u2 * kTwoPi;
        switch (m) {
            case kCosineBranch: out1[i] = amplitude * std::cos(theta) + mean[i]; break;
            case kSineBranch: out2[i] = amplitude * std::sin(theta) + mean[i]; break;
            case kBothBranches:
                out1[i] = amplitude * std::cos(theta) + mean[i];
                out2[i] = amplitude * std::sin(theta) + mean[i];
                break;
            default: break;
        }
    }
}

}  // extern "C"
