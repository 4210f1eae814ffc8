// Bit-error counters: running counts kept in the discrete state and shown on
// output element 0.  They count; a diagram forms a rate from the count.
#include <cstdint>

#include "frame/layout.h"
#include "modulation/kernel_variants.h"
#include "slots/modulation.h"
#include "vexil.h"
#include "vexil_common/integers.h"

namespace {

// teb: the nonzero entries counted so far.  teb2: bits 0 ... bits-1 of
// each symbol are compared after `delay` output jobs; the differing bits
// counted so far and the output jobs seen.
namespace teb_slots = vexil::slots::teb;
namespace teb2_slots = vexil::slots::teb2;

// Differing bits among the compared ones of n symbol pairs, by the widest
// variant this machine runs (bit_count_kernel.cpp).
long differing_bits(const double *sent, const double *decided, int n, uint32_t compared) {
    static const vexil::kernels::BitCounter count =
        vexil::kernels::first_that_runs(vexil::kernels::kBitCountVariants);
    return count(sent, decided, n, compared);
}

// teb2 compares n symbols of each stream and shows its count on output 1;
// both of its jobs take the whole record.
bool teb2_fits(const scicos_block *block, int n) {
    using vexil::input_holds;
    return vexil::holds(block->nipar, teb2_slots::kFixedIpar) && vexil::holds(block->nz, teb2_slots::kFixedZ) &&
           input_holds(block, 0, n) && input_holds(block, 1, n) &&
           vexil::output_holds(block, 0, 1);
}

}  // namespace

extern "C" {

// Counts the nonzero entries of its input (NaN counts: it is not 0).  Every
// output job counts again, even for the same inputs.
void teb(SCICOS_ARGLIST_PARAMS) {
    if (*flag != VEXIL_JOB_OUTPUTS) return;
    const vexil::ArgListPorts ports(nin, insz, inptr, nout, outsz, outptr);
    const int n = ports.input_size(0);
    if (!vexil::holds(*nz, teb_slots::kFixedZ) || !ports.input_holds(0, n) || !ports.output_holds(0, 1))
        return vexil::refuse_layout();
    const double *u = ports.input(0);
    // Counted as an integer so the loop vectorises; the count stays exact in
    // the double state up to 2^53.
    long nonzero = 0;
    for (int i = 0; i < n; ++i) nonzero += (u[i] != 0.0);
    z[teb_slots::kErrorCount] = z[teb_slots::kErrorCount] + static_cast<double>(nonzero);
    outptr[0][0] = z[teb_slots::kErrorCount];
}

// Comparison begins once more than `delay` output jobs have been seen, which
// covers the delay of the chain between the two streams.
void teb2(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS && flag != VEXIL_JOB_STATE_UPDATE) return;
    const int n = vexil::input_size(block, 0);
    if (!teb2_fits(block, n)) return vexil::refuse_layout();
    double *z = block->z;
    if (flag == VEXIL_JOB_OUTPUTS) {
        block->outptr[0][0] = z[teb2_slots::kErrorCount];
        z[teb2_slots::kOutputJobs] = z[teb2_slots::kOutputJobs] + 1.0;
        return;
    }
    const int *ipar = block->ipar;
    if (vexil::to_int(z[teb2_slots::kOutputJobs]) <= ipar[teb2_slots::kDelay]) return;
    // Bits 0 ... bits-1 of the 32-bit two's-complement symbols; widths
    // beyond 32 compare the whole word.
    const uint32_t compared = vexil::low_mask(ipar[teb2_slots::kBits]);
    const double *sent = vexil::input_buffer(block, 0);
    const double *decided = vexil::input_buffer(block, 1);
    z[teb2_slots::kErrorCount] =
        z[teb2_slots::kErrorCount] + static_cast<double>(differing_bits(sent, decided, n, compared));
}

}  // extern "C"
