// Deterministic sources clocked by their activations: sampled carriers, a
// trapezoidal pulse and a stored sequence played frame by frame.
#include <cmath>
#include <cstdint>

#include "frame/layout.h"
#include "sources/source_layout.h"
#include "slots/sources.h"
#include "vexil.h"
#include "vexil_common/integers.h"
#include "vexil_lib.h"

namespace {

enum CarrierMode { kCosine = 1, kSine = 2, kBothBranches = 3 };

// discrgen and gencw: rpar = (A, Ns [, spread]), ipar = (mode [, noisy]),
// z[0] the phase.
namespace discrgen_slots = vexil::slots::discrgen;
namespace gencw_slots = vexil::slots::gencw;

// gencw draws a noisy step when this flag is set.
constexpr int kNoisy = 1;

// z_gen: ipar[0] = N, z[0 .. N-1] the sequence, z[N] the read index.
constexpr int kSequenceLength = 0;

bool carrier_writes(int mode) { return mode == kCosine || mode == kSine; }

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

// Job 1: n = outsz[0] carrier samples of amplitude A, Ns samples a period;
// the phase lives in z[0].
void discrgen(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    if (!vexil::holds(block->nrpar, discrgen_slots::kSamplesPerPeriod + 1) ||
        !vexil::holds(block->nipar, discrgen_slots::kMode + 1) || !vexil::holds(block->nz, discrgen_slots::kPhase + 1))
        return vexil::refuse_layout();
    int n = vexil::output_size(block, 0);
    // A mode that writes no samples still moves the phase on.
    const bool writes = n > 0 && carrier_writes(block->ipar[discrgen_slots::kMode]);
    if (writes && !vexil::has_ports(block, 0, 1)) return vexil::refuse_layout();
    double amplitude = block->rpar[discrgen_slots::kAmplitude];
    double step = vexil::kTwoPi / block->rpar[discrgen_slots::kSamplesPerPeriod];
    double *out = writes ? block->outptr[0] : nullptr;
    cwr_c(&n, &amplitude, &block->ipar[discrgen_slots::kMode], &step, out, &block->z[discrgen_slots::kPhase]);
}

// The carrier of the companion, one or two branches.  Its phase step is
// 2 pi / Ns, or, with the noisy flag set, a noisy 2 pi (drawn around 2 pi
// with the step spread) over Ns.  The step is formed, and the noise drawn,
// at every call whatever the job; samples are written at job 1 only.  The
// layout is checked before the draw, so a refused call draws nothing.
void gencw(scicos_block *block, int flag) {
    if (!vexil::holds(block->nrpar, gencw_slots::kSamplesPerPeriod + 1) ||
        !vexil::holds(block->nipar, gencw_slots::kNoisy + 1))
        return vexil::refuse_layout();
    const bool noisy = block->ipar[gencw_slots::kNoisy] == kNoisy;
    if (noisy && !vexil::holds(block->nrpar, gencw_slots::kSpread + 1)) return vexil::refuse_layout();
    int mode = block->ipar[gencw_slots::kMode];
    const bool writes = flag == VEXIL_JOB_OUTPUTS && mode >= kCosine && mode <= kBothBranches;
    int n = vexil::output_size(block, 0);
    if (writes) {
        const int outputs = mode == kBothBranches ? 2 : 1;
        const bool fits = vexil::holds(block->nz, gencw_slots::kPhase + 1) &&
                          vexil::has_ports(block, 0, outputs) &&
                          vexil::output_size(block, outputs - 1) >= n;
        if (!fits) return vexil::refuse_layout();
    }
    const double samples_per_period = block->rpar[gencw_slots::kSamplesPerPeriod];
    double step = vexil::kTwoPi / samples_per_period;
    if (noisy) {
        int one = 1;
        int gaussian = 1;
        double spread = block->rpar[gencw_slots::kSpread];
        double nominal = vexil::kTwoPi;
        double noisy_two_pi;
        noiseblk_c(&one, &gaussian, &spread, &nominal, &noisy_two_pi);
        step = noisy_two_pi / samples_per_period;
    }
    if (!writes) return;
    double *cosine = nullptr;
    double *sine = nullptr;
    switch (mode) {
        case kCosine: cosine = block->outptr[0]; break;
        case kSine: sine = block->outptr[0]; break;
        default:
            cosine = block->outptr[0];
            sine = block->outptr[1];
            break;
    }
    cw_c(&n, &block->rpar[gencw_slots::kAmplitude], &mode, &step, cosine, sine, block->z);
}

}  // extern "C"

namespace {

// genpulse: rpar = (R, F, W, D, P, Vp, Vb); z[0] the last waveform value.
enum PulseReal {
    kRise = 0,
    kFall = 1,  // never read: see pulse_shape
    kWidth = 2,
    kDelay = 3,
    kPulsePeriod = 4,
    kPulseLevel = 5,
    kBaseLevel = 6,
    kPulseReals = 7
};
constexpr int kWaveform = 0;

struct PulseShape {
    double rise, width, delay, fall, period, pulse_level, base_level;
};

// The falling edge lasts as long as the delay: its length is read from the
// delay's entry too, and the entry in between is never read.
PulseShape pulse_shape(const double *rpar) {
    return PulseShape{rpar[kRise],         rpar[kWidth],      rpar[kDelay],    rpar[kDelay],
                      rpar[kPulsePeriod], rpar[kPulseLevel], rpar[kBaseLevel]};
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
    using vexil::count_at;
    switch (*flag) {
        case VEXIL_JOB_INIT:
        case VEXIL_JOB_REINIT:
        case VEXIL_JOB_OUTPUTS:
            if (!vexil::holds(count_at(nz), kWaveform + 1) ||
                !vexil::has_ports(nullptr, nullptr, nout, outptr, 0, 1) ||
                vexil::arglist_port_size(nout, outsz, 0) < 1)
                return vexil::refuse_layout();
            outptr[0][0] = z[kWaveform];
            break;
        case VEXIL_JOB_STATE_UPDATE:
            if (!vexil::holds(count_at(nz), kWaveform + 1) ||
                !vexil::holds(count_at(nrpar), kPulseReals))
                return vexil::refuse_layout();
            z[kWaveform] = pulse_value(pulse_shape(rpar), *t);
            break;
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
// with zeros.  An empty sequence plays nothing; a negative length, or a
// sequence and index that z does not hold, is refused.
void z_gen(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    if (!vexil::holds(block->nipar, kSequenceLength + 1)) return vexil::refuse_layout();
    const int length = block->ipar[kSequenceLength];
    const int m = vexil::output_size(block, 0);
    if (length < 0) return vexil::refuse_layout();
    if (length == 0 || m <= 0) return;
    // The sequence and its read index, z[N], lie inside z.
    if (!vexil::holds(block->nz, int64_t{length} + 1) || !vexil::has_ports(block, 0, 1))
        return vexil::refuse_layout();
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
