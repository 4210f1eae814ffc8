// The shared scope sequences: title conversion, window set-up and the start
// of a redraw, in the order the host's graphics driver expects them.
#include "scopes/scope_window.h"

#include <cstdlib>

#include "frame/layout.h"
#include "vexil_common/integers.h"
#include "vexil_platform.h"

namespace vexil::scopes {
namespace {

// The driver commands take six int pointers, four double pointers and two
// string lengths; the scopes use at most three of the int pointers.
void driver_command(const char *command, const char *name, int *a = nullptr,
                    int *b = nullptr, int *c = nullptr) {
    dr1_(command, name, a, b, c, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, 0, 0);
}

void picture_command(const char *command, const char *name, int *a = nullptr) {
    dr_(command, name, a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, 0, 0);
}

}  // namespace

// With rpar = (0, 10, -1, 1), that is xmin, xmax, ymin, ymax, the bounds come out as (0, -1, 10,
// 1). rpar must already be known to hold its first four entries.
PlotFrame plot_frame(const double *rpar) {
    return PlotFrame{{rpar[kXmin], rpar[kYmin], rpar[kXmax], rpar[kYmax]}, {2, 10, 2, 10}};
}

int title_length(const int *ipar) {
    const int n = ipar[kTitleLength];
    // A stored length of 55 is read as 40 and one of -3 as 0; the parameter itself is left
    // unchanged.
    return n < 0 ? 0 : (n > kMaxTitle ? kMaxTitle : n);
}

bool head_fits(int nipar, const int *ipar) {
    // The order of the tests matters: the first proves that ipar[11] exists before title_length
    // reads it. The second counts the limited length, so a title of 5 codes needs 17 entries and a
    // stored length of 55 needs 52, not 67.
    return holds(nipar, kTitle) && ipar != nullptr &&
           holds(nipar, int64_t{kTitle} + title_length(ipar));
}

bool setup_2d_fits(int nipar, const int *ipar, int nrpar) {
    return head_fits(nipar, ipar) && holds(nrpar, kPlotArea);
}

bool inputs_hold(const int *nin, double **inptr, const int *insz, int ports, int64_t size) {
    // Presence is tested before sizes, because the loop dereferences nin.
    if (!has_ports(nin, inptr, nullptr, nullptr, ports, 0)) return false;
    for (int port = 0; port < ports; ++port)
        if (!holds(port_size(*nin, insz, port), size)) return false;
    return true;
}

int64_t curve_samples(int nc, int np) {
    if (nc < 1 || np < 1) return -1;
    // Widening one factor first keeps the product exact: 70000 curves of 70000 points give
    // 4900000000, which a 32-bit int cannot hold.
    return int64_t{nc} * np;
}

void convert_title(const int *ipar, ScopeTitle &title) {
    int n = title_length(ipar);
    for (int i = 0; i < n; ++i) title.codes[i] = ipar[kTitle + i];
    // The terminator fits even at the longest title, n = 40, since text has 41 entries.
    title.text[n] = '\0';
    int to_text = 1;
    cvstr_(&n, title.codes, title.text, &to_text);
}

void xset(const char *setting, int value) { driver_command("xset", setting, &value); }

void select_window(int window) {
    int verbose = 0;
    // An answer the driver does not give leaves -1, which no scope takes for
    // its own window, so the window is then selected.
    int current = -1, unused = 0;
    driver_command("xget", "window", &verbose, &current, &unused);
    if (current != window) xset("window", window);
}

void use_record_driver() { driver_command("xsetdr", "Rec"); }

void open_window(int *ipar) {
    sciwin_();
    select_window(ipar[kWindow]);
    // The pair is sent only when x is at least 0 and y above 0, so (0, 0) or a negative entry
    // leaves the window's position alone. The size below follows the same rule.
    if (ipar[kPositionX] >= 0 && ipar[kPositionY] > 0)
        driver_command("xset", "wpos", &ipar[kPositionX], &ipar[kPositionY]);
    if (ipar[kWidth] >= 0 && ipar[kHeight] > 0)
        driver_command("xset", "wdim", &ipar[kWidth], &ipar[kHeight]);
    xset("window", ipar[kWindow]);
}

void start_picture(int *ipar, PictureStart kind, int dashes, ScopeTitle &title) {
    xset("use color", ipar[kColour]);
    xset("wresize", 1);
    if (kind == PictureStart::setup) xset("alufunction", 3);
    driver_command("xclear", "v");
    picture_command("xstart", "v", &ipar[kWindow]);
    // Callers pass title uninitialised and hand title.text to their plot calls afterwards, so it
    // must not be read before this point.
    convert_title(ipar, title);
    xset("dashes", dashes);
}

void begin_redraw(int *ipar, int dashes, ScopeTitle &title) {
    // Unlike open_window, a redraw sends neither position nor size again.
    select_window(ipar[kWindow]);
    start_picture(ipar, PictureStart::redraw, dashes, title);
}

void setup_2d_window(int *ipar, const double *rpar, const char *plot_flags) {
    open_window(ipar);
    PlotFrame frame = plot_frame(rpar);
    double unit_frame[4] = {0.0, 0.0, 1.0, 1.0};
    setscale2d_(unit_frame, frame.bounds, "nn", 0);
    ScopeTitle title;
    start_picture(ipar, PictureStart::setup, 0, title);
    // One point at (xmin, ymin): the axes appear before any sample.
    int one = 1;
    plot2d_(&frame.bounds[0], &frame.bounds[1], &one, &one, &ipar[kColour], plot_flags,
            title.text, frame.bounds, frame.graduations, 0, 0);
    picture_command("xname", title.text);
}

void grid_if_asked(const int *ipar) {
    // Only bit 0 counts here: options 1 and 3 draw the grid, 2 does not.
    if ((ipar[kOptions] & 1) == 0) return;
    int style = 1;
    xgrid_(&style);
}

bool draw_overlaid_curves(int *ipar, const double *rpar, int nc, int np, double *y,
                          ScopeTitle &title) {
    // Scratch from the C heap, taken only when a picture is drawn.
    const std::size_t n = static_cast<std::size_t>(nc) * static_cast<std::size_t>(np);
    int *styles = static_cast<int *>(std::malloc(static_cast<std::size_t>(nc) * sizeof(int)));
    double *abscissae = static_cast<double *>(std::malloc(n * sizeof(double)));
    if (styles == nullptr || abscissae == nullptr) {
        std::free(styles);
        std::free(abscissae);
        set_block_error(VEXIL_ERROR_MEMORY);
        return false;
    }
    for (int i = 0; i < nc; ++i) styles[i] = ipar[kColour];
    const double *common = rpar + kAbscissae;
    for (int i = 0; i < nc; ++i) {
        double *curve = abscissae + static_cast<std::size_t>(i) * static_cast<std::size_t>(np);
        for (int j = 0; j < np; ++j) curve[j] = common[j];
    }
    PlotFrame frame = plot_frame(rpar);
    plot2d_(abscissae, y, &nc, &np, styles, "011", title.text, frame.bounds,
            frame.graduations, 0, 0);
    int one = 1;
    Legends(&one, &one, title.text);
    grid_if_asked(ipar);
    std::free(styles);
    std::free(abscissae);
    return true;
}

int write_index(double &index, int buffer_length) {
    // The negated test also catches NaN, which fails every comparison. For a buffer of 100, an
    // index of 99.5 is kept and gives position 99, while 100 or -1 becomes 0. The reset goes
    // through the reference into the caller's state, so the caller's later increment starts from
    // the corrected value.
    if (!(index >= 0.0 && index < static_cast<double>(buffer_length))) index = 0.0;
    return to_int(index);
}

}  // namespace vexil::scopes
