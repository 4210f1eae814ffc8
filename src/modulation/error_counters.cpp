// Bit-error counters: running counts kept in the discrete state and shown on
// output element 0.  They count; a diagram forms a rate from the count.
#include <bit>
#include <cstdint>

#include "frame/layout.h"
#include "vexil.h"
#include "vexil_common/integers.h"

namespace {

// teb state.
enum TebState {
    kTebErrorCount = 0,  // nonzero entries counted so far
    kTebStates = 1,
};

// teb2 parameters and states.
enum Teb2Param {
    kTeb2Bits = 0,   // bits 0 ... bits-1 of each symbol are compared
    kTeb2Delay = 1,  // output jobs to see before comparing
    kTeb2Params = 2,
};
enum Teb2State {
    kTeb2ErrorCount = 0,  // differing bits counted so far
    kTeb2OutputJobs = 1,  // output jobs seen
    kTeb2States = 2,
};

// Differing bits among the compared ones of n symbol pairs.  Cloned for the
// processors with a population-count instruction: without it each count is
// a call into the compiler's library, most of what the counter costs.
__attribute__((target_clones("popcnt", "default")))
long differing_bits(const double *sent, const double *decided, int n, uint32_t compared) {
    long differing = 0;
    for (int i = 0; i < n; ++i) {
        const uint32_t x = vexil::as_word(vexil::to_int(decided[i])) ^
                           vexil::as_word(vexil::to_int(sent[i]));
        differing += std::popcount(x & compared);
    }
    return differing;
}

// teb2 compares n symbols of each stream and shows its count on output 1;
// both of its jobs take the whole record.
bool teb2_fits(const scicos_block *block, int n) {
    using vexil::input_holds;
    return vexil::holds(block->nipar, kTeb2Params) && vexil::holds(block->nz, kTeb2States) &&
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
    if (!vexil::holds(*nz, kTebStates) || !ports.input_holds(0, n) || !ports.output_holds(0, 1))
        return vexil::refuse_layout();
    const double *u = ports.input(0);
    // Counted as an integer so the loop vectorises; the count stays exact in
    // the double state up to 2^53.
    long nonzero = 0;
    for (int i = 0; i < n; ++i) nonzero += (u[i] != 0.0);
    z[kTebErrorCount] = z[kTebErrorCount] + static_cast<double>(nonzero);
    outptr[0][0] = z[kTebErrorCount];
}

// Comparison begins once more than `delay` output jobs have been seen, which
// covers the delay of the chain between the two streams.
void teb2(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS && flag != VEXIL_JOB_STATE_UPDATE) return;
    const int n = vexil::input_size(block, 0);
    if (!teb2_fits(block, n)) return vexil::refuse_layout();
    double *z = block->z;
    if (flag == VEXIL_JOB_OUTPUTS) {
        block->outptr[0][0] = z[kTeb2ErrorCount];
        z[kTeb2OutputJobs] = z[kTeb2OutputJobs] + 1.0;
        return;
    }
    const int *ipar = block->ipar;
    if (vexil::to_int(z[kTeb2OutputJobs]) <= ipar[kTeb2Delay]) return;
    // Bits 0 ... bits-1 of the 32-bit two's-complement symbols; widths
    // beyond 32 compare the whole word.
    const uint32_t compared = vexil::low_mask(ipar[kTeb2Bits]);
    const double *sent = vexil::input_buffer(block, 0);
    const double *decided = vexil::input_buffer(block, 1);
    z[kTeb2ErrorCount] =
        z[kTeb2ErrorCount] + static_cast<double>(differing_bits(sent, decided, n, compared));
}

}  // extern "C"
