// Serial/parallel conversion: convsp gathers successive scalar samples into
// a vector, convps hands out a vector's elements one per activation.  Both
// keep their count in the discrete state.
#include <cstdint>

#include "frame/blas_copy.h"
#include "frame/layout.h"
#include "slots/dsp.h"
#include "vexil.h"
#include "vexil_common/integers.h"

namespace {

using vexil::holds;
using vexil::arglist_port_size;

// convps state: the next element to send.
namespace convps_slots = vexil::slots::convps;

}  // namespace

extern "C" {

// z[0..N-1] holds the samples gathered so far and z[N] their count; the
// vector is output at the activation after it is complete.  A count outside
// 0..N (only a wrong initial state gives one) starts a new vector.
void convsp(SCICOS_ARGLIST_PARAMS) {
    if (*flag != VEXIL_JOB_OUTPUTS) return;
    int N = arglist_port_size(nout, outsz, 0);
    if (N < 1 || !holds(*nz, int64_t{N} + 1) || !vexil::has_ports(nin, inptr, nout, outptr, 1, 1) ||
        !holds(arglist_port_size(nin, insz, 0), 1))
        return vexil::refuse_layout();
    double *gathered = z;
    double *count = &z[N];
    int k = vexil::to_int(*count);
    if (k < 0 || k > N) k = 0;
    if (k == N) {
        vexil::blas_copy(&N, gathered, outptr[0]);
        gathered[0] = inptr[0][0];
        *count = 1.0;
        return;
    }
    gathered[k] = inptr[0][0];
    *count = k + 1;
}

// z[0] is the index of the next element to send; after the last one the
// vector starts again.  An index outside 0..N restarts it too.
void convps(SCICOS_ARGLIST_PARAMS) {
    if (*flag != VEXIL_JOB_OUTPUTS) return;
    const int N = arglist_port_size(nin, insz, 0);
    if (N < 1 || !holds(*nz, convps_slots::kFixedZ) ||
        !vexil::has_ports(nin, inptr, nout, outptr, 1, 1) ||
        !holds(arglist_port_size(nout, outsz, 0), 1))
        return vexil::refuse_layout();
    const int k = vexil::to_int(z[convps_slots::kNextElement]);
    if (k < 0 || k >= N) {
        outptr[0][0] = inptr[0][0];
        z[convps_slots::kNextElement] = 1.0;
        return;
    }
    outptr[0][0] = inptr[0][k];
    z[convps_slots::kNextElement] = k + 1;
}

}  // extern "C"
