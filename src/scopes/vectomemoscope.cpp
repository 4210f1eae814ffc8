// vectomemoscope: the overlaid picture of the memory scope, nc curves of np
// points, taken whole from a vector input and redrawn at every activation.
#include "scopes/scope_window.h"
#include "vexil.h"

namespace {

using namespace vexil::scopes;

constexpr int kCurves = 2;  // nc

void redraw(int *ipar, double *rpar, double *values) {
    if (sample_count(ipar[kCurves], ipar[kPoints]) == 0) return;
    ScopeTitle title;
    begin_redraw(ipar, 0, title);
    draw_overlaid_curves(ipar, rpar, ipar[kCurves], ipar[kPoints], values, title);
}

}  // namespace

extern "C" void vectomemoscope(SCICOS_ARGLIST_PARAMS) {
    if (*flag == VEXIL_JOB_INIT) {
        use_record_driver();
        setup_2d_window(ipar, rpar, "011");
    } else if (*flag == VEXIL_JOB_STATE_UPDATE) {
        redraw(ipar, rpar, inptr[0]);
    }
}
