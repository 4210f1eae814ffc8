// The per-call scratch area of the transmitter and receiver blocks: one host
// allocation of equal segments, held in *block->work for the call only.
#ifndef VEXIL_MODULATION_SCRATCH_AREA_H
#define VEXIL_MODULATION_SCRATCH_AREA_H

#include <climits>
#include <cstdint>

#include "frame/host_services.h"
#include "vexil_types.h"

namespace vexil {

// Reported when a segment length cannot hold what the block copies into a
// segment (or the area would not fit in the host's int size): the block then
// asks for no memory and writes nothing, rather than write past the area.
constexpr int kSegmentTooShort = -1;

// Bytes of `segments` segments of `length` doubles, or -1 when that is not an
// int the host allocator can take.
inline int scratch_bytes(int segments, int length) {
    const int64_t bytes = static_cast<int64_t>(segments) * length * 8;
    return (length < 0 || bytes > INT_MAX) ? -1 : static_cast<int>(bytes);
}

// Takes the area into *block->work.  When the host has no memory, reports
// kAllocationFailed and returns null: the caller returns at once.
inline double *take_scratch(scicos_block *block, int bytes) {
    *block->work = scicos_malloc(bytes);
    if (*block->work == nullptr) {
        set_block_error(kAllocationFailed);
        return nullptr;
    }
    return static_cast<double *>(*block->work);
}

inline void give_back_scratch(scicos_block *block) { scicos_free(*block->work); }

}  // namespace vexil

#endif
