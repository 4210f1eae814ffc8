// PSK, QAM and IQ mappers: symbol indices onto the unit circle or onto a grid
// of odd integer levels, and the carrier multiplication that moves an (I, Q)
// pair to and from a carrier.  Every entry of a vector carries its own order
// (M, bits or frequency), so one block can hold channels of different orders.
#include <cmath>

#include "frame/layout.h"
#include "slots/modulation.h"
#include "vexil.h"

namespace {

using vexil::input_holds;
using vexil::output_holds;

// ipar[i] is the number of phases (modpsk) or the bits a symbol (modqam) of
// entry i; modiq: rpar[i] is the angular frequency of entry i.
constexpr int kPhasesSlot = vexil::slots::modpsk::kPhases;
constexpr int kBitsSlot = vexil::slots::modqam::kBits;
constexpr int kFrequencySlot = vexil::slots::modiq::kFrequency;

// The mappers read n symbols and the n orders from `order_slot` on, and
// write n I and n Q values.
bool mapper_fits(const scicos_block *block, int order_slot, int n) {
    return vexil::holds(block->nipar, order_slot + static_cast<int64_t>(n)) &&
           input_holds(block, 0, n) && output_holds(block, 0, n) && output_holds(block, 1, n);
}

}  // namespace

extern "C" {

void modpsk(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS && flag != VEXIL_JOB_REINIT) return;
    const int n = vexil::input_size(block, 0);
    if (!mapper_fits(block, kPhasesSlot, n)) return vexil::refuse_layout();
    if (n == 0) return;
    modpskv_c(block->insz, block->ipar + kPhasesSlot, block->inptr[0], block->outptr[0],
              block->outptr[1]);
}

void modqam(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS && flag != VEXIL_JOB_REINIT) return;
    int n = vexil::input_size(block, 0);
    if (!mapper_fits(block, kBitsSlot, n)) return vexil::refuse_layout();
    if (n == 0) return;
    modqamv_c(&n, block->ipar + kBitsSlot, block->inptr[0], block->outptr[0],
              block->outptr[1]);
}

// Multiplies (u1, u2) by [[cos w, sin w], [sin w, -cos w]], w = omega * t.
// The matrix is its own inverse, so the same body modulates and demodulates:
// two instances on one time base cancel.
void modiq(SCICOS_ARGLIST_PARAMS) {
    if (*flag != VEXIL_JOB_OUTPUTS) return;
    const vexil::ArgListPorts ports(nin, insz, inptr, nout, outsz, outptr);
    const int n = ports.input_size(0);
    const bool fits = vexil::holds(*nrpar, kFrequencySlot + static_cast<int64_t>(n)) &&
                      ports.input_holds(0, n) && ports.input_holds(1, n) &&
                      ports.output_holds(0, n) && ports.output_holds(1, n);
    if (!fits) return vexil::refuse_layout();
    if (n == 0) return;
    const double *omega = rpar + kFrequencySlot;
    const double *u1 = inptr[0];
    const double *u2 = inptr[1];
    double *y1 = outptr[0];
    double *y2 = outptr[1];
    const double time = *t;
    for (int i = 0; i < n; ++i) {
        const double w = omega[i] * time;
        const double c = std::cos(w);
        const double s = std::sin(w);
        const double a = u1[i];
        const double b = u2[i];
        y1[i] = c * a + s * b;
        y2[i] = s * a - c * b;
    }
}

void demodiq(SCICOS_ARGLIST_PARAMS) __attribute__((alias("modiq")));

}  // extern "C"
