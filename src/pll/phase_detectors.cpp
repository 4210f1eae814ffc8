// Phase-frequency detectors and charge pumps.  The detector logic and the
// pump law live in the companion kernels; these blocks lay out the channels
// side by side (n = size of output 0) and make the calls in order.
#include "frame/scratch_area.h"
#include "vexil.h"
#include "vexil_lib.h"

extern "C" {

// Scalar detector: UP on output 0, DOWN on output 1.
void cpf(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    int one_channel = 1;
    int fired = block->nevprt;
    cpf_c(&one_channel, &fired, block->z, block->z + 1, block->outptr[0], block->outptr[1]);
}

// Detector with reset delays Q = rpar[0..n-1]; the kernel does every job,
// event dates included.  States SA, SB, SC side by side in z.
void cpft(scicos_block *block, int flag) {
    int n = block->outsz[0];
    int fired = block->nevprt;
    int job = flag;
    double *z = block->z;
    cpft_c(&n, &fired, &job, block->rpar, z, z + n, block->evout, block->outptr[0],
           block->outptr[1], z + 2 * n);
}

// Charge pump alone, on every job: UP on input 0, DOWN on input 1,
// C1, C2, C3 side by side in rpar, mode in ipar[0].
void pompecharge(scicos_block *block, int flag) {
    int n = block->outsz[0];
    int mode = block->ipar[0];
    double *rpar = block->rpar;
    chargepump_c(&n, block->inptr[0], block->inptr[1], rpar, &mode, rpar + n, rpar + 2 * n,
                 block->outptr[0]);
}

// Detector and charge pump in one block: UP and DOWN live only in a scratch
// area of 2n doubles during the output job.
void pfd(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    int n = block->outsz[0];
    // No channel, nothing to detect or pump; an empty area is not asked for.
    if (n <= 0) return;
    double *work = vexil::take_scratch(block, vexil::scratch_bytes(2, n));
    if (work == nullptr) return;
    double *up = work, *down = work + n;
    int fired = block->nevprt;
    int mode = block->ipar[0];
    double *rpar = block->rpar;
    cpf_c(&n, &fired, block->z, block->z + n, up, down);
    chargepump_c(&n, up, down, rpar, &mode, rpar + n, rpar + 2 * n, block->outptr[0]);
    vexil::give_back_scratch(block);
}

// Reset-delay detector and charge pump in one block: UP and DOWN live in the
// state, so the pump of an output job reads what the detector left there in
// that same job.  z = SA, SB, UP, DOWN, SC; rpar = Q, C1, C2, C3.
void pfdt(scicos_block *block, int flag) {
    int n = block->outsz[0];
    int fired = block->nevprt;
    int job = flag;
    double *z = block->z;
    double *rpar = block->rpar;
    double *up = z + 2 * n, *down = z + 3 * n;
    cpft_c(&n, &fired, &job, rpar, z, z + n, block->evout, up, down, z + 4 * n);
    if (flag != VEXIL_JOB_OUTPUTS) return;
    int mode = block->ipar[0];
    chargepump_c(&n, up, down, rpar + n, &mode, rpar + 2 * n, rpar + 3 * n, block->outptr[0]);
}

}  // extern "C"
