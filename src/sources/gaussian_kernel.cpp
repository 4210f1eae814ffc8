// The Gaussian kernel on the shared random source: pairs of open uniform
// draws turned into one or two Gaussian branches.
//
// A draw is one of only 32766 values r/32767, so the logarithm, square root,
// cosine and sine of every possible draw are worked out once per process, by
// the very expressions the transform is written with, and looked up after
// that: the outputs keep their bits, and a sample costs its two draws, a few
// loads and the products.  The draws of a block are taken ahead, in one pass
// over the source's state.
#include <algorithm>
#include <cmath>

#include "frame/random_source.h"
#include "vexil.h"
#include "vexil_common/integers.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kDrawValues = 32767;  // open draws are 1 ... 32766

enum NoiseMode { kCosineBranch = 0, kSineBranch = 1, kBothBranches = 2 };

// Box-Muller with half the usual logarithm factor: each branch has variance
// dev^2/2, so that the two branches of a pair carry dev^2 together.
inline double radius_of(double u1) { return std::sqrt(-std::log(u1)); }
inline double angle_of(double u2) { return u2 * kTwoPi; }

struct Branches {
    double cosine, sine;
};

struct GaussianTables {
    double radius[kDrawValues];     // radius_of(r / 32767.0), index r
    Branches branch[kDrawValues];   // cos and sin of angle_of(r / 32767.0)
};

// Static storage rather than an allocation: nothing to fail and nothing to
// free, and its pages are only touched once a Gaussian block runs.  Filled
// once, under the guard of the static local, then read-only.
GaussianTables tables;

const GaussianTables &gaussian_tables() {
    static const bool filled = [] {
        for (int r = 1; r < kDrawValues; ++r) {
            const double u = r / 32767.0;
            tables.radius[r] = radius_of(u);
            const double theta = angle_of(u);
            tables.branch[r] = {std::cos(theta), std::sin(theta)};
        }
        return true;
    }();
    (void)filled;
    return tables;
}

constexpr int kChunk = 256;

// One chunk of at most kChunk samples: 2t draws, u1 before u2 for each
// sample, then the branches the mode asks for.
void gaussian_chunk(int t, int mode, const double *dev, const double *mean, double *out1,
                    double *out2) {
    int draws[2 * kChunk];
    vexil::open_uniform_draws(draws, 2 * t);
    const GaussianTables &g = gaussian_tables();
    switch (mode) {
        case kCosineBranch:
            for (int j = 0; j < t; ++j) {
                const double amplitude = dev[j] * g.radius[draws[2 * j]];
                out1[j] = amplitude * g.branch[draws[2 * j + 1]].cosine + mean[j];
            }
            break;
        case kSineBranch:
            for (int j = 0; j < t; ++j) {
                const double amplitude = dev[j] * g.radius[draws[2 * j]];
                out2[j] = amplitude * g.branch[draws[2 * j + 1]].sine + mean[j];
            }
            break;
        case kBothBranches:
            for (int j = 0; j < t; ++j) {
                const double amplitude = dev[j] * g.radius[draws[2 * j]];
                const Branches b = g.branch[draws[2 * j + 1]];
                out1[j] = amplitude * b.cosine + mean[j];
                out2[j] = amplitude * b.sine + mean[j];
            }
            break;
        default: break;  // the draws are taken all the same
    }
}

}  // namespace

extern "C" {

// u1 is drawn before u2; an unknown mode still takes both draws.
void noiseblkv_c(int *count, int *mode, double *dev, double *mean, double *out1,
                 double *out2) {
    const int n = *count;
    const int m = *mode;
    for (int i = 0; i < n; i += kChunk) {
        const int t = std::min(kChunk, n - i);
        gaussian_chunk(t, m, dev + i, mean + i, out1 != nullptr ? out1 + i : nullptr,
                       out2 != nullptr ? out2 + i : nullptr);
    }
}

}  // extern "C"
