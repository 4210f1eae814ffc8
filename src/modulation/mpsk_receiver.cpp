// M-PSK baseband receiver: matched filter, integrate and dump, sign decision
// and rate reduction on each of the I and Q channels, then the PSK decision,
// all by companion kernels working in a per-call scratch area of 12 segments.
#include <cstdint>

#include "frame/blas_copy.h"
#include "frame/companion_status.h"
#include "frame/layout.h"
#include "frame/scratch_area.h"
#include "slots/modulation.h"
#include "vexil.h"
#include "vexil_lib.h"

namespace {

using vexil::input_buffer;
using vexil::output_buffer;

constexpr int kReceiverSegments = 12;

// ipar: L matched-filter coefficients, N doubles in each scratch segment,
// F, P (where the integrator dumps in each symbol), K (which sample of each
// symbol is kept), M.
namespace slot = vexil::slots::mpskrec;

// The parameters of one call, read once; the real parameters and states sit
// behind the L coefficients and the two filter memories.
struct Receiver {
    int n;  // samples a call on each input
    int m;  // symbols a call
    int taps, segment_length, samples_per_symbol, dump_place, sample_place, phases;

    explicit Receiver(const scicos_block *block)
        : n(vexil::input_size(block, 0)), m(vexil::output_size(block, 0)),
          taps(block->ipar[slot::kTaps]), segment_length(block->ipar[slot::kSegmentLength]),
          samples_per_symbol(block->ipar[slot::kSamplesPerSymbol]), dump_place(block->ipar[slot::kDumpPlace]),
          sample_place(block->ipar[slot::kSamplePlace]), phases(block->ipar[slot::kPhases]) {}

    // Slots behind the coefficients rpar[0 ... L-1].
    int64_t integrator_gain() const { return taps; }
    int64_t amplitude() const { return int64_t{taps} + 1; }
    int64_t real_params() const { return int64_t{taps} + 2; }
    // States: two filter memories of L values, then the two integrators.
    int64_t i_filter_memory() const { return 0; }
    int64_t q_filter_memory() const { return taps; }
    int64_t i_integrator() const { return 2 * int64_t{taps}; }
    int64_t q_integrator() const { return 2 * int64_t{taps} + 1; }
    int64_t states() const { return 2 * int64_t{taps} + 2; }
};

// The block copies n samples and L coefficients into segments and reads its
// m symbols from them: a segment shorter than any of these would make the
// kernels work past the area.  The stages write n samples at most, and a
// filter without coefficients writes none, so more symbols than samples, or
// samples without coefficients, would be decided from entries no stage wrote.
// The record holds the coefficients, r and a, the two filter memories and
// the two integrator states.
bool receiver_fits(const scicos_block *block, const Receiver &p) {
    using vexil::input_holds;
    const int N = p.segment_length;
    return p.taps >= 0 && p.n >= 0 && p.m >= 0 && p.n <= N && p.taps <= N && p.m <= N &&
           p.m <= p.n && (p.n == 0 || p.taps >= 1) &&
           vexil::scratch_bytes(kReceiverSegments, N) >= 0 &&
           vexil::holds(block->nrpar, p.real_params()) && vexil::holds(block->nz, p.states()) &&
           input_holds(block, 0, p.n) && input_holds(block, 1, p.n) &&
           vexil::output_holds(block, 0, p.m);
}

}  // namespace

extern "C" {

// Segment use (I channel / Q channel):
//   0 / 6   input copy; 0 then holds the I integrator output and the reduced
//           I signal
//   2 / 8   coefficient copies; once the I filter has run, 2 holds the Q
//           integrator output and then the reduced Q signal
//   4 / 10  filter output, then sign decisions
//   1, 3, 5 / 7, 9, 11  filter scratch
void mpskrec(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS && flag != VEXIL_JOB_REINIT) return;
    if (!vexil::holds(block->nipar, slot::kFixedIpar)) return vexil::refuse_layout();
    Receiver p(block);
    if (!receiver_fits(block, p)) return vexil::refuse_layout();
    double *h = block->rpar;
    double r = block->rpar[p.integrator_gain()];
    double a = block->rpar[p.amplitude()];
    double *z = block->z;

    const int64_t bytes = vexil::scratch_bytes(kReceiverSegments, p.segment_length);
    double *area = vexil::take_scratch(block, bytes);
    if (area == nullptr) return;
    double *seg[kReceiverSegments];
    for (int k = 0; k < kReceiverSegments; ++k)
        seg[k] = area + static_cast<long>(k) * p.segment_length;

    vexil::blas_copy(&p.n, input_buffer(block, 0), seg[0]);
    vexil::blas_copy(&p.n, input_buffer(block, 1), seg[6]);
    vexil::blas_copy(&p.taps, h, seg[2]);
    vexil::blas_copy(&p.taps, h, seg[8]);

    // A filter that could not get its memory wrote nothing: the chain would
    // decide on stale segments, so the call ends there.
    convolr_c(&p.n, &p.taps, &p.segment_length, seg[0], seg[1], seg[2], seg[3], seg[4], seg[5],
              &z[p.i_filter_memory()]);
    if (vexil::companion_failed()) return vexil::give_back_scratch(block);
    convolr_c(&p.n, &p.taps, &p.segment_length, seg[6], seg[7], seg[8], seg[9], seg[10], seg[11],
              &z[p.q_filter_memory()]);
    if (vexil::companion_failed()) return vexil::give_back_scratch(block);
    intsym_c(&p.n, &p.samples_per_symbol, &p.dump_place, &r, seg[4], seg[0],
             &z[p.i_integrator()]);
    intsym_c(&p.n, &p.samples_per_symbol, &p.dump_place, &r, seg[10], seg[2],
             &z[p.q_integrator()]);
    comp_c(&p.n, &a, seg[0], seg[4]);
    comp_c(&p.n, &a, seg[2], seg[10]);
    sousecht_c(&p.n, &p.samples_per_symbol, &p.sample_place, seg[4], seg[0]);
    sousecht_c(&p.n, &p.samples_per_symbol, &p.sample_place, seg[10], seg[2]);
    demodpsk_c(&p.m, &p.phases, seg[0], seg[2], output_buffer(block, 0));

    vexil::give_back_scratch(block);
}

}  // extern "C"
