// Dividers, clocks and event delays: small event-processing blocks that
// count activations and schedule output events.  Argument-list blocks give
// absolute dates in tvec, the record-form block delays in evout; an event
// output left unwritten in a job 3 is one the host does not fire.
#include <cstdint>

#include "frame/frame.h"
#include "vexil.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Stores the new count and dates output 0 at t + delay when it reaches the
// modulus; otherwise dates it in the past, which schedules nothing.
void divide(double *count, bool reached, double t, double delay, double *tvec) {
    if (reached) {
        tvec[0] = t + delay;
        *count = 0.0;
    } else {
        tvec[0] = t - 1.0;
    }
}

}  // namespace

extern "C" {

// Programmable divider: one event every N input events, N = ipar[0] plus the
// integer part of input 0, read afresh at every event.
void divprogr(SCICOS_ARGLIST_PARAMS) {
    if (*flag != VEXIL_JOB_EVENT_DATES) return;
    z[0] = z[0] + 1.0;
    // The sum is formed in 64 bits: a base modulus and an offset near the
    // ends of the 32-bit range must not overflow.
    const double modulus = static_cast<double>(static_cast<int64_t>(ipar[0]) +
                                               vexil::to_int(inptr[0][0]));
    divide(&z[0], z[0] >= modulus, *t, rpar[0], tvec);
}

// Fixed divider: one event every ipar[0] input events.  The test is an exact
// equality, so a count already beyond the modulus keeps growing.
void diviseur(SCICOS_ARGLIST_PARAMS) {
    if (*flag != VEXIL_JOB_EVENT_DATES) return;
    z[0] = z[0] + 1.0;
    divide(&z[0], z[0] == static_cast<double>(ipar[0]), *t, rpar[0], tvec);
}

// Counter with a level output: 1 while fewer than ipar[0] events came on
// event input 1 since the last event on input 2, 0 after.
void diva(SCICOS_ARGLIST_PARAMS) {
    double *level = outptr[0];
    if (*flag == VEXIL_JOB_REINIT) {
        level[0] = 1.0;
        return;
    }
    if (*flag != VEXIL_JOB_OUTPUTS) return;
    if (*nevprt == 1) {
        z[0] = z[0] + 1.0;
        level[0] = z[0] >= static_cast<double>(ipar[0]) ? 0.0 : 1.0;
    } else if (*nevprt == 2) {
        z[0] = 0.0;
        level[0] = 1.0;
    }
}

// Cascaded clock: every activation fires exactly one of three outputs,
// chosen by a first-stage counter of modulus ipar[0] and a second-stage
// counter of modulus ipar[1].
void cclck(SCICOS_ARGLIST_PARAMS) {
    if (*flag != VEXIL_JOB_EVENT_DATES) return;
    const double date = *t + rpar[0];
    z[0] = z[0] + 1.0;
    if (z[0] != static_cast<double>(ipar[0])) {
        tvec[0] = date;
        return;
    }
    z[0] = 0.0;
    z[1] = z[1] + 1.0;
    if (z[1] != static_cast<double>(ipar[1])) {
        tvec[1] = date;
        return;
    }
    z[1] = 0.0;
    tvec[2] = date;
}

// Phase-shifted event delay: output 0 after the base delay d, and outputs 1
// and 2 in turn after d shifted by the fraction u/2pi of d, for a phase u
// strictly inside (-2pi, 2pi).
void pevtdly(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_EVENT_DATES) return;
    const double d = block->rpar[0];
    const double u = block->inptr[0][0];
    double *z = block->z;
    block->evout[0] = d;
    // Written as the negation of the in-range test so that NaN stops too.
    if (!(u < kTwoPi && u > -kTwoPi)) return;
    const double delay = d * (u / kTwoPi + 1.0);
    if (z[0] == 0.0) {
        z[0] = 1.0;
        block->evout[1] = delay;
    } else {
        z[0] = 0.0;
        block->evout[2] = delay;
    }
}

}  // extern "C"
