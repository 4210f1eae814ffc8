// Integrators of a vector signal, element by element: rectangle and
// trapezoid rules stepped once per activation, integrate-and-dump through
// the companion kernel, and a continuous integrator left to the solver.
// None resets or saturates.
#include <cstdint>

#include "frame/layout.h"
#include "sources/source_layout.h"
#include "slots/sources.h"
#include "vexil.h"
#include "vexil_lib.h"

namespace {

// int_euler and int_trap: rpar[0] the step h; z = sums[n] (, previous inputs[n]).
constexpr int kStep = vexil::slots::int_euler::kStep;
constexpr int kSums = vexil::slots::int_euler::kSum;
static_assert(kStep == vexil::slots::int_trap::kStep && kSums == vexil::slots::int_trap::kSum,
              "int_euler and int_trap share one layout");

// int_symb: ipar = (F, P), rpar[0] = the gain r, z[0] the running sum.
namespace int_symb_slots = vexil::slots::int_symb;

// A discrete integrator's job: its output job reads the step, the input and
// `states` n entries of z; its update reads the output (and, for the
// trapezoid, the input) into z.
bool integrator_fits(int flag, const int *nrpar, const int *nz, const int *nin,
                     double *const *inptr, const int *insz, const int *nout,
                     double *const *outptr, const int *outsz, int states, int n) {
    using vexil::count_at;
    if (!vexil::holds(count_at(nz), states * int64_t{n})) return false;
    if (flag == VEXIL_JOB_OUTPUTS && !vexil::holds(count_at(nrpar), kStep + 1)) return false;
    return vexil::sources::elementwise_ports_fit(nin, inptr, insz, nout, outptr, outsz, 1, n);
}

bool integrator_job(int flag) {
    return flag == VEXIL_JOB_OUTPUTS || flag == VEXIL_JOB_STATE_UPDATE;
}

}  // namespace

extern "C" {

// Job 1: y = u h + S; job 2: S = y.  The state moves only at job 2, so a
// repeated output job gives the same output.
void int_euler(SCICOS_ARGLIST_PARAMS) {
    const int n = vexil::arglist_port_size(nin, insz, 0);
    if (n == 0 || !integrator_job(*flag)) return;
    if (!integrator_fits(*flag, nrpar, nz, nin, inptr, insz, nout, outptr, outsz, 1, n))
        return vexil::refuse_layout();
    double *sum = z + kSums;
    double *y = outptr[0];
    if (*flag == VEXIL_JOB_OUTPUTS) {
        const double h = rpar[kStep];
        const double *u = inptr[0];
        for (int j = 0; j < n; ++j) y[j] = u[j] * h + sum[j];
    } else {
        for (int j = 0; j < n; ++j) sum[j] = y[j];
    }
}

// Job 1: y = (u + P) h/2 + S; job 2: S = y, P = u.  z holds S then P.
void int_trap(SCICOS_ARGLIST_PARAMS) {
    const int n = vexil::arglist_port_size(nin, insz, 0);
    if (n == 0 || !integrator_job(*flag)) return;
    if (!integrator_fits(*flag, nrpar, nz, nin, inptr, insz, nout, outptr, outsz, 2, n))
        return vexil::refuse_layout();
    const double *u = inptr[0];
    double *sum = z + kSums;
    double *previous = sum + n;
    double *y = outptr[0];
    if (*flag == VEXIL_JOB_OUTPUTS) {
        const double half_step = rpar[kStep] * 0.5;
        for (int j = 0; j < n; ++j) y[j] = (u[j] + previous[j]) * half_step + sum[j];
    } else {
        for (int j = 0; j < n; ++j) {
            sum[j] = y[j];
            previous[j] = u[j];
        }
    }
}

// Job 1: integrate and dump by the companion kernel, which keeps all of
// its memory (one running sum) in z.
void int_symb(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    int n = vexil::input_size(block, 0);
    const bool fits = vexil::holds(block->nipar, int_symb_slots::kFixedIpar) &&
                      vexil::holds(block->nrpar, int_symb_slots::kGain + 1) &&
                      vexil::holds(block->nz, int_symb_slots::kRunningSum + 1) && vexil::has_ports(block, 1, 1) &&
                      vexil::holds(vexil::output_size(block, 0), n);
    if (!fits) return vexil::refuse_layout();
    double gain = block->rpar[int_symb_slots::kGain];
    intsym_c(&n, &block->ipar[int_symb_slots::kSamplesPerSymbol], &block->ipar[int_symb_slots::kLastSample], &gain,
             block->inptr[0], block->outptr[0], block->z);
}

// Job 0: x' = u; job 1: y = x.
void nintegr(SCICOS_ARGLIST_PARAMS) {
    const int n = vexil::arglist_port_size(nin, insz, 0);
    if (n == 0) return;
    if (*flag == VEXIL_JOB_DERIVATIVES) {
        const bool fits = vexil::holds(vexil::count_at(nx), n) && xd != nullptr &&
                          vexil::has_ports(nin, inptr, nullptr, nullptr, 1, 0);
        if (!fits) return vexil::refuse_layout();
        const double *u = inptr[0];
        for (int j = 0; j < n; ++j) xd[j] = u[j];
    } else if (*flag == VEXIL_JOB_OUTPUTS) {
        const bool fits = vexil::holds(vexil::count_at(nx), n) &&
                          vexil::sources::elementwise_ports_fit(nin, inptr, insz, nout, outptr,
                                                                outsz, 0, n);
        if (!fits) return vexil::refuse_layout();
        double *y = outptr[0];
        for (int j = 0; j < n; ++j) y[j] = x[j];
    }
}

}  // extern "C"
