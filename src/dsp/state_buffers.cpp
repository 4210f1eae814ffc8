// Buffers kept in the discrete state, for the host to hand back after the
// simulation: z_buf stores successive input vectors, z_buft event times or
// the intervals between events.
#include <cstdint>

#include "frame/layout.h"
#include "vexil.h"
#include "vexil_common/integers.h"
#include "vexil_platform.h"

namespace {

using vexil::holds;
using vexil::holds_range;

// Integer parameters: z_buf reads the buffer length, z_buft its mode too.
// The state is the buffer, then (z_buft) the time of the previous event,
// then the write position.
enum BufferInteger { kBufferLength = 0, kMode = 1 };
constexpr int kVectorBufferIntegers = kBufferLength + 1;
constexpr int kTimeBufferIntegers = kMode + 1;
enum TimeRecord { kTimes = 0, kIntervals = 1 };

// Position after `step` more entries in a circular buffer of N: back to the
// start once the next entries would not all fit.
int64_t next_position(int64_t k, int64_t step, int64_t N) {
    return k + step < N ? k + step : 0;
}

}  // namespace

extern "C" {

// z[0..N-1] is the buffer and z[N] the write position.  The buffer length is
// expected to be a multiple of the input size, so that every vector lands
// whole inside the buffer; a position from which it would not is refused.
void z_buf(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_STATE_UPDATE) return;
    if (!holds(block->nipar, kVectorBufferIntegers) || !vexil::has_ports(block, 1, 0))
        return vexil::refuse_layout();
    const int N = block->ipar[kBufferLength];
    if (N < 1 || !holds(block->nz, int64_t{N} + 1)) return vexil::refuse_layout();
    double *z = block->z;
    double *position = &z[N];
    const int64_t k = vexil::to_int(*position);
    const int64_t n = vexil::input_size(block, 0);
    if (!holds_range(N, k, n)) return vexil::refuse_layout();
    const double *u = block->inptr[0];
    for (int64_t r = 0; r < n; ++r) z[k + r] = u[r];
    *position = static_cast<double>(next_position(k, n, N));
}

// z[0..N-1] is the buffer, z[N] the time of the previous event and z[N+1]
// the write position, which must lie inside the buffer.
void z_buft(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_STATE_UPDATE) return;
    if (!holds(block->nipar, kTimeBufferIntegers)) return vexil::refuse_layout();
    const int N = block->ipar[kBufferLength];
    if (N < 1 || !holds(block->nz, int64_t{N} + 2)) return vexil::refuse_layout();
    double *z = block->z;
    double *previous_time = &z[N];
    double *position = &z[N + 1];
    const int k = vexil::to_int(*position);
    if (k < 0 || k >= N) return vexil::refuse_layout();
    const double t = get_scicos_time();
    switch (block->ipar[kMode]) {
        case kTimes: z[k] = t; break;
        case kIntervals: z[k] = t - *previous_time; break;
        default: break;
    }
    *previous_time = t;
    *position = static_cast<double>(next_position(k, 1, N));
}

}  // extern "C"
