// bidonb: a probe that prints the first value of its input on every call.
#include <cstdio>

#include "frame/layout.h"
#include "vexil.h"

extern "C" {

void bidonb(SCICOS_ARGLIST_PARAMS) {
    if (!vexil::has_ports(nin, inptr, nout, outptr, 1, 0) ||
        vexil::arglist_port_size(nin, insz, 0) < 1)
        return vexil::refuse_layout();
    std::fprintf(stderr, "u[0]=%f\n", inptr[0][0]);
}

}  // extern "C"
