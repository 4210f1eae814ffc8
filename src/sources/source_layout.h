// Layout reading shared by the source and system blocks, on top of
// frame/layout.h: the room a bank of frames takes in one output, and the
// ports of an element-by-element block.
#ifndef VEXIL_SOURCES_SOURCE_LAYOUT_H
#define VEXIL_SOURCES_SOURCE_LAYOUT_H

#include <cstdint>

#include "frame/layout.h"

namespace vexil::sources {

// The entries a bank of frames of these lengths fills back to back.  A
// negative length takes no room, like a length of 0; the sum is taken in 64
// bits so that no set of lengths can wrap it.
inline int64_t frames_room(const int *lengths, int count) {
    int64_t room = 0;
    for (int i = 0; i < count; ++i) room += lengths[i] > 0 ? lengths[i] : 0;
    return room;
}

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
