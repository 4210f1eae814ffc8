// scopxyz: one 3-D point per activation collected in z; each time the
// buffer of N points is full it is drawn as one 3-D curve on top of the
// curves drawn before (the window is cleared only at initialisation).
#include <cstdint>
#include <cstdlib>

#include "frame/layout.h"
#include "scopes/scope_window.h"
#include "vexil.h"
#include "vexil_platform.h"

namespace {

using namespace vexil::scopes;

constexpr int kBufferPoints = 2;   // N
constexpr int kPlotFlag2 = 9, kPlotFlag3 = 10;

// Real parameters: the 3-D box xmin, xmax, ymin, ymax, zmin, zmax, then
// the two viewing angles.
constexpr int kBox = kXmin;
constexpr int kViewAlpha = 6, kViewTheta = 7;
constexpr int kXyzReals = 8;

// The state: x, y and z of the N points side by side, then the write index.
int64_t state_length(int n) { return 3 * int64_t{n} + 1; }

// What the set-up reads: the head and title, the box and angles, the N
// points of the state; a state update also reads one value on each of the
// three inputs.
bool record_fits(int flag, const int *nz, const int *nrpar, const int *nipar, const int *ipar,
                 const int *nin, double **inptr, const int *insz) {
    if (!head_fits(*nipar, ipar)) return false;
    const int n = ipar[kBufferPoints];
    if (n < 1 || !vexil::holds(*nz, state_length(n)) || !vexil::holds(*nrpar, kXyzReals))
        return false;
    return flag != VEXIL_JOB_STATE_UPDATE || inputs_hold(nin, inptr, insz, 3, 1);
}

// The N stored points drawn as one 3-D curve in colour ipar[1], with the box
// rpar[0..5] seen from the angles rpar[7], rpar[6] (in the order the 3-D
// plot takes them).
void draw_points(double *z, int n, int *ipar, double *rpar, int colour_flag,
                 ScopeTitle &title) {
    int *colours = static_cast<int *>(std::malloc(static_cast<std::size_t>(n) * sizeof(int)));
    if (colours == nullptr) {
        set_block_error(VEXIL_ERROR_MEMORY);
        return;
    }
    for (int j = 0; j < n; ++j) colours[j] = ipar[kColour];
    int flags[3] = {1, ipar[kPlotFlag2], ipar[kPlotFlag3]};
    int one = 1;
    param3d1_(z, z + n, z + 2 * static_cast<std::size_t>(n), &n, &one, &colour_flag,
              colours, &rpar[kViewTheta], &rpar[kViewAlpha], title.text, flags, rpar + kBox, 0);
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
    double &index = zs[n];  // the write index, right after the z values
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
    if (*flag != VEXIL_JOB_INIT && *flag != VEXIL_JOB_STATE_UPDATE) return;
    if (!record_fits(*flag, nz, nrpar, nipar, ipar, nin, inptr, insz))
        return vexil::refuse_layout();
    const int n = ipar[kBufferPoints];
    if (*flag == VEXIL_JOB_INIT) {
        setup(z, n, ipar, rpar);
    } else {
        store_point(z, n, ipar, rpar, inptr);
    }
}
