// Dividers, clocks and event delays: small event-processing blocks that
// count activations and schedule output events.  Argument-list blocks give
// absolute dates in tvec, the record-form block delays in evout; an event
// output left unwritten in a job 3 is one the host does not fire.
#include <cstdint>

#include "frame/layout.h"
#include "slots/pll.h"
#include "vexil.h"
#include "vexil_common/integers.h"

namespace {

using vexil::holds;

// divprogr and diviseur share one record: a delay, a modulus, a counter.
namespace divider = vexil::slots::divprogr;
namespace diviseur_slots = vexil::slots::diviseur;
static_assert(divider::kDelay == diviseur_slots::kDelay && divider::kModulus == diviseur_slots::kModulus &&
                  divider::kCount == diviseur_slots::kCount && divider::kFixedZ == diviseur_slots::kFixedZ &&
                  divider::kFixedRpar == diviseur_slots::kFixedRpar &&
                  divider::kFixedIpar == diviseur_slots::kFixedIpar,
              "divprogr and diviseur share divider_fits");
// diva: a count limit and its counter.
namespace diva_slots = vexil::slots::diva;
// cclck: two nested counters with their moduli, three event outputs; its
// events dated rpar[0] after the job.
namespace cclck_slots = vexil::slots::cclck;
constexpr int kCclckOutputs = 3;
// pevtdly: base delay, toggle, three event outputs.
namespace pevtdly_slots = vexil::slots::pevtdly;
constexpr int kPevtdlyOutputs = 3;

// The counts of an argument-list call, passed by address.
bool counts_hold(const int *count, int needed, const void *array) {
    return count != nullptr && holds(*count, needed) && (needed == 0 || array != nullptr);
}

// A divider's record: its counter, delay, modulus and the date of output 0.
bool divider_fits(const int *nz, const double *z, const int *nrpar, const double *rpar,
                  const int *nipar, const int *ipar, const int *ntvec, const double *tvec) {
    return counts_hold(nz, divider::kFixedZ, z) && counts_hold(nrpar, divider::kFixedRpar, rpar) &&
           counts_hold(nipar, divider::kFixedIpar, ipar) && counts_hold(ntvec, 1, tvec);
}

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
    if (!divider_fits(nz, z, nrpar, rpar, nipar, ipar, ntvec, tvec) ||
        !vexil::has_ports(nin, inptr, nout, outptr, 1, 0) || vexil::port_size(*nin, insz, 0) < 1)
        return vexil::refuse_layout();
    z[divider::kCount] = z[divider::kCount] + 1.0;
    // The sum is formed in 64 bits: a base modulus and an offset near the
    // ends of the 32-bit range must not overflow.
    const double modulus = static_cast<double>(static_cast<int64_t>(ipar[divider::kModulus]) +
                                               vexil::to_int(inptr[0][0]));
    divide(&z[divider::kCount], z[divider::kCount] >= modulus, *t, rpar[divider::kDelay], tvec);
}

// Fixed divider: one event every ipar[0] input events.  The test is an exact
// equality, so a count already beyond the modulus keeps growing.
void diviseur(SCICOS_ARGLIST_PARAMS) {
    if (*flag != VEXIL_JOB_EVENT_DATES) return;
    if (!divider_fits(nz, z, nrpar, rpar, nipar, ipar, ntvec, tvec))
        return vexil::refuse_layout();
    z[divider::kCount] = z[divider::kCount] + 1.0;
    divide(&z[divider::kCount], z[divider::kCount] == static_cast<double>(ipar[divider::kModulus]), *t, rpar[divider::kDelay], tvec);
}

// Counter with a level output: 1 while fewer than ipar[0] events came on
// event input 1 since the last event on input 2, 0 after.
void diva(SCICOS_ARGLIST_PARAMS) {
    if (*flag != VEXIL_JOB_REINIT && *flag != VEXIL_JOB_OUTPUTS) return;
    if (!vexil::has_ports(nin, inptr, nout, outptr, 0, 1) || vexil::port_size(*nout, outsz, 0) < 1)
        return vexil::refuse_layout();
    double *level = outptr[0];
    if (*flag == VEXIL_JOB_REINIT) {
        level[0] = 1.0;
        return;
    }
    if (!counts_hold(nz, diva_slots::kFixedZ, z) || !counts_hold(nipar, diva_slots::kFixedIpar, ipar))
        return vexil::refuse_layout();
    if (*nevprt == 1) {
        z[diva_slots::kCount] = z[diva_slots::kCount] + 1.0;
        level[0] = z[diva_slots::kCount] >= static_cast<double>(ipar[diva_slots::kLimit]) ? 0.0 : 1.0;
    } else if (*nevprt == 2) {
        z[diva_slots::kCount] = 0.0;
        level[0] = 1.0;
    }
}

// Cascaded clock: every activation fires exactly one of three outputs,
// chosen by a first-stage counter of modulus ipar[0] and a second-stage
// counter of modulus ipar[1].
void cclck(SCICOS_ARGLIST_PARAMS) {
    if (*flag != VEXIL_JOB_EVENT_DATES) return;
    if (!counts_hold(nz, cclck_slots::kFixedZ, z) || !counts_hold(nrpar, cclck_slots::kFixedRpar, rpar) ||
        !counts_hold(nipar, cclck_slots::kFixedIpar, ipar) || !counts_hold(ntvec, kCclckOutputs, tvec))
        return vexil::refuse_layout();
    const double date = *t + rpar[cclck_slots::kDelay];
    z[cclck_slots::kFirstCount] = z[cclck_slots::kFirstCount] + 1.0;
    if (z[cclck_slots::kFirstCount] != static_cast<double>(ipar[cclck_slots::kFirstModulus])) {
        tvec[0] = date;
        return;
    }
    z[cclck_slots::kFirstCount] = 0.0;
    z[cclck_slots::kSecondCount] = z[cclck_slots::kSecondCount] + 1.0;
    if (z[cclck_slots::kSecondCount] != static_cast<double>(ipar[cclck_slots::kSecondModulus])) {
        tvec[1] = date;
        return;
    }
    z[cclck_slots::kSecondCount] = 0.0;
    tvec[2] = date;
}

// Phase-shifted event delay: output 0 after the base delay d, and outputs 1
// and 2 in turn after d shifted by the fraction u/2pi of d, for a phase u
// strictly inside (-2pi, 2pi).
void pevtdly(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_EVENT_DATES) return;
    if (!holds(block->nrpar, pevtdly_slots::kFixedRpar) || !holds(block->nz, pevtdly_slots::kFixedZ) ||
        !holds(block->nevout, kPevtdlyOutputs) || block->evout == nullptr ||
        !vexil::has_ports(block, 1, 0) || vexil::input_size(block, 0) < 1)
        return vexil::refuse_layout();
    const double d = block->rpar[pevtdly_slots::kBaseDelay];
    const double u = block->inptr[0][0];
    double *z = block->z;
    block->evout[0] = d;
    // Written as the negation of the in-range test so that NaN stops too.
    if (!(u < vexil::kTwoPi && u > -vexil::kTwoPi)) return;
    const double delay = d * (u / vexil::kTwoPi + 1.0);
    if (z[pevtdly_slots::kToggle] == 0.0) {
        z[pevtdly_slots::kToggle] = 1.0;
        block->evout[1] = delay;
    } else {
        z[pevtdly_slots::kToggle] = 0.0;
        block->evout[2] = delay;
    }
}

}  // extern "C"
