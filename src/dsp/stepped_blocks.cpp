// Blocks whose position steps on every nc events: dollar2, a delay line,
// and gainblk2, a gain taken in turn from a list.  Both print their state on
// every call, as probes for following a diagram's events.
#include <cstdint>
#include <cstdio>

#include "frame/frame.h"
#include "frame/host_services.h"
#include "vexil.h"

namespace {

// Position i in 0..nu-1 and event count j within it.  A position outside
// that range (only a wrong initial state gives one) is read as 0.
struct Step {
    int i;
    int64_t j;
};

Step read_step(const double *z, int nu) {
    int i = vexil::to_int(z[0]);
    if (i < 0 || i >= nu) i = 0;
    return Step{i, vexil::to_int(z[1])};
}

// One more event: after nc of them the position moves on, and wraps to 0
// after the last.  The count is kept in 64 bits so that no stored count can
// overflow when it is advanced.
void advance_and_store(Step s, int nu, int nc, double *i_slot, double *j_slot) {
    s.j = s.j + 1;
    if (s.j >= nc) {
        s.j = 0;
        s.i = s.i + 1;
        if (s.i >= nu) s.i = 0;
    }
    *i_slot = s.i;
    *j_slot = static_cast<double>(s.j);
}

}  // namespace

extern "C" {

// z[0..nu-1] is the delay line (nu = nz - 2), z[nu] the position and
// z[nu+1] the event count.
void dollar2(scicos_block *block, int flag) {
    const int nu = block->nz - 2;
    if (nu < 1) return;
    double *z = block->z;
    const int nc = block->ipar[0];
    const Step s = read_step(z + nu, nu);
    std::fprintf(stderr, "z: nu=%d,flag=%d,nc=%d,t=%f,i=%d,j=%d,nz=%d\n", nu, flag, nc,
                 get_scicos_time(), s.i, static_cast<int>(s.j), block->nz);
    if (flag == VEXIL_JOB_OUTPUTS) {
        block->outptr[0][0] = z[s.i];
    } else if (flag == VEXIL_JOB_STATE_UPDATE) {
        z[s.i] = block->inptr[0][0];
        advance_and_store(s, nu, nc, &z[nu], &z[nu + 1]);
    }
}

// The gains are rpar[0..nu-1] (nu = nrpar); z[0] is the index of the
// current gain and z[1] the event count.
void gainblk2(scicos_block *block, int flag) {
    const int nu = block->nrpar;
    if (nu < 1 || block->nz < 2) return;
    double *z = block->z;
    const int nc = block->ipar[0];
    const Step s = read_step(z, nu);
    std::fprintf(stderr, "gain : nu=%d,flag=%d,nc=%d,i=%d,j=%d,nz=%d,rpar=%f\n", nu, flag,
                 nc, s.i, static_cast<int>(s.j), block->nz, block->rpar[s.i]);
    if (flag == VEXIL_JOB_OUTPUTS) {
        block->outptr[0][0] = block->inptr[0][0] * block->rpar[s.i];
    } else if (flag == VEXIL_JOB_STATE_UPDATE) {
        advance_and_store(s, nu, nc, &z[0], &z[1]);
    }
}

}  // extern "C"
