// vectorscope: one input vector drawn over fixed abscissae, as a curve or
// (display option bit 1) as vertical bars, redrawn at every activation; the
// last vector drawn stays in z.
#include <algorithm>
#include <cstdint>

#include "frame/layout.h"
#include "scopes/scope_window.h"
#include "vexil.h"
#include "vexil_platform.h"

namespace {

using namespace vexil::scopes;

constexpr int kBarsOption = 2;

// A redraw reads the head and title, the plotting area and the np
// abscissae, np values of input 1, and keeps them in np entries of z.
bool redraw_fits(const int *nz, const int *nrpar, const int *nipar, const int *ipar,
                 const int *nin, double **inptr, const int *insz) {
    if (!head_fits(*nipar, ipar)) return false;
    const int np = ipar[kPoints];
    return np >= 1 && vexil::holds(*nz, np) &&
           vexil::holds(*nrpar, int64_t{kAbscissae} + np) && inputs_hold(nin, inptr, insz, 1, np);
}

void redraw(double *z, int *ipar, double *rpar, const double *input) {
    int np = ipar[kPoints];
    std::copy(input, input + np, z);
    ScopeTitle title;
    begin_redraw(ipar, 0, title);
    PlotFrame frame = plot_frame(rpar);
    int one = 1;
    double *abscissae = rpar + kAbscissae;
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
        if (!setup_2d_fits(*nipar, ipar, *nrpar)) return vexil::refuse_layout();
        setup_2d_window(ipar, rpar, "111");
    } else if (*flag == VEXIL_JOB_STATE_UPDATE) {
        if (!redraw_fits(nz, nrpar, nipar, ipar, nin, inptr, insz)) return vexil::refuse_layout();
        redraw(z, ipar, rpar, inptr[0]);
    }
}
