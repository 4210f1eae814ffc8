/* libvexil_host: the host stand-in.  It defines the host services of
 * vexil_platform.h (scicos_malloc, scicos_free, set_block_error,
 * get_scicos_time) with per-thread state, one simulation per thread:
 * scicos_malloc gives null for a size <= 0 or when a failure was injected
 * through the control API (vexil_host_control.hpp). */
#ifndef VEXIL_HOST_H
#define VEXIL_HOST_H

#include "vexil_platform.h"

#if defined(__GNUC__)
#define VEXIL_HOST_API __attribute__((visibility("default")))
#else
#define VEXIL_HOST_API
#endif

#endif
