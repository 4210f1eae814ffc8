// Noise sources: the vector Gaussian source (which also seeds the shared
// random source), its kernel, the additive noise block for an I/Q pair, and
// a reference clock with Gaussian timing jitter.
#include <cmath>
#include <cstdint>

#include "frame/layout.h"
#include "frame/random_source.h"
#include "sources/source_layout.h"
#include "slots/sources.h"
#include "vexil.h"
#include "vexil_common/integers.h"
#include "vexil_lib.h"

namespace {

enum NoiseMode { kCosineBranch = 0, kSineBranch = 1, kBothBranches = 2 };

// noiseblk: ipar = (seed, mode); rpar = deviations[n], means[n], n = outsz[0].
namespace noiseblk_slots = vexil::slots::noiseblk;

// awgn: rpar = the companion noise's deviation and mean.
namespace awgn_slots = vexil::slots::awgn;

// ref_noise: rpar = (c, mu, T); z = (jitter, toggle); event outputs: the
// ideal tick, then the two jittered ticks in turn.
namespace ref_noise_slots = vexil::slots::ref_noise;
enum ClockOutput { kIdealTick = 0, kFirstJitteredTick = 1, kSecondJitteredTick = 2, kTicks = 3 };

// Redraws allowed for one jitter value.  With any sensible period and mean
// nearly every draw passes the bound; reaching this many means the bound
// cannot be met (a mean far outside it, a NaN factor), and the loop must end.
constexpr int kMaxJitterDraws = 10000;

// The outputs a noiseblk mode writes: cosine-only and sine-only modes put
// their branch on output 1, the pair mode fills outputs 1 and 2.
int noise_outputs(int mode) { return mode == kBothBranches ? 2 : 1; }

bool noise_fits(const scicos_block *block, int n, int mode) {
    const int outputs = noise_outputs(mode);
    return vexil::holds(block->nrpar, 2 * int64_t{n}) && vexil::has_ports(block, 0, outputs) &&
           vexil::output_size(block, outputs - 1) >= n;
}

bool known_noise_mode(int mode) { return mode >= kCosineBranch && mode <= kBothBranches; }

}  // namespace

extern "C" {

// Job 6 seeds the shared random source; job 1 writes the noise of the mode.
void noiseblk(scicos_block *block, int flag) {
    if (flag == VEXIL_JOB_REINIT) {
        if (!vexil::holds(block->nipar, noiseblk_slots::kSeed + 1)) return vexil::refuse_layout();
        vexil::rand_seed(vexil::as_word(block->ipar[noiseblk_slots::kSeed]));
        return;
    }
    if (flag != VEXIL_JOB_OUTPUTS) return;
    if (!vexil::holds(block->nipar, noiseblk_slots::kFixedIpar)) return vexil::refuse_layout();
    int n = vexil::output_size(block, 0);
    int mode = block->ipar[noiseblk_slots::kMode];
    if (n == 0 || !known_noise_mode(mode)) return;  // an unknown mode draws nothing
    if (!noise_fits(block, n, mode)) return vexil::refuse_layout();
    double *dev = block->rpar + noiseblk_slots::kDeviation;
    double *mean = dev + n;
    switch (mode) {
        case kCosineBranch: noiseblkv_c(&n, &mode, dev, mean, block->outptr[0], nullptr); break;
        case kSineBranch: noiseblkv_c(&n, &mode, dev, mean, nullptr, block->outptr[0]); break;
        default: noiseblkv_c(&n, &mode, dev, mean, block->outptr[0], block->outptr[1]); break;
    }
}

// Outputs = inputs + companion noise: the noise is drawn into the output
// buffers, then the input pair is added onto it in place.
void awgn(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    int n = vexil::output_size(block, 0);
    const bool fits = vexil::holds(block->nrpar, awgn_slots::kFixedRpar) && vexil::has_ports(block, 2, 2) &&
                      vexil::holds(vexil::input_size(block, 0), n) &&
                      vexil::holds(vexil::input_size(block, 1), n) &&
                      vexil::output_size(block, 1) >= n;
    if (!fits) return vexil::refuse_layout();
    int add = 1;
    double *noisy_i = block->outptr[0];
    double *noisy_q = block->outptr[1];
    noiseiq_c(&n, &block->rpar[awgn_slots::kDeviation], &block->rpar[awgn_slots::kMean], noisy_i, noisy_q);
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
        const double v = std::cos(u2 * vexil::kTwoPi) * std::sqrt(-(std::log(u1) * c)) + mu;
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

// Reference clock with jitter.  Job 1 draws the jitter (variance c/2, mean
// mu, integer part below T in magnitude); job 3 dates the ideal tick at
// t + T on event output 1 and the jittered tick at t + T + jitter on
// outputs 2 and 3 in turn.
//
// A period that is not positive, or a jitter that cannot meet the bound,
// is refused with VEXIL_ERROR_PARAMETER: the jitter state and output keep
// their values and no event is dated, instead of redrawing forever.
void ref_noise(SCICOS_ARGLIST_PARAMS) {
    using vexil::count_at;
    if (*flag == VEXIL_JOB_OUTPUTS) {
        const bool fits = vexil::holds(count_at(nrpar), ref_noise_slots::kFixedRpar) &&
                          vexil::holds(count_at(nz), ref_noise_slots::kJitter + 1) &&
                          vexil::has_ports(nullptr, nullptr, nout, outptr, 0, 1) &&
                          vexil::arglist_port_size(nout, outsz, 0) >= 1;
        if (!fits) return vexil::refuse_layout();
        const double period = rpar[ref_noise_slots::kPeriod];
        double jitter;
        if (!period_usable(period) ||
            !draw_bounded_jitter(rpar[ref_noise_slots::kLogFactor], rpar[ref_noise_slots::kMean], period, &jitter)) {
            return vexil::refuse_layout();
        }
        z[ref_noise_slots::kJitter] = jitter;
        outptr[0][0] = jitter;
    } else if (*flag == VEXIL_JOB_EVENT_DATES) {
        const bool fits = vexil::holds(count_at(nrpar), ref_noise_slots::kFixedRpar) &&
                          vexil::holds(count_at(nz), ref_noise_slots::kFixedZ) &&
                          vexil::holds(count_at(ntvec), kTicks);
        if (!fits) return vexil::refuse_layout();
        const double period = rpar[ref_noise_slots::kPeriod];
        if (!period_usable(period)) return;
        const double ideal = *t + period;
        tvec[kIdealTick] = ideal;
        if (z[ref_noise_slots::kToggle] == 0.0) {
            z[ref_noise_slots::kToggle] = 1.0;
            tvec[kFirstJitteredTick] = ideal + z[ref_noise_slots::kJitter];
        } else {
            z[ref_noise_slots::kToggle] = 0.0;
            tvec[kSecondJitteredTick] = ideal + z[ref_noise_slots::kJitter];
        }
    }
}

}  // extern "C"
