// Buffers kept in the discrete state, for the host to hand back after the
// simulation: z_buf stores successive input vectors, z_buft event times or
// the intervals between events.
#include <algorithm>
#include <cstdint>

#include "frame/frame.h"
#include "frame/host_services.h"
#include "vexil.h"

namespace {

enum TimeRecord { kTimes = 0, kIntervals = 1 };

// Position after `step` more entries in a circular buffer of N: back to the
// start once the next entries would not all fit.
int64_t next_position(int64_t k, int64_t step, int64_t N) {
    return k + step < N ? k + step : 0;
}

}  // namespace

extern "C" {

// z[0..N-1] is the buffer and z[N] the write position.  The buffer length is
// expected to be a multiple of the input size; whatever the position, only
// the entries that land inside z[0..N-1] are written.
void z_buf(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_STATE_UPDATE) return;
    const int N = block->ipar[0];
    if (N < 1 || N >= block->nz) return;
    double *z = block->z;
    const int64_t k = vexil::to_int(z[N]);
    const int64_t n = block->insz[0];
    const double *u = block->inptr[0];
    const int64_t first = std::max<int64_t>(0, -k);
    const int64_t end = std::min<int64_t>(n, N - k);
    for (int64_t r = first; r < end; ++r) z[k + r] = u[r];
    z[N] = static_cast<double>(next_position(k, n, N));
}

// z[0..N-1] is the buffer, z[N] the time of the previous event and z[N+1]
// the write position; a position outside the buffer writes no entry.
void z_buft(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_STATE_UPDATE) return;
    const int N = block->ipar[0];
    if (N < 1 || N > block->nz - 2) return;
    double *z = block->z;
    const int k = vexil::to_int(z[N + 1]);
    const double t = get_scicos_time();
    if (k >= 0 && k < N) {
        switch (block->ipar[1]) {
            case kTimes: z[k] = t; break;
            case kIntervals: z[k] = t - z[N]; break;
            default: break;
        }
    }
    z[N] = t;
    z[N + 1] = static_cast<double>(next_position(k, 1, N));
}

}  // extern "C"
