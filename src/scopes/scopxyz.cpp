// scopxyz: one 3-D point per activation collected in z; each time the
// buffer of N points is full it is drawn as one 3-D curve on top of the
// curves drawn before (the window is cleared only at initialisation).
#include <climits>
#include <cstdlib>

#include "scopes/scope_window.h"
#include "frame/host_graphics.h"
#include "frame/host_services.h"
#include "vexil.h"

namespace {

using namespace vexil::scopes;

constexpr int kBufferPoints = 2;   // N
constexpr int kPlotFlag2 = 9, kPlotFlag3 = 10;

// The N stored points drawn as one 3-D curve in colour ipar[1], with the box
// rpar[0..5] seen from the angles rpar[7], rpar[6].
void draw_points(double *z, int n, int *ipar, double *rpar, int colour_flag,
                 ScopeTitle &title) {
    int *colours = static_cast<int *>(std::malloc(static_cast<std::size_t>(n) * sizeof(int)));
    if (colours == nullptr) {
        set_block_error(vexil::kAllocationFailed);
        return;
    }
    for (int j = 0; j < n; ++j) colours[j] = ipar[kColour];
    int flags[3] = {1, ipar[kPlotFlag2], ipar[kPlotFlag3]};
    int one = 1;
    param3d1_(z, z + n, z + 2 * static_cast<std::size_t>(n), &n, &one, &colour_flag,
              colours, &rpar[7], &rpar[6], title.text, flags, rpar, 0);
    std::free(colours);
}

void setup(double *z, int n, int *ipar, double *rpar) {
    use_record_driver();
    open_window(ipar);
    ScopeTitle title;
    start_picture(ipar, PictureStart::setup, 0, title);
    draw_points(z, n, ipar, rpar, 0, title);
}

void store_point(double *z, int n, int *ipar, double *rpar, double **inptr) {
    double *xs = z, *ys = z + n, *zs = z + 2 * static_cast<std::size_t>(n);
    double &index = zs[n];
    const int k = write_index(index, n);
    xs[k] = inptr[0][0];
    ys[k] = inptr[1][0];
    zs[k] = inptr[2][0];
    index = index + 1.0;
    if (index != static_cast<double>(n)) return;
    select_window(ipar[kWindow]);
    ScopeTitle title;
    convert_title(ipar, title);
    draw_points(z, n, ipar, rpar, 1, title);
    if (ipar[kColour] > 0) {
        // The next curve starts where this one ended.
        index = 1.0;
        xs[0] = inptr[0][0];
        ys[0] = inptr[1][0];
        zs[0] = inptr[2][0];
    } else {
        index = 0.0;
    }
}

}  // namespace

extern "C" void scopxyz(SCICOS_ARGLIST_PARAMS) {
    const int n = ipar[kBufferPoints];
    // 3N + 1 state entries must be addressable.
    if (n < 1 || n > (INT_MAX - 1) / 3) return;
    if (*flag == VEXIL_JOB_INIT) {
        setup(z, n, ipar, rpar);
    } else if (*flag == VEXIL_JOB_STATE_UPDATE) {
        store_point(z, n, ipar, rpar, inptr);
    }
}
