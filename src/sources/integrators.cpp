// Integrators of a vector signal, element by element: rectangle and
// trapezoid rules stepped once per activation, integrate-and-dump through
// the companion kernel, and a continuous integrator left to the solver.
// None resets or saturates.
#include "vexil.h"
#include "vexil_lib.h"

extern "C" {

// Job 1: y = u h + S; job 2: S = y.  The state moves only at job 2, so a
// repeated output job gives the same output.
void int_euler(SCICOS_ARGLIST_PARAMS) {
    const int n = insz[0];
    if (n <= 0) return;
    const double h = rpar[0];
    double *sum = z;
    double *y = outptr[0];
    if (*flag == VEXIL_JOB_OUTPUTS) {
        const double *u = inptr[0];
        for (int j = 0; j < n; ++j) y[j] = u[j] * h + sum[j];
    } else if (*flag == VEXIL_JOB_STATE_UPDATE) {
        for (int j = 0; j < n; ++j) sum[j] = y[j];
    }
}

// Job 1: y = (u + P) h/2 + S; job 2: S = y, P = u.  z holds S then P.
void int_trap(SCICOS_ARGLIST_PARAMS) {
    const int n = insz[0];
    if (n <= 0) return;
    const double h = rpar[0];
    const double *u = inptr[0];
    double *sum = z;
    double *previous = z + n;
    double *y = outptr[0];
    if (*flag == VEXIL_JOB_OUTPUTS) {
        const double half_step = h * 0.5;
        for (int j = 0; j < n; ++j) y[j] = (u[j] + previous[j]) * half_step + sum[j];
    } else if (*flag == VEXIL_JOB_STATE_UPDATE) {
        for (int j = 0; j < n; ++j) {
            sum[j] = y[j];
            previous[j] = u[j];
        }
    }
}

// Job 1: integrate and dump by the companion kernel, which keeps all of
// its memory in z; ipar[0], ipar[1] and rpar[0] are its parameters.
void int_symb(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    int n = block->insz[0];
    double scale = block->rpar[0];
    intsym_c(&n, &block->ipar[0], &block->ipar[1], &scale, block->inptr[0], block->outptr[0],
             block->z);
}

// Job 0: x' = u; job 1: y = x.
void nintegr(SCICOS_ARGLIST_PARAMS) {
    const int n = insz[0];
    if (*flag == VEXIL_JOB_DERIVATIVES) {
        const double *u = inptr[0];
        for (int j = 0; j < n; ++j) xd[j] = u[j];
    } else if (*flag == VEXIL_JOB_OUTPUTS) {
        double *y = outptr[0];
        for (int j = 0; j < n; ++j) y[j] = x[j];
    }
}

}  // extern "C"
