// memoscope: one scalar signal stored sample by sample; when nc * np samples
// are in, the window is cleared and they are drawn as nc overlaid curves of
// np points.
#include "scopes/scope_window.h"
#include "frame/host_graphics.h"
#include "vexil.h"

namespace {

using namespace vexil::scopes;

constexpr int kCurves = 2;  // nc

void store_sample(double *z, int *ipar, double *rpar, double sample) {
    const int n = sample_count(ipar[kCurves], ipar[kPoints]);
    if (n == 0) return;
    double &index = z[n];
    const int k = write_index(index, n);
    z[k] = sample;
    index = index + 1.0;
    if (index != static_cast<double>(n)) return;
    index = 0.0;
    // Buffer full: show the n samples taken since the last redraw.
    ScopeTitle title;
    begin_redraw(ipar, 0, title);
    draw_overlaid_curves(ipar, rpar, ipar[kCurves], ipar[kPoints], z, title);
}

}  // namespace

extern "C" void memoscope(SCICOS_ARGLIST_PARAMS) {
    if (*flag == VEXIL_JOB_INIT) {
        use_record_driver();
        setup_2d_window(ipar, rpar, "011");
    } else if (*flag == VEXIL_JOB_STATE_UPDATE) {
        store_sample(z, ipar, rpar, inptr[0][0]);
    }
}
