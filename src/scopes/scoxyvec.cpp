// scoxyvec: the second vector input drawn against the first as one curve,
// the picture replaced at every activation.
#include "frame/layout.h"
#include "scopes/scope_window.h"
#include "vexil.h"
#include "vexil_platform.h"

namespace {

using namespace vexil::scopes;

// A redraw reads the head and title, the plotting area, and np values of
// each of the two inputs.
bool redraw_fits(const int *nrpar, const int *nipar, const int *ipar, const int *nin,
                 double **inptr, const int *insz) {
    if (!head_fits(*nipar, ipar) || !vexil::holds(*nrpar, kPlotArea)) return false;
    const int np = ipar[kPoints];
    return np >= 1 && inputs_hold(nin, inptr, insz, 2, np);
}

void redraw(int *ipar, double *rpar, double *x, double *y) {
    int np = ipar[kPoints];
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
        if (!setup_2d_fits(*nipar, ipar, *nrpar)) return vexil::refuse_layout();
        use_record_driver();
        setup_2d_window(ipar, rpar, "011");
    } else if (*flag == VEXIL_JOB_STATE_UPDATE) {
        if (!redraw_fits(nrpar, nipar, ipar, nin, inptr, insz)) return vexil::refuse_layout();
        redraw(ipar, rpar, inptr[0], inptr[1]);
    }
}
