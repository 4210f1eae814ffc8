// bidonb: a probe that prints the first value of its input on every call.
#include <cstdio>

#include "vexil.h"

extern "C" {

void bidonb(SCICOS_ARGLIST_PARAMS) {
    if (insz[0] < 1) return;
    std::fprintf(stderr, "u[0]=%f\n", inptr[0][0]);
}

}  // extern "C"
