// Shaped symbol generator: random (or given) symbols mapped to antipodal
// values or M-PSK points, raised to F samples a symbol and shaped by a FIR
// filter, all by companion kernels.  Counter mode makes one sample a call
// and filters sample by sample; block mode makes a whole block of symbols a
// call and filters it in a per-call scratch area.
#include <cstdint>

#include "frame/blas_copy.h"
#include "frame/companion_status.h"
#include "frame/layout.h"
#include "frame/scratch_area.h"
#include "slots/modulation.h"
#include "vexil.h"
#include "vexil_common/integers.h"
#include "vexil_lib.h"

namespace {

using vexil::input_holds;
using vexil::output_holds;

// ipar: S (> 0 drawn, otherwise taken from input port 1), B (<= 1
// antipodal on output 1, > 1 M-PSK), M, F, K (passed to the rate increase
// in block mode), L filter coefficients, N (scratch segment length in block
// mode; 0: no filter), counter mode (nonzero: counter mode, 0: block mode).
// The coefficients h sit at rpar[0 ...], shared by the I and Q filters.
namespace slot = vexil::slots::gensymb;

// Counter mode states: the call counter, then the I filter memory and the
// Q filter memory (L values each).
constexpr int kCounterSlot = slot::kCounter;
constexpr int kCounterFilterMemorySlot = 1;
// Block mode with a filter: the I filter memory, then the Q filter memory.
constexpr int kBlockFilterMemorySlot = 0;

struct ShaperParams {
    int symbols;
    int bits;
    int phases;
    int samples_per_symbol;
    int insertion_place;
    int taps;
    int segment_length;

    bool psk() const { return bits > 1; }
    int channels() const { return psk() ? 2 : 1; }
};

ShaperParams read_params(const int *ipar) {
    return {ipar[slot::kSymbols], ipar[slot::kBits],           ipar[slot::kPhases],        ipar[slot::kSamplesPerSymbol],
            ipar[slot::kInsertionPlace], ipar[slot::kTaps], ipar[slot::kSegmentLength]};
}

// genint_c draws PSK indices of B bits (format 1) or antipodal values (0).
int symbol_format(int B) { return B > 1 ? 1 : 0; }

// A symbol a call from input port 1 (S <= 0) needs at least one there, and
// every entry the input holds is mapped and filtered; drawn symbols fill S
// entries.  Element 0 of each output is written on every call.  The state
// holds the counter and a filter memory for each channel.
bool counter_mode_fits(const scicos_block *block, const ShaperParams &p) {
    const int64_t count = p.symbols > 0 ? p.symbols : vexil::input_size(block, 0);
    const int64_t written = count > 1 ? count : 1;
    return p.taps >= 0 && vexil::holds(block->nrpar, slot::kCoefficients + int64_t{p.taps}) &&
           vexil::holds(block->nz, kCounterFilterMemorySlot + int64_t{p.channels()} * p.taps) &&
           (p.symbols > 0 || input_holds(block, 0, written)) && output_holds(block, 0, written) &&
           (!p.psk() || output_holds(block, 1, written));
}

// One sample a call: the counter in z[0] runs 1 ... F, and a symbol is
// emitted when it reads F; in between element 0 of the outputs is 0.
void counter_mode(scicos_block *block, ShaperParams p) {
    if (!counter_mode_fits(block, p)) return vexil::refuse_layout();
    double *z = block->z;
    double *y1 = block->outptr[0];
    double *y2 = p.psk() ? block->outptr[1] : nullptr;
    double *h = block->rpar + slot::kCoefficients;
    double &counter = z[kCounterSlot];
    int S = p.symbols;
    if (vexil::to_int(counter) == p.samples_per_symbol) {
        counter = 1.0;
        if (S > 0) {
            int format = symbol_format(p.bits);
            genint_c(&S, &p.bits, &format, y1);
            if (p.psk()) modpsk_c(&S, &p.phases, y1, y1, y2);
        } else {
            y1[0] = block->inptr[0][0];
            S = block->insz[0];
            if (p.psk()) modpsk_c(&S, &p.phases, y1, y1, y2);
        }
    } else {
        y1[0] = 0.0;
        if (p.psk()) y2[0] = 0.0;
        counter = counter + 1.0;
    }
    if (S <= 0) S = block->insz[0];
    if (p.taps == 0) return;
    nfilter_c(&S, &p.taps, y1, h, y1, &z[kCounterFilterMemorySlot]);
    if (vexil::companion_failed()) return;
    if (p.psk()) {
        nfilter_c(&S, &p.taps, y2, h, y2, &z[kCounterFilterMemorySlot + p.taps]);
        if (vexil::companion_failed()) return;
    }
}

// Symbols a block-mode call produces: S drawn, the input's when S = 0, none
// when S < 0.
int64_t block_symbols(const scicos_block *block, const ShaperParams &p) {
    if (p.symbols > 0) return p.symbols;
    return p.symbols == 0 ? vexil::input_size(block, 0) : 0;
}

// Without a filter the symbols and raised samples go to the outputs and the
// mapped values to the state (I at z[0], Q at z[L]).
bool unfiltered_fits(const scicos_block *block, const ShaperParams &p, int64_t symbols,
                     int64_t raised) {
    const int64_t mapped_end = (p.psk() ? int64_t{p.taps} : 0) + symbols;
    const int64_t first_output = symbols > raised ? symbols : raised;
    return vexil::holds(block->nz, mapped_end) && output_holds(block, 0, first_output) &&
           (!p.psk() || output_holds(block, 1, raised));
}

// With filtering, segments hold the S symbols and mapped values, the S*F
// raised samples, the L coefficients, and the outsz[0] samples copied out;
// a segment too short for any of them is refused.  The filter must be given
// at least one sample and one coefficient: otherwise it writes nothing, and
// the outputs would be copied from a segment never written.  The state holds
// a filter memory for each channel.
bool filtered_fits(const scicos_block *block, const ShaperParams &p, int64_t symbols,
                   int64_t raised, int segments) {
    const int N = p.segment_length;
    const int out_len = vexil::output_size(block, 0);
    return raised >= 1 && p.taps >= 1 && symbols <= N && raised <= N && p.taps <= N &&
           out_len <= N &&
           vexil::scratch_bytes(segments, N) >= 0 &&
           vexil::holds(block->nrpar, slot::kCoefficients + int64_t{p.taps}) &&
           vexil::holds(block->nz, kBlockFilterMemorySlot + int64_t{p.channels()} * p.taps) &&
           output_holds(block, 0, out_len) && (!p.psk() || output_holds(block, 1, out_len));
}

bool block_mode_fits(const scicos_block *block, const ShaperParams &p, int segments) {
    if (p.segment_length < 0 || p.taps < 0 || p.samples_per_symbol < 0) return false;
    const int64_t symbols = block_symbols(block, p);
    const int64_t raised = symbols * p.samples_per_symbol;
    if (p.symbols == 0 && !input_holds(block, 0, symbols)) return false;
    if (p.segment_length == 0) return unfiltered_fits(block, p, symbols, raised);
    return filtered_fits(block, p, symbols, raised, segments);
}

// Where each stage of block mode writes: scratch segments when filtering,
// otherwise the outputs and the state.
struct ShaperBuffers {
    double *symbols, *mapped_i, *mapped_q, *raised_i, *raised_q;
};

// A whole block of symbols a call.  Segments (I / Q): 0 / - symbols, then the
// raised I signal; - / 6 raised Q; 2 / 8 coefficient copies; 4 / 10 mapped
// values, then the filtered signals; 1, 3, 5 / 7, 9, 11 filter scratch.
void block_mode(scicos_block *block, ShaperParams p) {
    const int segments = p.psk() ? 12 : 6;
    if (!block_mode_fits(block, p, segments)) return vexil::refuse_layout();
    int S = p.symbols;
    int N = p.segment_length;
    double *z = block->z;
    double *y1 = vexil::output_buffer(block, 0);
    double *y2 = p.psk() ? vexil::output_buffer(block, 1) : nullptr;
    double *seg[12] = {};
    ShaperBuffers buf{y1, z, z + p.taps, y1, y2};
    if (N > 0) {
        double *area = vexil::take_scratch(block, vexil::scratch_bytes(segments, N));
        if (area == nullptr) return;
        for (int k = 0; k < segments; ++k) seg[k] = area + static_cast<long>(k) * N;
        buf = {seg[0], seg[4], p.psk() ? seg[10] : nullptr, seg[0], p.psk() ? seg[6] : nullptr};
    }

    if (S > 0) {
        int format = symbol_format(p.bits);
        genint_c(&S, &p.bits, &format, buf.symbols);
    } else if (S == 0) {
        S = vexil::input_size(block, 0);
        vexil::blas_copy(&S, vexil::input_buffer(block, 0), buf.symbols);
    }
    if (p.psk()) {
        modpsk_c(&S, &p.phases, buf.symbols, buf.mapped_i, buf.mapped_q);
    } else {
        vexil::blas_copy(&S, buf.symbols, buf.mapped_i);
    }
    int hold = 1;
    surecht_c(&hold, &S, &p.samples_per_symbol, &p.insertion_place, buf.mapped_i, buf.raised_i);
    if (p.psk())
        surecht_c(&hold, &S, &p.samples_per_symbol, &p.insertion_place, buf.mapped_q, buf.raised_q);
    if (N == 0) return;

    double *h = block->rpar + slot::kCoefficients;
    vexil::blas_copy(&p.taps, h, seg[2]);
    if (p.psk()) vexil::blas_copy(&p.taps, h, seg[8]);
    // Fits in an int: the layout holds it within one segment.
    int raised_count = p.samples_per_symbol * S;
    // A filter that could not get its memory wrote nothing: the outputs would
    // be copied from segments never written.
    convolr_c(&raised_count, &p.taps, &N, seg[0], seg[1], seg[2], seg[3], seg[4], seg[5],
              &z[kBlockFilterMemorySlot]);
    if (vexil::companion_failed()) return vexil::give_back_scratch(block);
    if (p.psk()) {
        convolr_c(&raised_count, &p.taps, &N, seg[6], seg[7], seg[8], seg[9], seg[10], seg[11],
                  &z[kBlockFilterMemorySlot + p.taps]);
        if (vexil::companion_failed()) return vexil::give_back_scratch(block);
    }
    int out_len = vexil::output_size(block, 0);
    vexil::blas_copy(&out_len, seg[4], y1);
    if (p.psk()) vexil::blas_copy(&out_len, seg[10], y2);
    vexil::give_back_scratch(block);
}

}  // namespace

extern "C" {

void gensymb(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    if (!vexil::holds(block->nipar, slot::kFixedIpar)) return vexil::refuse_layout();
    const ShaperParams p = read_params(block->ipar);
    if (block->ipar[slot::kCounterMode] != 0) {
        counter_mode(block, p);
    } else {
        block_mode(block, p);
    }
}

}  // extern "C"
