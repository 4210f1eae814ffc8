// What a block may address, and the one way a block refuses a layout.
//
// The host guarantees that every array of a call is as long as its count
// (nz, nrpar, nipar, nin/insz, nout/outsz, nevout or ntvec) and nothing
// else.  A block whose parameter values, or counters read from its state,
// would address more than that — a channel count beyond its ipar, a write
// position beyond z, an output smaller than what it writes, a port that is
// not there — refuses the call:
//
//     if (!fits) return refuse_layout();
//
// which reports the parameter error (VEXIL_ERROR_PARAMETER, -1) and writes
// nothing else: no output, no state, no event date.  The checks are integer
// comparisons made once per call where the layout is read, never per
// sample, and a record that fits behaves exactly as before.
#ifndef VEXIL_FRAME_LAYOUT_H
#define VEXIL_FRAME_LAYOUT_H

#include <cstdint>

#include "vexil_platform.h"
#include "vexil_types.h"

namespace vexil {

// The refusal.  Reports once; the caller returns at once without writing.
inline void refuse_layout() { set_block_error(VEXIL_ERROR_PARAMETER); }

// True when an array of `count` entries holds `needed` of them.  A negative
// need (a length parameter below zero) never fits; sums of lengths are
// taken in 64 bits by the callers so that they cannot wrap.
constexpr bool holds(int64_t count, int64_t needed) { return needed >= 0 && needed <= count; }

// Lengths laid back to back (the channels of a bank, the frames of an
// output): the room they take, summed in 64 bits so that no set of int
// lengths can wrap it.  A negative length takes no room, and `negative`
// says that one was there: a block that cannot honour such a length (a
// filter of fewer than no taps) refuses the layout, one that can (a frame
// of no chips) goes on.
struct LengthsRoom {
    int64_t room = 0;
    bool negative = false;
};

inline LengthsRoom room_of_lengths(const int *lengths, int64_t count) {
    LengthsRoom r;
    for (int64_t i = 0; i < count; ++i) {
        if (lengths[i] < 0) r.negative = true;
        else r.room += lengths[i];
    }
    return r;
}

// True when [offset, offset + length) lies inside an array of `count`.
constexpr bool holds_range(int64_t count, int64_t offset, int64_t length) {
    return offset >= 0 && length >= 0 && offset + length <= count;
}

// Size of port `port` (0-based) among `nports` ports; 0 when the port does
// not exist, so a missing port reads as an empty one.
inline int port_size(int nports, const int *sizes, int port) {
    return (port >= 0 && port < nports && sizes != nullptr) ? sizes[port] : 0;
}

// Record form: the sizes of input and output ports, 0 for a missing port.
inline int input_size(const scicos_block *block, int port) {
    return port_size(block->nin, block->insz, port);
}
inline int output_size(const scicos_block *block, int port) {
    return port_size(block->nout, block->outsz, port);
}

// True when port `port` among `nports` holds `needed` entries and has a
// buffer wherever one is needed.  A port of length 0 may come without a
// buffer (a block that reads nothing from it never touches it); any other
// port a block reads or writes must exist, have a buffer and hold what the
// block addresses.  A negative need never fits.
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

// Argument-list form: a count passed by address (a missing one counts as
// 0), and the size of port `port` among *nports, 0 for a missing port.
inline int count_at(const int *count) { return count != nullptr ? *count : 0; }
inline int arglist_port_size(const int *nports, const int *sizes, int port) {
    return port_size(count_at(nports), sizes, port);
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
        : nin(count_at(nin_count)), insz(in_sizes), inptr(in), nout(count_at(nout_count)),
          outsz(out_sizes), outptr(out) {}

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

// True when the block has at least `nin` inputs and `nout` outputs, each with
// a buffer.
inline bool has_ports(const scicos_block *block, int nin, int nout) {
    if (block->nin < nin || block->nout < nout) return false;
    for (int i = 0; i < nin; ++i)
        if (block->inptr == nullptr || block->inptr[i] == nullptr) return false;
    for (int i = 0; i < nout; ++i)
        if (block->outptr == nullptr || block->outptr[i] == nullptr) return false;
    return true;
}

// Argument-list form: the same, from the counts passed by address.
inline bool has_ports(const int *nin_count, double *const *inptr, const int *nout_count,
                      double *const *outptr, int nin, int nout) {
    const int have_in = nin_count ? *nin_count : 0;
    const int have_out = nout_count ? *nout_count : 0;
    if (have_in < nin || have_out < nout) return false;
    for (int i = 0; i < nin; ++i)
        if (inptr == nullptr || inptr[i] == nullptr) return false;
    for (int i = 0; i < nout; ++i)
        if (outptr == nullptr || outptr[i] == nullptr) return false;
    return true;
}

}  // namespace vexil

#endif
