// What the modulation blocks ask of their ports.  A port of length 0 may come
// without a buffer (a block that reads nothing from it never touches it);
// any other port a block reads or writes must exist, have a buffer and hold
// the entries the block addresses.
#ifndef VEXIL_MODULATION_PORT_LAYOUT_H
#define VEXIL_MODULATION_PORT_LAYOUT_H

#include <cstdint>

#include "frame/layout.h"
#include "vexil_types.h"

namespace vexil::modulation {

// True when port `port` among `nports` holds `needed` entries and has a
// buffer wherever one is needed.  A negative need never fits.
inline bool port_holds(int nports, const int *sizes, double *const *buffers, int port,
                       int64_t needed) {
    if (needed < 0 || port < 0) return false;
    if (needed == 0) return true;
    if (port >= nports || buffers == nullptr || buffers[port] == nullptr) return false;
    return holds(port_size(nports, sizes, port), needed);
}

// The buffer of a port, or null for a port the block does not have: a block
// that reads nothing from a missing port must not read its pointer either.
inline double *port_buffer(int nports, double *const *buffers, int port) {
    return (port >= 0 && port < nports && buffers != nullptr) ? buffers[port] : nullptr;
}

// Record form.
inline double *input_buffer(const scicos_block *block, int port) {
    return port_buffer(block->nin, block->inptr, port);
}
inline double *output_buffer(const scicos_block *block, int port) {
    return port_buffer(block->nout, block->outptr, port);
}
inline bool input_holds(const scicos_block *block, int port, int64_t needed) {
    return port_holds(block->nin, block->insz, block->inptr, port, needed);
}
inline bool output_holds(const scicos_block *block, int port, int64_t needed) {
    return port_holds(block->nout, block->outsz, block->outptr, port, needed);
}

// Argument-list form: the ports of one call, their counts read once.
struct ArgListPorts {
    int nin;
    const int *insz;
    double *const *inptr;
    int nout;
    const int *outsz;
    double *const *outptr;

    ArgListPorts(const int *nin_count, const int *in_sizes, double *const *in,
                 const int *nout_count, const int *out_sizes, double *const *out)
        : nin(nin_count ? *nin_count : 0), insz(in_sizes), inptr(in),
          nout(nout_count ? *nout_count : 0), outsz(out_sizes), outptr(out) {}

    int input_size(int port) const { return port_size(nin, insz, port); }
    double *input(int port) const { return port_buffer(nin, inptr, port); }
    double *output(int port) const { return port_buffer(nout, outptr, port); }
    bool input_holds(int port, int64_t needed) const {
        return port_holds(nin, insz, inptr, port, needed);
    }
    bool output_holds(int port, int64_t needed) const {
        return port_holds(nout, outsz, outptr, port, needed);
    }
};

}  // namespace vexil::modulation

#endif
