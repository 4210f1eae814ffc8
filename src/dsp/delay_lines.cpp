// ndelay: parallel delay lines of individual lengths, one per element of
// the input vector, kept back to back in the discrete state.
#include <cstdint>
#include <cstring>

#include "frame/layout.h"
#include "vexil.h"

namespace {

using vexil::holds;
using vexil::arglist_port_size;

// Every line has at least one place (a line of none has no oldest value and
// no last place to store into), the lengths of all n lines are in ipar, and
// the lines together fit in z.
bool lines_fit(const int *ipar, int nipar, int nz, int64_t n) {
    if (!holds(nipar, n)) return false;
    int64_t total = 0;
    for (int64_t c = 0; c < n; ++c) {
        if (ipar[c] < 1) return false;
        total += ipar[c];
    }
    return holds(nz, total);
}

}  // namespace

extern "C" {

// Line c holds L[c] = ipar[c] values, oldest first, from the sum of the
// lengths before it.
void ndelay(SCICOS_ARGLIST_PARAMS) {
    if (*flag != VEXIL_JOB_OUTPUTS && *flag != VEXIL_JOB_STATE_UPDATE) return;
    const int n = arglist_port_size(nin, insz, 0);
    if (!vexil::has_ports(nin, inptr, nout, outptr, 1, 1) ||
        !holds(arglist_port_size(nout, outsz, 0), n) || !lines_fit(ipar, *nipar, *nz, n))
        return vexil::refuse_layout();
    const double *u = inptr[0];
    double *y = outptr[0];
    const int *lengths = ipar;
    int64_t offset = 0;
    for (int c = 0; c < n; ++c) {
        const int64_t length = lengths[c];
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
