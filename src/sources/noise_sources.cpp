// Noise sources: the vector Gaussian source (which also seeds the shared
// random source), its kernel, the additive noise block for an I/Q pair, and
// a reference clock with Gaussian timing jitter.
#include <cmath>

#include "frame/frame.h"
#include "frame/host_services.h"
#include "vexil.h"
#include "vexil_lib.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

enum NoiseMode { kCosineBranch = 0, kSineBranch = 1, kBothBranches = 2 };


// Redraws allowed for one jitter value.  With any sensible period and mean
// nearly every draw passes the bound; reaching this many means the bound
// cannot be met (a mean far outside it, a NaN factor), and the loop must end.
constexpr int kMaxJitterDraws = 10000;

}  // namespace

extern "C" {

// Job 6 seeds the shared random source from ipar[0]; job 1 writes the noise
// of the mode in ipar[1], deviations in rpar[0..n-1], means in rpar[n..2n-1].
void noiseblk(scicos_block *block, int flag) {
    if (flag == VEXIL_JOB_REINIT) {
        vexil::rand_seed(vexil::as_word(block->ipar[0]));
        return;
    }
    if (flag != VEXIL_JOB_OUTPUTS) return;
    int n = block->outsz[0];
    if (n <= 0) return;
    int mode = block->ipar[1];
    double *dev = block->rpar;
    double *mean = block->rpar + n;
    switch (mode) {
        case kCosineBranch: noiseblkv_c(&n, &mode, dev, mean, block->outptr[0], nullptr); break;
        case kSineBranch: noiseblkv_c(&n, &mode, dev, mean, nullptr, block->outptr[0]); break;
        case kBothBranches:
            noiseblkv_c(&n, &mode, dev, mean, block->outptr[0], block->outptr[1]);
            break;
        default: break;  // an unknown mode draws nothing
    }
}

// Outputs = inputs + companion noise: the noise is drawn into the output
// buffers, then the input pair is added onto it in place.  rpar[0] and
// rpar[1] are the companion's noise parameters.
void awgn(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    int n = block->outsz[0];
    int add = 1;
    double *noisy_i = block->outptr[0];
    double *noisy_q = block->outptr[1];
    noiseiq_c(&n, &block->rpar[0], &block->rpar[1], noisy_i, noisy_q);
    cmplxa_c(&n, &add, block->inptr[0], block->inptr[1], noisy_i, noisy_q, noisy_i, noisy_q);
}

}  // extern "C"

namespace {

// The bound is tested on the integer part of the jitter.  trunc in double
// is the 32-bit truncation wherever that fits and stays exact beyond it, so
// a huge jitter cannot pass by saturating; a NaN jitter never passes.
bool jitter_within_bound(double v, double period) {
    return std::fabs(std::trunc(v)) < period;
}

// One jitter value, redrawn until it passes the bound; false when the
// allowed redraws are spent.
bool draw_bounded_jitter(double c, double mu, double period, double *jitter) {
    for (int attempt = 0; attempt < kMaxJitterDraws; ++attempt) {
        const double u1 = vexil::open_uniform_draw();
        const double u2 = vexil::open_uniform_draw();
        const double v = std::cos(u2 * kTwoPi) * std::sqrt(-(std::log(u1) * c)) + mu;
        if (jitter_within_bound(v, period)) {
            *jitter = v;
            return true;
        }
    }
    return false;
}

// A period that is not positive (or NaN) admits no jitter at all.
bool period_usable(double period) { return period > 0.0; }

}  // namespace

extern "C" {

// Reference clock with jitter.  rpar = (c, mu, T); z = (jitter, toggle).
// Job 1 draws the jitter (variance c/2, mean mu, integer part below T in
// magnitude); job 3 dates the ideal tick at t + T on event output 1 and the
// jittered tick at t + T + jitter on outputs 2 and 3 in turn.
//
// A period that is not positive, or a jitter that cannot meet the bound,
// is refused with kParameterOutOfRange: the jitter state and output keep
// their values and no event is dated, instead of redrawing forever.
void ref_noise(SCICOS_ARGLIST_PARAMS) {
    const double c = rpar[0];
    const double mu = rpar[1];
    const double period = rpar[2];
    if (*flag == VEXIL_JOB_OUTPUTS) {
        double jitter;
        if (!period_usable(period) || !draw_bounded_jitter(c, mu, period, &jitter)) {
            set_block_error(vexil::kParameterOutOfRange);
            return;
        }
        z[0] = jitter;
        outptr[0][0] = jitter;
    } else if (*flag == VEXIL_JOB_EVENT_DATES) {
        if (!period_usable(period)) return;
        const double ideal = *t + period;
        tvec[0] = ideal;
        if (z[1] == 0.0) {
            z[1] = 1.0;
            tvec[1] = ideal + z[0];
        } else {
            z[1] = 0.0;
            tvec[2] = ideal + z[0];
        }
    }
}

}  // extern "C"
