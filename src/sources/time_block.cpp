// The elapsed-time accumulator: each activation stands for 1/r time units.
//
// Its exported name is also the C library's time(), so this file declares it
// alone and includes nothing that brings in <time.h>.
#define VEXIL_DECLARE_TIME_BLOCK
#include "frame/layout.h"
#include "vexil.h"

namespace {

// rpar = rates[n]; z = accumulated times[n], n = outsz[0].
constexpr int kRates = 0;
constexpr int kElapsed = 0;

}  // namespace

extern "C" {

// Job 2: z += 1/r per element; jobs 1 and 6 show z, so an activation's
// output is the time accumulated up to the previous activation.
void time(scicos_block *block, int flag) {
    const int n = vexil::output_size(block, 0);
    double *z = block->z + kElapsed;
    if (flag == VEXIL_JOB_STATE_UPDATE) {
        if (n == 0) return;
        if (!vexil::holds(block->nz, n) || !vexil::holds(block->nrpar, n))
            return vexil::refuse_layout();
        const double *rate = block->rpar + kRates;
        for (int j = 0; j < n; ++j) z[j] = 1.0 / rate[j] + z[j];
    } else if (flag == VEXIL_JOB_OUTPUTS || flag == VEXIL_JOB_REINIT) {
        if (n == 0) return;
        if (!vexil::holds(block->nz, n) || !vexil::has_ports(block, 0, 1))
            return vexil::refuse_layout();
        double *y = block->outptr[0];
        for (int j = 0; j < n; ++j) y[j] = z[j];
    }
}

}  // extern "C"
