// What the five scopes share: the head of their integer parameters, the
// title, the window set-up run at initialisation and the start of every
// redraw.  Every scope draws into the host window numbered ipar[0].
#ifndef VEXIL_SCOPES_SCOPE_WINDOW_H
#define VEXIL_SCOPES_SCOPE_WINDOW_H

#include <cstdint>

namespace vexil::scopes {

// Places of the shared integer parameters.
constexpr int kWindow = 0;        // window number
constexpr int kColour = 1;        // colour mode, and the style of every curve
constexpr int kPositionX = 5, kPositionY = 6;
constexpr int kWidth = 7, kHeight = 8;
constexpr int kPoints = 9;        // np
constexpr int kOptions = 10;      // bit 0: grid after each redraw
constexpr int kTitleLength = 11;  // title length, then the title's codes
constexpr int kTitle = 12;

constexpr int kMaxTitle = 40;

// Places of the real parameters of the 2-D scopes: the plotting area, then
// (memory and vector scopes) the abscissae of the points.
constexpr int kXmin = 0, kXmax = 1, kYmin = 2, kYmax = 3;
constexpr int kAbscissae = 4;
constexpr int kPlotArea = 4;  // entries of the plotting area

// The title's length as the scopes read it: within 0 ... 40.
int title_length(const int *ipar);

// True when ipar, of `nipar` entries, holds the shared head (ipar[0] to
// ipar[11]) and the codes of the title as long as the scopes read it.
bool head_fits(int nipar, const int *ipar);

// True when the set-up of a 2-D scope finds everything it reads: the head
// with the title and the plotting area.
bool setup_2d_fits(int nipar, const int *ipar, int nrpar);

// True when the first `ports` inputs of an argument-list call are there,
// each with at least `size` values.
bool inputs_hold(const int *nin, double **inptr, const int *insz, int ports, int64_t size);

// nc * np in 64 bits, or -1 when either is below 1.
int64_t curve_samples(int nc, int np);

// The title of a scope as text, converted from its host character codes.
struct ScopeTitle {
    int codes[kMaxTitle];
    char text[kMaxTitle + 1];
};

// The drawing area derived from rpar[0..3] = xmin, xmax, ymin, ymax, in the
// order the plot routines take it (xmin, ymin, xmax, ymax), with the
// graduations of both axes.
struct PlotFrame {
    double bounds[4];
    int graduations[4];
};
PlotFrame plot_frame(const double *rpar);

// Converts the title held in ipar[11] onwards.  A length beyond the code
// array's 40 entries is taken as 40, and a negative one as 0, so that a
// wrong parameter can never write outside the arrays.
void convert_title(const int *ipar, ScopeTitle &title);

// "xset" of one setting to one value.
void xset(const char *setting, int value);
// Makes the scope's own window current: the current window of the host is
// shared by all scopes of a diagram.
void select_window(int window);
// "xsetdr" "Rec": the driver every scope draws with.
void use_record_driver();

// Initialisation up to the picture: sciwin, own window, position and size
// when given, then the window selected unconditionally.
void open_window(int *ipar);
// Starts a fresh picture in the scope's window: colour mode, resize,
// (at set-up only) the copy mode, clear, start, the title and the dashes.
enum class PictureStart { setup, redraw };
void start_picture(int *ipar, PictureStart kind, int dashes, ScopeTitle &title);

// The start of every 2-D redraw: own window current, then a fresh picture.
void begin_redraw(int *ipar, int dashes, ScopeTitle &title);

// The whole set-up of a 2-D scope: window, scale, axes with one point at
// (xmin, ymin) drawn with the given plot flag string, and the caption.
void setup_2d_window(int *ipar, const double *rpar, const char *plot_flags);

// The grid after a redraw, when bit 0 of the display options is set.
void grid_if_asked(const int *ipar);

// Redraws nc curves of np points over the common abscissae rpar[4..3+np],
// curve i being y[i*np] ... y[i*np + np - 1], with the title as legend.
// Returns false when the scratch arrays cannot be had (nothing is drawn
// then beyond the picture already started).
bool draw_overlaid_curves(int *ipar, const double *rpar, int nc, int np, double *y,
                          ScopeTitle &title);

// The write index held in z, brought back to 0 when it is not a position
// of the buffer (a wrong start value, or a fractional one that has run past
// the end), so that a sample is never stored outside it.
int write_index(double &index, int buffer_length);

}  // namespace vexil::scopes

#endif
