// MASH sigma-delta modulator of order 1, 2 or 3.  The arithmetic is the
// companion kernel's; the block lays out the stage states, the outputs and
// the buffers for the kernel's auxiliary outputs, and optionally maps the
// main output by an offset and a factor 0.5.
#include <cstdint>

#include "frame/layout.h"
#include "frame/scratch_area.h"
#include "slots/pll.h"
#include "vexil.h"
#include "vexil_lib.h"

namespace {

using vexil::holds;
namespace slot = vexil::slots::mash;

enum AuxiliaryRoute { kDiscardAuxiliary = 0, kAuxiliaryToOutput1 = 1 };

// Length of z the companion's modulator of order K reads and writes: the K
// stage states, then the past outputs of the later stages (none, one, three).
constexpr int kStateLength[4] = {0, 1, 3, 6};

// Doubles of scratch needed for the auxiliary buffers that do not go to
// output 1: one buffer for order 1, two for orders 2 and 3.
int scratch_buffers(int order, int route) {
    const int buffers = order == 1 ? 1 : 2;
    return route == kAuxiliaryToOutput1 ? buffers - 1 : buffers;
}

// z holds the order's stage states, then from z[order] the later stages'
// past outputs.
void run_kernel(int order, int *n, double *r, double *x, double *z, double *y,
                double *aux1, double *aux2) {
    double *stage_states = z, *past_outputs = z + order;
    switch (order) {
        case 1: mash1_c(n, r, x, stage_states, past_outputs, y, aux1); break;
        case 2: mash2_c(n, r, x, stage_states, past_outputs, y, aux1, aux2); break;
        default: mash3_c(n, r, x, stage_states, past_outputs, y, aux1, aux2); break;
    }
}

// y = (c + y) * 0.5: the kernel's -1/+1 levels read as 0/1 for c = 1.
void offset_and_halve(int n, double c, double *y) {
    for (int i = 0; i < n; ++i) y[i] = (c + y[i]) * 0.5;
}

}  // namespace

extern "C" {

// ipar = route of the first auxiliary output (1: output 1, 0: discarded),
// order K, offset c; z = K stage states, then the kernel's further state.
void mash(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    if (!holds(block->nipar, slot::kFixedIpar) || !vexil::has_ports(block, 1, 0))
        return vexil::refuse_layout();
    int n = block->insz[0];
    const int route = block->ipar[slot::kRoute];
    const int order = block->ipar[slot::kOrder];
    const int offset = block->ipar[slot::kOffset];
    // Routes other than 0 and 1 and orders outside 1..3 name no modulator
    // and no output layout: nothing is run.  No samples, nothing to do.
    if (route != kDiscardAuxiliary && route != kAuxiliaryToOutput1) return;
    if (order < 1 || order > 3) return;
    if (n <= 0) return;
    const int outputs = route == kAuxiliaryToOutput1 ? 2 : 1;
    const int buffers = scratch_buffers(order, route);
    const int64_t bytes = vexil::scratch_bytes(buffers, n);
    // A shorter state would have the kernel write past the end of z, a
    // shorter output past the end of the port.
    if (!holds(block->nz, kStateLength[order]) || !holds(block->nrpar, slot::kFixedRpar) ||
        !vexil::has_ports(block, 1, outputs) || vexil::output_size(block, 0) < n ||
        (outputs == 2 && vexil::output_size(block, 1) < n) || bytes < 0)
        return vexil::refuse_layout();

    double *work = nullptr;
    if (buffers > 0) {
        work = vexil::take_scratch(block, bytes);
        if (work == nullptr) return;
    }
    double r = block->rpar[slot::kLevel];
    double *aux1 = route == kAuxiliaryToOutput1 ? block->outptr[1] : work;
    double *aux2 = route == kAuxiliaryToOutput1 ? work : work + n;
    if (order == 1) aux2 = nullptr;
    double *y = block->outptr[0];
    run_kernel(order, &n, &r, block->inptr[0], block->z, y, aux1, aux2);
    if (offset != 0) offset_and_halve(n, static_cast<double>(offset), y);
    if (work != nullptr) vexil::give_back_scratch(block);
}

}  // extern "C"
