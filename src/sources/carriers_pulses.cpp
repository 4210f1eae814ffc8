// Deterministic sources clocked by their activations: sampled carriers, a
// trapezoidal pulse and a stored sequence played frame by frame.
#include <cmath>

#include "frame/frame.h"
#include "vexil.h"
#include "vexil_lib.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

enum CarrierMode { kCosine = 1, kSine = 2 };

}  // namespace

extern "C" {

// n samples A cos(phi) or A sin(phi), the phase stepping by w after each
// sample.  The phase is never reduced: it grows by n w per call, so that
// the carrier stays continuous across calls.
void cwr_c(int *n, double *A, int *mode, double *w, double *out, double *phase) {
    const int count = *n;
    const double amplitude = *A;
    const double step = *w;
    double phi = *phase;
    switch (*mode) {
        case kCosine:
            for (int i = 0; i < count; ++i) {
                out[i] = std::cos(phi) * amplitude;
                phi = step + phi;
            }
            break;
        case kSine:
            for (int i = 0; i < count; ++i) {
                out[i] = std::sin(phi) * amplitude;
                phi = step + phi;
            }
            break;
        default:
            for (int i = 0; i < count; ++i) phi = step + phi;
            break;
    }
    *phase = phi;
}

// Job 1: n = outsz[0] carrier samples of amplitude rpar[0], rpar[1] samples
// a period, mode ipar[0]; the phase lives in z[0].
void discrgen(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    int n = block->outsz[0];
    double amplitude = block->rpar[0];
    double step = kTwoPi / block->rpar[1];
    cwr_c(&n, &amplitude, block->ipar, &step, block->outptr[0], block->z);
}

// The carrier of the companion, one or two branches.  Its phase step is
// 2 pi / Ns, or, with ipar[1] = 1, a noisy 2 pi (drawn around 2 pi with
// spread rpar[2]) over Ns.  The step is formed, and the noise drawn, at
// every call whatever the job; samples are written at job 1 only.
void gencw(scicos_block *block, int flag) {
    const double samples_per_period = block->rpar[1];
    double step = kTwoPi / samples_per_period;
    if (block->ipar[1] == 1) {
        int one = 1;
        int gaussian = 1;
        double spread = block->rpar[2];
        double nominal = kTwoPi;
        double noisy_two_pi;
        noiseblk_c(&one, &gaussian, &spread, &nominal, &noisy_two_pi);
        step = noisy_two_pi / samples_per_period;
    }
    if (flag != VEXIL_JOB_OUTPUTS) return;
    int mode = block->ipar[0];
    double *cosine = nullptr;
    double *sine = nullptr;
    switch (mode) {
        case 1: cosine = block->outptr[0]; break;
        case 2: sine = block->outptr[0]; break;
        case 3:
            cosine = block->outptr[0];
            sine = block->outptr[1];
            break;
        default: return;
    }
    int n = block->outsz[0];
    cw_c(&n, &block->rpar[0], &mode, &step, cosine, sine, block->z);
}

}  // extern "C"

namespace {

struct PulseShape {
    double rise, width, delay, fall, period, pulse_level, base_level;
};

// rpar = (R, -, W, D, P, Vp, Vb).  The falling edge lasts as long as the
// delay: its length is read from rpar[3] too, and rpar[1] is never read.
PulseShape pulse_shape(const double *rpar) {
    return PulseShape{rpar[0], rpar[2], rpar[3], rpar[3], rpar[4], rpar[5], rpar[6]};
}

// The waveform at time t.  Each breakpoint test is a strict less-than, so a
// time on a breakpoint belongs to the later segment, and an edge of length 0
// is an empty segment (no division by zero).
double pulse_value(const PulseShape &p, double t) {
    const double c = (p.period != 0.0) ? t - p.period * std::floor(t / p.period) : t;
    const double t1 = p.delay + p.rise;
    const double t2 = t1 + p.width;
    const double t3 = t2 + p.fall;
    if (c < p.delay) return p.base_level;
    if (c < t1) return p.base_level + (c - p.delay) * (p.pulse_level - p.base_level) / (t1 - p.delay);
    if (c < t2) return p.pulse_level;
    if (c < t3) return p.pulse_level + (c - t2) * (p.base_level - p.pulse_level) / (t3 - t2);
    // After a single pulse the output falls to 0, not to the base level.
    return (p.period != 0.0) ? p.base_level : 0.0;
}

}  // namespace

extern "C" {

// Jobs 4, 6, 1 show z[0]; job 2 computes the waveform at t into z[0], so
// the output lags the waveform by one activation.
void genpulse(SCICOS_ARGLIST_PARAMS) {
    switch (*flag) {
        case VEXIL_JOB_INIT:
        case VEXIL_JOB_REINIT:
        case VEXIL_JOB_OUTPUTS: outptr[0][0] = z[0]; break;
        case VEXIL_JOB_STATE_UPDATE: z[0] = pulse_value(pulse_shape(rpar), *t); break;
        default: break;
    }
}

// Job 1: plays m = outsz[0] values of the sequence z[0..N-1] (N = ipar[0])
// from the index held in z[N], then moves the index on by m, back to 0 once
// a frame has reached the end.
//
// The stored sequence is the only thing read: an index that is out of range
// at the start (or NaN) starts again from 0, and a last frame that runs
// past the end of a sequence whose length is not a multiple of m is padded
// with zeros.  An empty sequence plays nothing.
void z_gen(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    const int length = block->ipar[0];
    const int m = block->outsz[0];
    if (length <= 0 || m <= 0) return;
    const double *sequence = block->z;
    double *y = block->outptr[0];
    int k = vexil::to_int(block->z[length]);
    if (k < 0 || k >= length) k = 0;
    const int available = (m < length - k) ? m : length - k;
    for (int i = 0; i < available; ++i) y[i] = sequence[k + i];
    for (int i = available; i < m; ++i) y[i] = 0.0;
    k = (m >= length - k) ? 0 : k + m;
    block->z[length] = static_cast<double>(k);
}

}  // extern "C"
