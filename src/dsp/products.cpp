// Products of vectors: multport scales groups of one input by the elements
// of the other; vectmultcmplx multiplies complex vectors element by element
// through the companion kernel.
#include <algorithm>
#include <cstdint>

#include "frame/host_services.h"
#include "vexil.h"
#include "vexil_lib.h"

extern "C" {

// Element k of input 0 multiplies outputs k*m .. k*m+m-1 of input 1; the
// last element serves all the outputs left.  A group length below 1 or an
// empty input 0 gives no factor to use, and input 1 must cover the output:
// otherwise nothing is written.
void multport(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    const int64_t m = block->ipar[0];
    const int N0 = block->insz[0];
    const int64_t ny = block->outsz[0];
    if (m < 1 || N0 < 1 || block->insz[1] < ny) return;
    const double *factors = block->inptr[0];
    const double *u = block->inptr[1];
    double *y = block->outptr[0];
    int64_t start = 0;
    for (int k = 0; start < ny; ++k) {
        const int64_t end = (k == N0 - 1) ? ny : std::min(ny, start + m);
        const double a = factors[k];
        for (int64_t i = start; i < end; ++i) y[i] = a * u[i];
        start = end;
    }
}

// No job test: (out0 + i out1) = (in0 + i in1) * (in2 + i in3) on every call.
void vectmultcmplx(scicos_block *block, int flag) {
    int n = block->insz[0];
    double **u = block->inptr;
    cmplxm_c(&n, u[0], u[1], u[2], u[3], block->outptr[0], block->outptr[1]);
}

}  // extern "C"
