// Blocks whose position steps on every nc events: dollar2, a delay line,
// and gainblk2, a gain taken in turn from a list.  Both print their state on
// every call, as probes for following a diagram's events.
#include <cstdint>
#include <cstdio>

#include "frame/layout.h"
#include "vexil.h"
#include "vexil_common/integers.h"
#include "vexil_platform.h"

namespace {

using vexil::holds;

// The one integer parameter: dollar2's events per position, gainblk2's
// events per gain.
enum DollarInteger { kEventsPerPosition = 0 };
enum GainInteger { kEventsPerGain = 0 };
constexpr int kSteppedIntegers = 1;

// The position and the count of events spent there: gainblk2's whole state
// (its position is the gain index), dollar2's after its delay line.
enum StepState { kPosition = 0, kEventCount = 1, kStepStates = 2 };

// Position i in 0..nu-1 and event count j within it.  A position outside
// that range (only a wrong initial state gives one) is read as 0.
struct Step {
    int i;
    int64_t j;
};

Step read_step(const double *step, int nu) {
    int i = vexil::to_int(step[kPosition]);
    if (i < 0 || i >= nu) i = 0;
    return Step{i, vexil::to_int(step[kEventCount])};
}

// One more event: after nc of them the position moves on, and wraps to 0
// after the last.  The count is kept in 64 bits so that no stored count can
// overflow when it is advanced.
void advance_and_store(Step s, int nu, int nc, double *step) {
    s.j = s.j + 1;
    if (s.j >= nc) {
        s.j = 0;
        s.i = s.i + 1;
        if (s.i >= nu) s.i = 0;
    }
    step[kPosition] = s.i;
    step[kEventCount] = static_cast<double>(s.j);
}

// One value in and one out, for the jobs that read and write them.
bool scalar_ports(const scicos_block *block) {
    return vexil::has_ports(block, 1, 1) && holds(vexil::input_size(block, 0), 1) &&
           holds(vexil::output_size(block, 0), 1);
}

}  // namespace

extern "C" {

// z[0..nu-1] is the delay line (nu = nz - 2), z[nu] the position and
// z[nu+1] the event count.
void dollar2(scicos_block *block, int flag) {
    const int nu = block->nz - kStepStates;
    if (nu < 1 || !holds(block->nipar, kSteppedIntegers) || !scalar_ports(block))
        return vexil::refuse_layout();
    double *z = block->z;
    double *step = z + nu;
    const int nc = block->ipar[kEventsPerPosition];
    const Step s = read_step(step, nu);
    std::fprintf(stderr, "z: nu=%d,flag=%d,nc=%d,t=%f,i=%d,j=%d,nz=%d\n", nu, flag, nc,
                 get_scicos_time(), s.i, static_cast<int>(s.j), block->nz);
    if (flag == VEXIL_JOB_OUTPUTS) {
        block->outptr[0][0] = z[s.i];
    } else if (flag == VEXIL_JOB_STATE_UPDATE) {
        z[s.i] = block->inptr[0][0];
        advance_and_store(s, nu, nc, step);
    }
}

// The gains are rpar[0..nu-1] (nu = nrpar); z[0] is the index of the
// current gain and z[1] the event count.
void gainblk2(scicos_block *block, int flag) {
    const int nu = block->nrpar;
    if (nu < 1 || !holds(block->nz, kStepStates) || !holds(block->nipar, kSteppedIntegers) ||
        !scalar_ports(block))
        return vexil::refuse_layout();
    double *step = block->z;
    const double *gains = block->rpar;
    const int nc = block->ipar[kEventsPerGain];
    const Step s = read_step(step, nu);
    std::fprintf(stderr, "gain : nu=%d,flag=%d,nc=%d,i=%d,j=%d,nz=%d,rpar=%f\n", nu, flag,
                 nc, s.i, static_cast<int>(s.j), block->nz, gains[s.i]);
    if (flag == VEXIL_JOB_OUTPUTS) {
        block->outptr[0][0] = block->inptr[0][0] * gains[s.i];
    } else if (flag == VEXIL_JOB_STATE_UPDATE) {
        advance_and_store(s, nu, nc, step);
    }
}

}  // extern "C"
