// Bit-error counters: running counts kept in the discrete state and shown on
// output element 0.  They count; a diagram forms a rate from the count.
#include <bit>

#include "frame/frame.h"
#include "vexil.h"

extern "C" {

// Counts the nonzero entries of its input (NaN counts: it is not 0).  Every
// output job counts again, even for the same inputs.
void teb(SCICOS_ARGLIST_PARAMS) {
    if (*flag != VEXIL_JOB_OUTPUTS) return;
    const int n = insz[0];
    const double *u = inptr[0];
    // Counted as an integer so the loop vectorises; the count stays exact in
    // the double state up to 2^53.
    long nonzero = 0;
    for (int i = 0; i < n; ++i) nonzero += (u[i] != 0.0);
    z[0] = z[0] + static_cast<double>(nonzero);
    outptr[0][0] = z[0];
}

// z[0]: differing bits counted so far; z[1]: output jobs seen.  Comparison
// begins once more than ipar[1] output jobs have been seen, which covers the
// delay of the chain between the two streams.
void teb2(scicos_block *block, int flag) {
    double *z = block->z;
    if (flag == VEXIL_JOB_OUTPUTS) {
        block->outptr[0][0] = z[0];
        z[1] = z[1] + 1.0;
        return;
    }
    if (flag != VEXIL_JOB_STATE_UPDATE) return;
    const int *ipar = block->ipar;
    if (vexil::to_int(z[1]) <= ipar[1]) return;
    // Bits 0 ... ipar[0]-1 of the 32-bit two's-complement symbols; widths
    // beyond 32 compare the whole word.
    const uint32_t compared = vexil::low_mask(ipar[0]);
    const int n = block->insz[0];
    const double *sent = block->inptr[0];
    const double *decided = block->inptr[1];
    long differing = 0;
    for (int i = 0; i < n; ++i) {
        const uint32_t x = vexil::as_word(vexil::to_int(decided[i])) ^
                           vexil::as_word(vexil::to_int(sent[i]));
        differing += std::popcount(x & compared);
    }
    z[0] = z[0] + static_cast<double>(differing);
}

}  // extern "C"
