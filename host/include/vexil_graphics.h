/* libvexil_host: the graphics routines the scopes draw through.  Every
 * argument goes by address except the trailing string lengths; strings are
 * NUL-terminated and a length of 0 means "up to the NUL".
 *
 * A window per number records its settings and its current picture; the
 * pictures are rendered to PNG and SVG files (vexil_graphics_control.hpp).
 * State is per thread: one simulation per thread. */
#ifndef VEXIL_GRAPHICS_H
#define VEXIL_GRAPHICS_H

/* The graphics routines are declared, with what each command does, in
 * vexil_platform.h; libvexil_host defines them. */
#include "vexil_host.h"

#endif
