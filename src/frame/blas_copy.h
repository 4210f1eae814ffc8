// The BLAS copy the blocks import: a dynamic import, resolved from whoever
// loads the library.
#ifndef VEXIL_FRAME_BLAS_COPY_H
#define VEXIL_FRAME_BLAS_COPY_H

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
