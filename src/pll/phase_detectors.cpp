// Phase-frequency detectors and charge pumps.  The detector logic and the
// pump law live in the companion kernels; these blocks lay out the channels
// side by side (n = size of output 0) and make the calls in order.
#include <cstdint>

#include "frame/layout.h"
#include "frame/scratch_area.h"
#include "slots/pll.h"
#include "vexil.h"
#include "vexil_lib.h"

namespace {

using vexil::holds;

// Charge-pump mode, the one integer parameter of every block with a pump.
namespace pump_slots = vexil::slots::pompecharge;
static_assert(pump_slots::kMode == vexil::slots::pfd::kMode && pump_slots::kMode == vexil::slots::pfdt::kMode &&
                  pump_slots::kFixedIpar == vexil::slots::pfd::kFixedIpar &&
                  pump_slots::kFixedIpar == vexil::slots::pfdt::kFixedIpar,
              "every block with a pump keeps its mode where pompecharge does");

// Vectors of n doubles side by side: vector k of a layout starts at k * n.
double *vector_at(double *base, int k, int n) {
    return base + static_cast<int64_t>(k) * n;
}

// The pump's parameter vectors C1, C2, C3 (pompecharge, pfd; in pfdt after
// the reset delays).
namespace pump {
enum Real { kSourceCurrent = 0, kSinkCurrent = 1, kLeakage = 2, kReals = 3 };
}
// cpf and pfd: the two flip-flops of each channel.
namespace pfd {
enum State { kSetA = 0, kSetB = 1, kStates = 2 };
}
// cpft: the flip-flops and the pending reset of each channel; the reset
// delays are its only parameters.
namespace cpft {
enum Real { kResetDelay = 0, kReals = 1 };
enum State { kSetA = 0, kSetB = 1, kResetPending = 2, kStates = 3 };
}
// pfdt: the detector's vectors with UP and DOWN kept between them, and the
// reset delays before the pump's parameters.
namespace pfdt {
enum Real { kResetDelay = 0, kSourceCurrent = 1, kSinkCurrent = 2, kLeakage = 3, kReals = 4 };
enum State { kSetA = 0, kSetB = 1, kUp = 2, kDown = 3, kResetPending = 4, kStates = 5 };
}

// The reset-delay detectors date one reset per channel, at job 3 only.
bool dates_fit(const scicos_block *block, int flag, int n) {
    return flag != VEXIL_JOB_EVENT_DATES || (holds(block->nevout, n) && block->evout != nullptr);
}

bool pompecharge_fits(const scicos_block *block, int n) {
    return vexil::has_ports(block, 2, 1) && vexil::input_size(block, 0) >= n &&
           vexil::input_size(block, 1) >= n && holds(block->nipar, pump_slots::kFixedIpar) &&
           holds(block->nrpar, int64_t{pump::kReals} * n);
}

bool cpft_fits(const scicos_block *block, int flag, int n) {
    return vexil::has_ports(block, 0, 2) && vexil::output_size(block, 1) >= n &&
           holds(block->nz, int64_t{cpft::kStates} * n) &&
           holds(block->nrpar, int64_t{cpft::kReals} * n) &&
           dates_fit(block, flag, n);
}

bool pfdt_fits(const scicos_block *block, int flag, int n) {
    if (!holds(block->nz, int64_t{pfdt::kStates} * n) || !dates_fit(block, flag, n)) return false;
    // Jobs other than the output job reach the detector alone, which reads
    // only the reset delays.
    if (flag != VEXIL_JOB_OUTPUTS) return holds(block->nrpar, n);
    return vexil::has_ports(block, 0, 1) && holds(block->nipar, pump_slots::kFixedIpar) &&
           holds(block->nrpar, int64_t{pfdt::kReals} * n);
}

}  // namespace

extern "C" {

// Scalar detector: UP on output 0, DOWN on output 1.
void cpf(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    if (!holds(block->nz, pfd::kStates) || !vexil::has_ports(block, 0, 2) ||
        vexil::output_size(block, 0) < 1 || vexil::output_size(block, 1) < 1)
        return vexil::refuse_layout();
    int one_channel = 1;
    int fired = block->nevprt;
    double *z = block->z;
    cpf_c(&one_channel, &fired, z + pfd::kSetA, z + pfd::kSetB, block->outptr[0],
          block->outptr[1]);
}

// Detector with reset delays Q = rpar[0..n-1]; the kernel does every job,
// event dates included.  States SA, SB, SC side by side in z.
void cpft(scicos_block *block, int flag) {
    int n = vexil::output_size(block, 0);
    if (!cpft_fits(block, flag, n)) return vexil::refuse_layout();
    int fired = block->nevprt;
    int job = flag;
    double *z = block->z;
    cpft_c(&n, &fired, &job, vector_at(block->rpar, cpft::kResetDelay, n),
           vector_at(z, cpft::kSetA, n), vector_at(z, cpft::kSetB, n), block->evout,
           block->outptr[0], block->outptr[1], vector_at(z, cpft::kResetPending, n));
}

// Charge pump alone, on every job: UP on input 0, DOWN on input 1,
// C1, C2, C3 side by side in rpar, mode in ipar[0].
void pompecharge(scicos_block *block, int flag) {
    (void)flag;
    int n = vexil::output_size(block, 0);
    if (!pompecharge_fits(block, n)) return vexil::refuse_layout();
    int mode = block->ipar[pump_slots::kMode];
    double *rpar = block->rpar;
    chargepump_c(&n, block->inptr[0], block->inptr[1], vector_at(rpar, pump::kSourceCurrent, n),
                 &mode, vector_at(rpar, pump::kSinkCurrent, n), vector_at(rpar, pump::kLeakage, n),
                 block->outptr[0]);
}

// Detector and charge pump in one block: UP and DOWN live only in a scratch
// area of 2n doubles during the output job.
void pfd(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    int n = vexil::output_size(block, 0);
    // No channel, nothing to detect or pump; an empty area is not asked for.
    if (n <= 0) return;
    const int64_t bytes = vexil::scratch_bytes(2, n);
    if (bytes < 0 || !vexil::has_ports(block, 0, 1) ||
        !holds(block->nz, int64_t{pfd::kStates} * n) ||
        !holds(block->nrpar, int64_t{pump::kReals} * n) || !holds(block->nipar, pump_slots::kFixedIpar))
        return vexil::refuse_layout();
    double *work = vexil::take_scratch(block, bytes);
    if (work == nullptr) return;
    double *up = work, *down = work + n;
    int fired = block->nevprt;
    int mode = block->ipar[pump_slots::kMode];
    double *rpar = block->rpar;
    double *z = block->z;
    cpf_c(&n, &fired, vector_at(z, pfd::kSetA, n), vector_at(z, pfd::kSetB, n), up, down);
    chargepump_c(&n, up, down, vector_at(rpar, pump::kSourceCurrent, n), &mode,
                 vector_at(rpar, pump::kSinkCurrent, n), vector_at(rpar, pump::kLeakage, n),
                 block->outptr[0]);
    vexil::give_back_scratch(block);
}

// Reset-delay detector and charge pump in one block: UP and DOWN live in the
// state, so the pump of an output job reads what the detector left there in
// that same job.  z = SA, SB, UP, DOWN, SC; rpar = Q, C1, C2, C3.
void pfdt(scicos_block *block, int flag) {
    int n = vexil::output_size(block, 0);
    if (!pfdt_fits(block, flag, n)) return vexil::refuse_layout();
    int fired = block->nevprt;
    int job = flag;
    double *z = block->z;
    double *rpar = block->rpar;
    double *up = vector_at(z, pfdt::kUp, n), *down = vector_at(z, pfdt::kDown, n);
    cpft_c(&n, &fired, &job, vector_at(rpar, pfdt::kResetDelay, n), vector_at(z, pfdt::kSetA, n),
           vector_at(z, pfdt::kSetB, n), block->evout, up, down,
           vector_at(z, pfdt::kResetPending, n));
    if (flag != VEXIL_JOB_OUTPUTS) return;
    int mode = block->ipar[pump_slots::kMode];
    chargepump_c(&n, up, down, vector_at(rpar, pfdt::kSourceCurrent, n), &mode,
                 vector_at(rpar, pfdt::kSinkCurrent, n), vector_at(rpar, pfdt::kLeakage, n),
                 block->outptr[0]);
}

}  // extern "C"
