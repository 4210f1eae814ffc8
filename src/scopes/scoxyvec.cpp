// scoxyvec: the second vector input drawn against the first as one curve,
// the picture replaced at every activation.
#include "scopes/scope_window.h"
#include "frame/host_graphics.h"
#include "vexil.h"

namespace {

using namespace vexil::scopes;

void redraw(int *ipar, double *rpar, double *x, double *y) {
    int np = ipar[kPoints];
    if (np < 1) return;
    ScopeTitle title;
    begin_redraw(ipar, 1, title);
    PlotFrame frame = plot_frame(rpar);
    int one = 1;
    plot2d_(x, y, &one, &np, &ipar[kColour], "011", title.text, frame.bounds,
            frame.graduations, 0, 0);
    Legends(&one, &one, title.text);
    grid_if_asked(ipar);
}

}  // namespace

extern "C" void scoxyvec(SCICOS_ARGLIST_PARAMS) {
    if (*flag == VEXIL_JOB_INIT) {
        use_record_driver();
        setup_2d_window(ipar, rpar, "011");
    } else if (*flag == VEXIL_JOB_STATE_UPDATE) {
        redraw(ipar, rpar, inptr[0], inptr[1]);
    }
}
