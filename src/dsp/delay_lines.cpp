// ndelay: parallel delay lines of individual lengths, one per element of
// the input vector, kept back to back in the discrete state.
#include <cstdint>
#include <cstring>

#include "frame/host_services.h"
#include "vexil.h"

extern "C" {

// Line c holds L[c] = ipar[c] values, oldest first, from the sum of the
// lengths before it.  A line shorter than 1 has nothing to delay and is
// left alone (its output too), and so is a line that would reach past the
// state.
void ndelay(SCICOS_ARGLIST_PARAMS) {
    if (*flag != VEXIL_JOB_OUTPUTS && *flag != VEXIL_JOB_STATE_UPDATE) return;
    const int n = insz[0];
    const double *u = inptr[0];
    double *y = outptr[0];
    int64_t offset = 0;
    for (int c = 0; c < n; ++c) {
        const int64_t length = ipar[c];
        if (length < 1) continue;
        if (offset + length > *nz) return;
        double *line = z + offset;
        if (*flag == VEXIL_JOB_OUTPUTS) {
            y[c] = line[0];
        } else {
            std::memmove(line, line + 1, static_cast<size_t>(length - 1) * sizeof(double));
            line[length - 1] = u[c];
        }
        offset += length;
    }
}

}  // extern "C"
