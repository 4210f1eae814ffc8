// PSK, QAM and IQ mappers: symbol indices onto the unit circle or onto a grid
// of odd integer levels, and the carrier multiplication that moves an (I, Q)
// pair to and from a carrier.  Every entry of a vector carries its own order
// (M, bits or frequency), so one block can hold channels of different orders.
#include <cmath>
#include <numbers>

#include "frame/frame.h"
#include "vexil.h"

extern "C" {

void modpsk(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS && flag != VEXIL_JOB_REINIT) return;
    modpskv_c(block->insz, block->ipar, block->inptr[0], block->outptr[0],
              block->outptr[1]);
}

void modqam(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS && flag != VEXIL_JOB_REINIT) return;
    int n = block->insz[0];
    modqamv_c(&n, block->ipar, block->inptr[0], block->outptr[0], block->outptr[1]);
}

// Multiplies (u1, u2) by [[cos w, sin w], [sin w, -cos w]], w = omega * t.
// The matrix is its own inverse, so the same body modulates and demodulates:
// two instances on one time base cancel.
void modiq(SCICOS_ARGLIST_PARAMS) {
    if (*flag != VEXIL_JOB_OUTPUTS) return;
    const int n = insz[0];
    const double *u1 = inptr[0];
    const double *u2 = inptr[1];
    double *y1 = outptr[0];
    double *y2 = outptr[1];
    const double time = *t;
    for (int i = 0; i < n; ++i) {
        const double w = rpar[i] * time;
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
