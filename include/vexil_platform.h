/* The platform of libvexil_c: the functions its host process provides and
 * the blocks call back.  libvexil_c imports every one of them as a dynamic
 * symbol resolved when it is loaded, so whoever loads the library supplies
 * them: Scicos inside Scilab, libvexil_host here, or a test that defines its
 * own.  The blocks include this header for their imports; a host includes it
 * for the functions it defines, so that both sides read one declaration.
 *
 * Every argument goes by address, except the trailing string lengths of the
 * graphics routines; strings are NUL-terminated and a length of 0 means "up
 * to the NUL".  Usable from C and C++. */
#ifndef VEXIL_PLATFORM_H
#define VEXIL_PLATFORM_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VEXIL_PLATFORM_API __attribute__((visibility("default")))
#else
#define VEXIL_PLATFORM_API
#endif

/* ---- Host services ---------------------------------------------------- */

/* size bytes of scratch memory for one block call; null when the host cannot
 * provide them.  (Scilab 6's own takes a size_t: the bridge adapts.) */
VEXIL_PLATFORM_API void *scicos_malloc(int size);
/* Releases memory from scicos_malloc; null is ignored. */
VEXIL_PLATFORM_API void scicos_free(void *p);
/* Records a block's error code for the host to act on. */
VEXIL_PLATFORM_API void set_block_error(int code);
/* The current simulation time of the calling thread. */
VEXIL_PLATFORM_API double get_scicos_time(void);

/* ---- FFT routines ----------------------------------------------------- */

/* Both routines transform complex vectors held as two arrays (real parts,
 * imaginary parts) in place.  The direct transform is
 *     X[k] = sum_j x[j] * exp(-2*pi*i*j*k/n),
 * the inverse uses exp(+2*pi*i*j*k/n) and divides by n, so that a direct
 * transform followed by an inverse one returns the input.  A call that is
 * refused sets *ierr to 1 and leaves the data as it was; otherwise *ierr is 0. */

/* Radix 8/4/2 transform of *n values.  *inv = 0 direct, any other value
 * inverse.  Refused unless *n is a power of two from 2 to 2^15. */
VEXIL_PLATFORM_API void fft842_(int *inv, int *n, double *re, double *im, int *ierr);

/* Mixed-radix transform of any length *n >= 1.  The data holds *nseg
 * segments of *n values each, consecutive values of one transform *nspn
 * apart (value j of transform p of segment s at index (s*n + j)*nspn + p);
 * nseg = nspn = 1 is one plain vector.  *isn < 0 direct, > 0 inverse.
 * iw is the integer work array of the mixed-radix method and *lw its length;
 * the call is refused when *lw is below the work length that the
 * factorisation routine d gives for n.
 * Also refused: *n, *nseg or *nspn below 1, *isn = 0. */
VEXIL_PLATFORM_API void dfft2_(double *a, double *b, int *nseg, int *n, int *nspn,
                               int *isn, int *ierr, int *iw, int *lw);

/* ---- Graphics routines ----------------------------------------------- */

/* A window per number records its settings and its current picture. */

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
VEXIL_PLATFORM_API void dr1_(const char *command, const char *name, int *x2, int *x3, int *x4,
                         int *x5, int *x6, int *x7, double *dx1, double *dx2, double *dx3,
                         double *dx4, int command_len, int name_len);
VEXIL_PLATFORM_API void dr_(const char *command, const char *name, int *x2, int *x3, int *x4,
                        int *x5, int *x6, int *x7, double *dx1, double *dx2, double *dx3,
                        double *dx4, int command_len, int name_len);
/* Makes sure the graphics system is ready; windows are created when first
 * selected or drawn into. */
VEXIL_PLATFORM_API void sciwin_(void);
/* direction 1: n host character codes to n characters (no NUL added);
 * direction 0: n characters to codes.  Codes: 0-9 digits, 10-35 a-z,
 * -10...-35 A-Z, 36 '.', 37 '_', 38 '-', 39 '+', 40 space, 41 '(', 42 ')',
 * 43 ',', 44 ':', 45 '=', 46 '/', 47 '*', 48 '%', 49 '#'; any other code
 * gives '?', and a character without a code gives 40. */
VEXIL_PLATFORM_API void cvstr_(int *n, int *codes, char *text, int *direction);
/* frame: x, y, width, height of the plot area as fractions of the window;
 * bounds: xmin, ymin, xmax, ymax of the current window's 2-D scale. */
VEXIL_PLATFORM_API void setscale2d_(double *frame, double *bounds, const char *log_flags,
                                int log_flags_len);
/* nc curves of np points, curve i being x[i*np + j], y[i*np + j], drawn in
 * styles[i] (> 0: a line in colour styles[i]; <= 0: marks of type
 * -styles[i]).  plot_flags: [0] '1' shows the legend (curves' names
 * separated by '@'); [1] '0' keeps the window's scale, anything else takes
 * bounds (xmin, ymin, xmax, ymax); [2] '0' draws no axes.  graduations:
 * minor subdivisions and major intervals of x, then of y. */
VEXIL_PLATFORM_API void plot2d_(double *x, double *y, int *nc, int *np, int *styles,
                            const char *plot_flags, const char *legend, double *bounds,
                            int *graduations, int plot_flags_len, int legend_len);
/* The same curves drawn as vertical bars from y = 0 to each point. */
VEXIL_PLATFORM_API void plot2d3_(const char *mode, double *x, double *y, int *nc, int *np,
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
VEXIL_PLATFORM_API void param3d1_(double *x, double *y, double *z, int *m, int *n,
                              int *colour_flag, int *colours, double *theta,
                              double *alpha, const char *legend, int *flags, double *box,
                              int legend_len);
/* count legends (text split at '@') for the curves numbered curves[0 ...
 * count-1] (from 1) of the picture's last plot, each shown in its curve's
 * style (style 1 when there is no such curve). */
VEXIL_PLATFORM_API void Legends(int *curves, int *count, const char *text);
/* A grid at the major graduations of the current axes, in colour style. */
VEXIL_PLATFORM_API void xgrid_(int *style);

#ifdef __cplusplus
}
#endif

#endif
