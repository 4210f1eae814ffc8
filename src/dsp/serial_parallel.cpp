// Serial/parallel conversion: convsp gathers successive scalar samples into
// a vector, convps hands out a vector's elements one per activation.  Both
// keep their count in the discrete state.
#include "frame/frame.h"
#include "frame/host_services.h"
#include "vexil.h"

extern "C" {

// z[0..N-1] holds the samples gathered so far and z[N] their count; the
// vector is output at the activation after it is complete.  A count outside
// 0..N (only a wrong initial state gives one) starts a new vector.
void convsp(SCICOS_ARGLIST_PARAMS) {
    if (*flag != VEXIL_JOB_OUTPUTS) return;
    int N = outsz[0];
    int k = vexil::to_int(z[N]);
    if (k < 0 || k > N) k = 0;
    if (k == N) {
        vexil::blas_copy(&N, z, outptr[0]);
        z[0] = inptr[0][0];
        z[N] = 1.0;
        return;
    }
    z[k] = inptr[0][0];
    z[N] = k + 1;
}

// z[0] is the index of the next element to send; after the last one the
// vector starts again.  An index outside 0..N restarts it too.
void convps(SCICOS_ARGLIST_PARAMS) {
    if (*flag != VEXIL_JOB_OUTPUTS) return;
    const int N = insz[0];
    if (N < 1) return;
    const int k = vexil::to_int(z[0]);
    if (k < 0 || k >= N) {
        outptr[0][0] = inptr[0][0];
        z[0] = 1.0;
        return;
    }
    outptr[0][0] = inptr[0][k];
    z[0] = k + 1;
}

}  // extern "C"
