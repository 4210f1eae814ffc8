// The host services the blocks call back (declared in vexil_platform.h)
// and the BLAS copy; the error codes blocks report are in vexil_types.h.  All stay dynamic
// imports: whoever loads the library supplies them.
#ifndef VEXIL_FRAME_HOST_SERVICES_H
#define VEXIL_FRAME_HOST_SERVICES_H

#include "vexil_platform.h"
#include "vexil_types.h"

extern "C" {
// BLAS level-1 copy through its Fortran interface: every argument by address.
VEXIL_API void dcopy_(const int *n, const double *x, const int *incx,
                      double *y, const int *incy);
}

namespace vexil {

// y[k] = x[k] for k < n, through the BLAS copy with unit strides.
inline void blas_copy(int *n, const double *x, double *y) {
    static const int one = 1;
    dcopy_(n, x, &one, y, &one);
}

}  // namespace vexil

#endif
