// vectorscope: one input vector drawn over fixed abscissae, as a curve or
// (display option bit 1) as vertical bars, redrawn at every activation; the
// last vector drawn stays in z.
#include <algorithm>

#include "scopes/scope_window.h"
#include "frame/host_graphics.h"
#include "vexil.h"

namespace {

using namespace vexil::scopes;

constexpr int kBarsOption = 2;

void redraw(double *z, int *ipar, double *rpar, const double *input) {
    int np = ipar[kPoints];
    if (np < 1) return;
    std::copy(input, input + np, z);
    ScopeTitle title;
    begin_redraw(ipar, 0, title);
    PlotFrame frame = plot_frame(rpar);
    int one = 1;
    double *abscissae = rpar + 4;
    if (ipar[kOptions] & kBarsOption) {
        plot2d3_("gnn", abscissae, z, &one, &np, &ipar[kColour], "111", title.text,
                 frame.bounds, frame.graduations, 0, 0, 0);
    } else {
        plot2d_(abscissae, z, &one, &np, &ipar[kColour], "111", title.text, frame.bounds,
                frame.graduations, 0, 0);
    }
    grid_if_asked(ipar);
}

}  // namespace

extern "C" void vectorscope(SCICOS_ARGLIST_PARAMS) {
    // The driver is chosen at every call, whatever the job.
    use_record_driver();
    if (*flag == VEXIL_JOB_INIT) {
        setup_2d_window(ipar, rpar, "111");
    } else if (*flag == VEXIL_JOB_STATE_UPDATE) {
        redraw(z, ipar, rpar, inptr[0]);
    }
}
