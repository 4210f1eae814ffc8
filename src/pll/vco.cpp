// Voltage-controlled oscillator in discrete time, and its phase-to-event
// part alone.  Events are dated where the phase crosses successive
// thresholds, by linear interpolation between the phases of two activations.
#include <cmath>

#include "frame/layout.h"
#include "slots/pll.h"
#include "vexil.h"
#include "vexil_lib.h"
#include "vexil_platform.h"

namespace {

using vexil::holds;

// vco: period h (integration step and date span), free-running angular
// frequency, gain, phase step between two events of output 0, the tanh
// pair (read only when saturating), the noise pair (read only when noise
// is on); ipar: step from input 1, saturate, M (output 1 every M steps, 0
// disables it), noise; z: integrated phase deviation, last frequency
// deviation, total phase at the last output job and at the previous
// activation, the phase at which each event output last fired and output
// 0's step.
namespace slot = vexil::slots::vco;
// vcoevt: period and phase step; step from input 1; the phase seen at the
// previous event-date job and the phase at which the event last fired.
namespace evt = vexil::slots::vcoevt;

// The real parameters an output job reads: the tanh pair only when it
// saturates, the noise pair only when noise is on.
int vco_reals_read(const int *ipar) {
    if (ipar[slot::kNoise] == 1) return slot::kNoiseSpread + 1;
    if (ipar[slot::kSaturate] != 0) return slot::kSaturationScale + 1;
    return slot::kPhaseStep + 1;
}

bool vco_output_job_fits(const scicos_block *block) {
    return holds(block->nipar, slot::kFixedIpar) && holds(block->nz, slot::kFixedZ) &&
           holds(block->nrpar, vco_reals_read(block->ipar)) && vexil::has_ports(block, 1, 1) &&
           vexil::input_size(block, 0) >= 1 && vexil::output_size(block, 0) >= 1;
}

bool vco_event_job_fits(const scicos_block *block) {
    if (!holds(block->nipar, slot::kFixedIpar) || !holds(block->nz, slot::kFixedZ) ||
        !holds(block->nrpar, slot::kPhaseStep + 1))
        return false;
    const int *ipar = block->ipar;
    const int event_outputs = ipar[slot::kStepsPerEvent] != 0 ? 2 : 1;
    if (!holds(block->nevout, event_outputs) || block->evout == nullptr) return false;
    if (ipar[slot::kStepFromInput] != 1) return true;
    return vexil::has_ports(block, 2, 0) && vexil::input_size(block, 1) >= 1;
}

// The delay, within one period h, at which the phase crossed `threshold`
// while it went from `previous` to `current`.  A phase that has not moved
// gives no span to interpolate in, and a span so small that the fraction
// overflows gives no usable date either: in both cases there is no date and
// the event is not scheduled.
bool crossing_delay(double h, double threshold, double previous, double current,
                    double *delay) {
    const double span = current - previous;
    if (span == 0.0) return false;
    const double d = h * (threshold - previous) / span;
    if (!std::isfinite(d)) return false;
    *delay = d;
    return true;
}

// Dates the event in *evout when the phase has advanced by `step` past the
// reference: its date is written only when one can be interpolated, and the
// reference advances by one step either way, so that it keeps up with the
// phase.
void fire_on_threshold(double h, double step, double previous, double current,
                       double *reference, double *evout) {
    if (!(current - *reference >= step)) return;
    double delay;
    if (crossing_delay(h, *reference + step, previous, current, &delay)) *evout = delay;
    *reference = *reference + step;
}

void vco_outputs(scicos_block *block) {
    if (!vco_output_job_fits(block)) return vexil::refuse_layout();
    const double *rpar = block->rpar;
    const int *ipar = block->ipar;
    double *z = block->z;
    double v = block->inptr[0][0];
    if (ipar[slot::kSaturate] != 0) v = rpar[slot::kSaturation] * std::tanh(rpar[slot::kSaturationScale] * v);
    double w = v * rpar[slot::kGain];
    if (ipar[slot::kNoise] == 1) {
        int one_sample = 1, kind = 1;
        double spread = rpar[slot::kNoiseSpread], mean = rpar[slot::kNoiseMean], noise = 0.0;
        noiseblk_c(&one_sample, &kind, &spread, &mean, &noise);
        w = noise + w;
    }
    z[slot::kPhaseDeviation] = z[slot::kPhaseDeviation] + (w + z[slot::kLastDeviation]) * (rpar[slot::kPeriod] * 0.5);
    z[slot::kLastDeviation] = w;
    z[slot::kPhase] = get_scicos_time() * rpar[slot::kFreeFrequency] + z[slot::kPhaseDeviation];
    block->outptr[0][0] = std::cos(z[slot::kPhase]);
}

void vco_event_dates(scicos_block *block) {
    if (!vco_event_job_fits(block)) return vexil::refuse_layout();
    const double h = block->rpar[slot::kPeriod];
    const double s = block->rpar[slot::kPhaseStep];
    double *z = block->z;
    z[slot::kStep0] = block->ipar[slot::kStepFromInput] == 1 ? s * block->inptr[1][0] : s;
    fire_on_threshold(h, z[slot::kStep0], z[slot::kPreviousPhase], z[slot::kPhase], &z[slot::kReference0],
                      &block->evout[0]);
    const int m = block->ipar[slot::kStepsPerEvent];
    if (m != 0) {
        // Output 1 steps by M whole steps of rpar[3], never by input 1.
        fire_on_threshold(h, m * s, z[slot::kPreviousPhase], z[slot::kPhase], &z[slot::kReference1],
                          &block->evout[1]);
    }
}

void vco_state_update(scicos_block *block) {
    if (!holds(block->nz, slot::kFixedZ)) return vexil::refuse_layout();
    block->z[slot::kPreviousPhase] = block->z[slot::kPhase];
}

bool vcoevt_fits(const scicos_block *block) {
    if (!holds(block->nrpar, evt::kFixedRpar) || !holds(block->nipar, evt::kFixedIpar) ||
        !holds(block->nz, evt::kFixedZ) || !holds(block->nevout, 1) || block->evout == nullptr)
        return false;
    const int inputs = block->ipar[evt::kStepFromInput] == 1 ? 2 : 1;
    return vexil::has_ports(block, inputs, 0) && vexil::input_size(block, 0) >= 1 &&
           (inputs == 1 || vexil::input_size(block, 1) >= 1);
}

}  // namespace

extern "C" {

void vco(scicos_block *block, int flag) {
    switch (flag) {
        case VEXIL_JOB_OUTPUTS: vco_outputs(block); break;
        case VEXIL_JOB_EVENT_DATES: vco_event_dates(block); break;
        case VEXIL_JOB_STATE_UPDATE: vco_state_update(block); break;
        default: break;
    }
}

void vcoevt(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_EVENT_DATES) return;
    if (!vcoevt_fits(block)) return vexil::refuse_layout();
    const double *rpar = block->rpar;
    const double step = block->ipar[evt::kStepFromInput] == 1
                            ? rpar[evt::kPhaseStep] * block->inptr[1][0]
                            : rpar[evt::kPhaseStep];
    double *z = block->z;
    const double phase = block->inptr[0][0];
    fire_on_threshold(rpar[evt::kPeriod], step, z[evt::kSeenPhase], phase, &z[evt::kReference],
                      &block->evout[0]);
    z[evt::kSeenPhase] = phase;
}

}  // extern "C"
