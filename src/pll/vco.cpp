// Voltage-controlled oscillator in discrete time, and its phase-to-event
// part alone.  Events are dated where the phase crosses successive
// thresholds, by linear interpolation between the phases of two activations.
#include <cmath>

#include "frame/host_services.h"
#include "vexil.h"
#include "vexil_lib.h"

namespace {

// vco states.
enum VcoState {
    kPhaseDeviation = 0,   // integrated phase deviation
    kLastDeviation = 1,    // frequency deviation of the last activation
    kPhase = 2,            // total phase at the last output job
    kPreviousPhase = 3,    // total phase at the previous activation
    kReference0 = 4,       // phase at which event output 0 last fired
    kStep0 = 5,            // phase step of event output 0
    kReference1 = 6,       // phase at which event output 1 last fired
};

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
    const double *rpar = block->rpar;
    const int *ipar = block->ipar;
    double *z = block->z;
    double v = block->inptr[0][0];
    if (ipar[1] != 0) v = rpar[4] * std::tanh(rpar[5] * v);
    double w = v * rpar[2];
    if (ipar[3] == 1) {
        int one_sample = 1, kind = 1;
        double spread = rpar[7], mean = rpar[6], noise = 0.0;
        noiseblk_c(&one_sample, &kind, &spread, &mean, &noise);
        w = noise + w;
    }
    z[kPhaseDeviation] = z[kPhaseDeviation] + (w + z[kLastDeviation]) * (rpar[0] * 0.5);
    z[kLastDeviation] = w;
    z[kPhase] = get_scicos_time() * rpar[1] + z[kPhaseDeviation];
    block->outptr[0][0] = std::cos(z[kPhase]);
}

void vco_event_dates(scicos_block *block) {
    const double h = block->rpar[0];
    const double s = block->rpar[3];
    double *z = block->z;
    z[kStep0] = block->ipar[0] == 1 ? s * block->inptr[1][0] : s;
    fire_on_threshold(h, z[kStep0], z[kPreviousPhase], z[kPhase], &z[kReference0],
                      &block->evout[0]);
    const int m = block->ipar[2];
    if (m != 0) {
        // Output 1 steps by M whole steps of rpar[3], never by input 1.
        fire_on_threshold(h, m * s, z[kPreviousPhase], z[kPhase], &z[kReference1],
                          &block->evout[1]);
    }
}

}  // namespace

extern "C" {

void vco(scicos_block *block, int flag) {
    switch (flag) {
        case VEXIL_JOB_OUTPUTS: vco_outputs(block); break;
        case VEXIL_JOB_EVENT_DATES: vco_event_dates(block); break;
        case VEXIL_JOB_STATE_UPDATE: block->z[kPreviousPhase] = block->z[kPhase]; break;
        default: break;
    }
}

// z[0] = phase seen at the previous event-date job, z[1] = phase at which
// the event last fired.
void vcoevt(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_EVENT_DATES) return;
    const double *rpar = block->rpar;
    const double step = block->ipar[0] == 1 ? rpar[1] * block->inptr[1][0] : rpar[1];
    double *z = block->z;
    const double phase = block->inptr[0][0];
    fire_on_threshold(rpar[0], step, z[0], phase, &z[1], &block->evout[0]);
    z[0] = phase;
}

}  // extern "C"
