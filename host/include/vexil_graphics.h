/* libvexil_host: the graphics routines the scopes draw through.  Every
 * argument goes by address except the trailing string lengths; strings are
 * NUL-terminated and a length of 0 means "up to the NUL".
 *
 * A window per number records its settings and its current picture; the
 * pictures are rendered to PNG and SVG files (vexil_graphics_control.hpp).
 * State is per thread: one simulation per thread. */
#ifndef VEXIL_GRAPHICS_H
#define VEXIL_GRAPHICS_H

#include "vexil_host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Driver commands.  dr1_:
 *   "xget" "window"  (&verbose, &out, &out2): out = the current window;
 *   "xget" "wdim" / "wpos" (&verbose, &a, &b): the current window's size / place;
 *   "xset" "window" (&n): window n becomes current (created when new);
 *   "xset" "wpos" / "wdim" (&a, &b): place / size of the current window;
 *   "xset" "use color" / "wresize" / "alufunction" / "dashes" (&v);
 *   "xclear" "v": empties the current window's picture;
 *   "xsetdr" name: the driver in use (recorded; every driver records).
 * dr_:
 *   "xstart" "v" (&n): window n becomes current and a new picture begins;
 *   "xname" caption: the current window's caption.
 * Other commands are kept in the window's command list and do nothing. */
VEXIL_HOST_API void dr1_(const char *command, const char *name, int *x2, int *x3, int *x4,
                         int *x5, int *x6, int *x7, double *dx1, double *dx2, double *dx3,
                         double *dx4, int command_len, int name_len);
VEXIL_HOST_API void dr_(const char *command, const char *name, int *x2, int *x3, int *x4,
                        int *x5, int *x6, int *x7, double *dx1, double *dx2, double *dx3,
                        double *dx4, int command_len, int name_len);
/* Makes sure the graphics system is ready; windows are created when first
 * selected or drawn into. */
VEXIL_HOST_API void sciwin_(void);
/* direction 1: n host character codes to n characters (no NUL added);
 * direction 0: n characters to codes.  Codes: 0-9 digits, 10-35 a-z,
 * -10...-35 A-Z, 36 '.', 37 '_', 38 '-', 39 '+', 40 space, 41 '(', 42 ')',
 * 43 ',', 44 ':', 45 '=', 46 '/', 47 '*', 48 '%', 49 '#'; any other code
 * gives '?', and a character without a code gives 40. */
VEXIL_HOST_API void cvstr_(int *n, int *codes, char *text, int *direction);
/* frame: x, y, width, height of the plot area as fractions of the window;
 * bounds: xmin, ymin, xmax, ymax of the current window's 2-D scale. */
VEXIL_HOST_API void setscale2d_(double *frame, double *bounds, const char *log_flags,
                                int log_flags_len);
/* nc curves of np points, curve i being x[i*np + j], y[i*np + j], drawn in
 * styles[i] (> 0: a line in colour styles[i]; <= 0: marks of type
 * -styles[i]).  plot_flags: [0] '1' shows the legend (curves' names
 * separated by '@'); [1] '0' keeps the window's scale, anything else takes
 * bounds (xmin, ymin, xmax, ymax); [2] '0' draws no axes.  graduations:
 * minor subdivisions and major intervals of x, then of y. */
VEXIL_HOST_API void plot2d_(double *x, double *y, int *nc, int *np, int *styles,
                            const char *plot_flags, const char *legend, double *bounds,
                            int *graduations, int plot_flags_len, int legend_len);
/* The same curves drawn as vertical bars from y = 0 to each point. */
VEXIL_HOST_API void plot2d3_(const char *mode, double *x, double *y, int *nc, int *np,
                             int *styles, const char *plot_flags, const char *legend,
                             double *bounds, int *graduations, int mode_len,
                             int plot_flags_len, int legend_len);
/* n curves of m points (x, y, z)[i*m + j] in 3-D, seen from azimuth theta
 * and from alpha off the vertical (degrees: alpha 0 looks down the z axis,
 * 90 looks from the side).  colour_flag 0: curve i in colours[i];
 * otherwise point j of every curve in colours[j].  flags: [0] not read; [1] 0 keeps the
 * picture's box, odd takes box (xmin, xmax, ymin, ymax, zmin, zmax), even
 * fits the data; [2] 0 no box, 1-2 the box's edges, 3 and up also its
 * axis names and bounds. */
VEXIL_HOST_API void param3d1_(double *x, double *y, double *z, int *m, int *n,
                              int *colour_flag, int *colours, double *theta,
                              double *alpha, const char *legend, int *flags, double *box,
                              int legend_len);
/* count legends (text split at '@') for the curves numbered curves[0 ...
 * count-1] (from 1) of the picture's last plot, each shown in its curve's
 * style (style 1 when there is no such curve). */
VEXIL_HOST_API void Legends(int *curves, int *count, const char *text);
/* A grid at the major graduations of the current axes, in colour style. */
VEXIL_HOST_API void xgrid_(int *style);

#ifdef __cplusplus
}
#endif

#endif
