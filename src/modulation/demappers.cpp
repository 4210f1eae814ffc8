// Demappers and decisions: (I, Q) samples back to PSK or QAM symbol indices,
// and the sign decision (hard limiter).  They invert the mappers exactly on
// the constellation points.
#include <cstdint>

#include "frame/layout.h"
#include "slots/modulation.h"
#include "vexil.h"
#include "vexil_lib.h"

namespace {

using vexil::input_holds;
using vexil::output_holds;

// ipar[i] is the number of phases (demodpsk) or the bits a symbol (demodqam)
// of entry i; comp: one amplitude for all entries, or one per entry, from
// rpar[0].
constexpr int kPhasesSlot = vexil::slots::demodpsk::kPhases;
constexpr int kBitsSlot = vexil::slots::demodqam::kBits;
constexpr int kAmplitudeSlot = vexil::slots::comp::kAmplitude;

// The demappers read n I and n Q values and the n orders from `order_slot`
// on, and write n decisions.
bool demapper_fits(const scicos_block *block, int order_slot, int n) {
    return vexil::holds(block->nipar, order_slot + static_cast<int64_t>(n)) &&
           input_holds(block, 0, n) && input_holds(block, 1, n) && output_holds(block, 0, n);
}

// A single amplitude serves every entry; otherwise each entry reads its own.
bool one_amplitude(const scicos_block *block) { return block->nrpar == kAmplitudeSlot + 1; }

bool comp_fits(const scicos_block *block, int n) {
    const bool amplitudes = one_amplitude(block) ||
                            vexil::holds(block->nrpar, kAmplitudeSlot + static_cast<int64_t>(n));
    return amplitudes && input_holds(block, 0, n) && output_holds(block, 0, n);
}

}  // namespace

extern "C" {

void demodpsk(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    const int n = vexil::input_size(block, 0);
    if (!demapper_fits(block, kPhasesSlot, n)) return vexil::refuse_layout();
    if (n == 0) return;
    demodpskv_c(block->insz, block->ipar + kPhasesSlot, block->inptr[0], block->inptr[1],
                block->outptr[0]);
}

// Decides by truncating each level, without rounding to the nearest one.
void demodqam(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    int n = vexil::input_size(block, 0);
    if (!demapper_fits(block, kBitsSlot, n)) return vexil::refuse_layout();
    if (n == 0) return;
    demodqamv_c(&n, block->ipar + kBitsSlot, block->inptr[0], block->inptr[1],
                block->outptr[0]);
}

// One amplitude for every entry goes to the companion kernel; otherwise each
// entry has its own.
void comp(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    const int n = vexil::input_size(block, 0);
    if (!comp_fits(block, n)) return vexil::refuse_layout();
    if (n == 0) return;
    double *amplitude = block->rpar + kAmplitudeSlot;
    if (one_amplitude(block)) {
        comp_c(block->insz, amplitude, block->inptr[0], block->outptr[0]);
    } else {
        compv_c(block->insz, amplitude, block->inptr[0], block->outptr[0]);
    }
}

}  // extern "C"
