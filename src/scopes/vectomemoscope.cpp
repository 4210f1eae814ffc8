// vectomemoscope: the overlaid picture of the memory scope, nc curves of np
// points, taken whole from a vector input and redrawn at every activation.
#include <cstdint>

#include "scopes/scope_window.h"
#include "frame/layout.h"
#include "vexil.h"

namespace {

using namespace vexil::scopes;

constexpr int kCurves = 2;  // nc

// A redraw reads the head and title, the plotting area and the np
// abscissae, and nc * np values of input 1.
bool redraw_fits(const int *nrpar, const int *nipar, const int *ipar, const int *nin,
                 double **inptr, const int *insz) {
    if (!head_fits(*nipar, ipar)) return false;
    const int64_t n = curve_samples(ipar[kCurves], ipar[kPoints]);
    return n > 0 && vexil::holds(*nrpar, int64_t{kAbscissae} + ipar[kPoints]) &&
           inputs_hold(nin, inptr, insz, 1, n);
}

void redraw(int *ipar, double *rpar, double *values) {
    ScopeTitle title;
    begin_redraw(ipar, 0, title);
    draw_overlaid_curves(ipar, rpar, ipar[kCurves], ipar[kPoints], values, title);
}

}  // namespace

extern "C" void vectomemoscope(SCICOS_ARGLIST_PARAMS) {
    if (*flag == VEXIL_JOB_INIT) {
        if (!setup_2d_fits(*nipar, ipar, *nrpar)) return vexil::refuse_layout();
        use_record_driver();
        setup_2d_window(ipar, rpar, "011");
    } else if (*flag == VEXIL_JOB_STATE_UPDATE) {
        if (!redraw_fits(nrpar, nipar, ipar, nin, inptr, insz)) return vexil::refuse_layout();
        redraw(ipar, rpar, inptr[0]);
    }
}
