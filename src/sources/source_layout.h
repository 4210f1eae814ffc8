// Layout reading shared by the source and system blocks, on top of
// frame/layout.h: the ports of an element-by-element block.
#ifndef VEXIL_SOURCES_SOURCE_LAYOUT_H
#define VEXIL_SOURCES_SOURCE_LAYOUT_H

#include <cstdint>

#include "frame/layout.h"

namespace vexil::sources {

// Argument-list form of an element-by-element block: the first `inputs`
// inputs hold n values each and output 1 holds n, n being the size of
// input 1 as the caller read it.
inline bool elementwise_ports_fit(const int *nin, double *const *inptr, const int *insz,
                                  const int *nout, double *const *outptr, const int *outsz,
                                  int inputs, int n) {
    if (!has_ports(nin, inptr, nout, outptr, inputs, 1)) return false;
    for (int port = 0; port < inputs; ++port)
        if (!holds(arglist_port_size(nin, insz, port), n)) return false;
    return arglist_port_size(nout, outsz, 0) >= n;
}

}  // namespace vexil::sources

#endif
