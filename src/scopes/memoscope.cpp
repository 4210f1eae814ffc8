// memoscope: one scalar signal stored sample by sample; when nc * np samples
// are in, the window is cleared and they are drawn as nc overlaid curves of
// np points.
#include <cstdint>

#include "frame/layout.h"
#include "scopes/scope_window.h"
#include "vexil.h"
#include "vexil_platform.h"

namespace {

using namespace vexil::scopes;

constexpr int kCurves = 2;  // nc

// Everything a state-update job may address: the head and title, the
// plotting area and the np abscissae, the buffer of nc * np samples with the
// write index after it, and the sample on input 1.
bool storage_fits(const int *nz, const int *nrpar, const int *nipar, const int *ipar,
                  const int *nin, double **inptr, const int *insz) {
    if (!head_fits(*nipar, ipar)) return false;
    const int64_t n = curve_samples(ipar[kCurves], ipar[kPoints]);
    return n > 0 && vexil::holds(*nz, n + 1) &&
           vexil::holds(*nrpar, int64_t{kAbscissae} + ipar[kPoints]) &&
           inputs_hold(nin, inptr, insz, 1, 1);
}

void store_sample(double *z, int *ipar, double *rpar, double sample) {
    const int n = ipar[kCurves] * ipar[kPoints];
    double &index = z[n];  // the write index, right after the n samples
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
        if (!setup_2d_fits(*nipar, ipar, *nrpar)) return vexil::refuse_layout();
        use_record_driver();
        setup_2d_window(ipar, rpar, "011");
    } else if (*flag == VEXIL_JOB_STATE_UPDATE) {
        if (!storage_fits(nz, nrpar, nipar, ipar, nin, inptr, insz)) return vexil::refuse_layout();
        store_sample(z, ipar, rpar, inptr[0][0]);
    }
}
