// Graphics routines of the host that the scopes draw through.  They stay
// dynamic imports: whoever loads the library supplies them.  Every argument
// goes by address, except the trailing string lengths, which the scopes pass
// as 0 (the strings themselves are NUL-terminated).
#ifndef VEXIL_FRAME_HOST_GRAPHICS_H
#define VEXIL_FRAME_HOST_GRAPHICS_H

#include "vexil_types.h"

extern "C" {
// Driver commands ("xget", "xset", "xclear", "xsetdr", ...): a command, a
// second string, six int pointers, four double pointers, two lengths.
VEXIL_API void dr1_(const char *command, const char *name, int *x2, int *x3, int *x4,
                    int *x5, int *x6, int *x7, double *dx1, double *dx2, double *dx3,
                    double *dx4, int command_len, int name_len);
// The same shape, for "xstart" and "xname".
VEXIL_API void dr_(const char *command, const char *name, int *x2, int *x3, int *x4,
                   int *x5, int *x6, int *x7, double *dx1, double *dx2, double *dx3,
                   double *dx4, int command_len, int name_len);
VEXIL_API void sciwin_(void);
// direction 1: the n host character codes become n characters of text.
VEXIL_API void cvstr_(int *n, int *codes, char *text, int *direction);
VEXIL_API void setscale2d_(double *frame, double *bounds, const char *log_flags,
                           int log_flags_len);
// nc curves of np points: curve i is x[i*np + j], y[i*np + j] in styles[i].
VEXIL_API void plot2d_(double *x, double *y, int *nc, int *np, int *styles,
                       const char *plot_flags, const char *legend, double *bounds,
                       int *graduations, int plot_flags_len, int legend_len);
// The same curves drawn as vertical bars.
VEXIL_API void plot2d3_(const char *mode, double *x, double *y, int *nc, int *np,
                        int *styles, const char *plot_flags, const char *legend,
                        double *bounds, int *graduations, int mode_len,
                        int plot_flags_len, int legend_len);
// m points (x[j], y[j], z[j]) as one 3-D curve seen from the angles theta
// and alpha; box is xmin, xmax, ymin, ymax, zmin, zmax.
VEXIL_API void param3d1_(double *x, double *y, double *z, int *m, int *n,
                         int *colour_flag, int *colours, double *theta, double *alpha,
                         const char *legend, int *flags, double *box, int legend_len);
VEXIL_API void Legends(int *styles, int *count, const char *text);
VEXIL_API void xgrid_(int *style);
}

#endif
