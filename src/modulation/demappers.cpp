// Demappers and decisions: (I, Q) samples back to PSK or QAM symbol indices,
// and the sign decision (hard limiter).  They invert the mappers exactly on
// the constellation points.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "frame/frame.h"
#include "vexil.h"
#include "vexil_lib.h"

extern "C" {

void demodpsk(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    demodpskv_c(block->insz, block->ipar, block->inptr[0], block->inptr[1],
                block->outptr[0]);
}

void demodqam(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    int n = block->insz[0];
    demodqamv_c(&n, block->ipar, block->inptr[0], block->inptr[1], block->outptr[0]);
}

// One amplitude for every entry goes to the companion kernel; otherwise each
// entry has its own.
void comp(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    if (block->nrpar == 1) {
        comp_c(block->insz, block->rpar, block->inptr[0], block->outptr[0]);
    } else {
        compv_c(block->insz, block->rpar, block->inptr[0], block->outptr[0]);
    }
}

}  // extern "C"
