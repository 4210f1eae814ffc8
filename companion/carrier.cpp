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

// Samples in runs of kRun: the cosine and sine of phi + i0·w at the start
// i0 of each run, rotated by a table of cos(jw), sin(jw), j < kRun, made
// once a call.  Each sample is two products of correctly rounded values:
// its error is a few units in the last place, and none is carried from one
// run to the next as a recurrence would.
constexpr int kRun = 64;

void carrier_by_runs(int count, double amplitude, double phi, double step, double *cosine,
                     double *sine) {
    double tc[kRun], ts[kRun];
    for (int j = 0; j < kRun; ++j) {
        tc[j] = std::cos(static_cast<double>(j) * step);
        ts[j] = std::sin(static_cast<double>(j) * step);
    }
    for (int i0 = 0; i0 < count; i0 += kRun) {
        const int run = (count - i0 < kRun) ? count - i0 : kRun;
        const double arg = phi + static_cast<double>(i0) * step;
        const double ca = std::cos(arg), sa = std::sin(arg);
        if (cosine)
            for (int j = 0; j < run; ++j) cosine[i0 + j] = amplitude * (ca * tc[j] - sa * ts[j]);
        if (sine)
            for (int j = 0; j < run; ++j) sine[i0 + j] = amplitude * (sa * tc[j] + ca * ts[j]);
    }
}

void carrier_directly(int count, double amplitude, double phi, double step, double *cosine,
                      double *sine) {
    for (int i = 0; i < count; ++i) {
        const double arg = phi + static_cast<double>(i) * step;
        if (cosine) cosine[i] = amplitude * std::cos(arg);
        if (sine) sine[i] = amplitude * std::sin(arg);
    }
}

}  // namespace

extern "C" {

void cw_c(int *n, double *A, int *mode, double *w, double *c, double *s,
          double *phase) {
    const int count = *n;
    const int m = *mode;
    if (count <= 0 || (m != kCosine && m != kSine && m != kBoth)) return;
    const double amplitude = *A, step = *w, phi = *phase;
    double *cosine = (m == kCosine || m == kBoth) ? c : nullptr;
    double *sine = (m == kSine || m == kBoth) ? s : nullptr;
    // Short blocks cost less directly than the run table.
    if (count > kRun)
        carrier_by_runs(count, amplitude, phi, step, cosine, sine);
    else
        carrier_directly(count, amplitude, phi, step, cosine, sine);
    *phase = advanced_phase(phi, step, count);
}

}  // extern "C"
