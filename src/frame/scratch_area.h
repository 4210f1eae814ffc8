// The per-call scratch area: one host allocation held in the block's work
// slot for the length of one call, cut into segments by the block.
#ifndef VEXIL_FRAME_SCRATCH_AREA_H
#define VEXIL_FRAME_SCRATCH_AREA_H

#include <climits>
#include <cstdint>

#include "frame/host_services.h"
#include "vexil_types.h"

namespace vexil {

// Bytes of `segments` segments of `length` doubles, or -1 when the length is
// negative or the size is not an int the host allocator can take.
inline int64_t scratch_bytes(int64_t segments, int64_t length) {
    const int64_t bytes = segments * length * static_cast<int64_t>(sizeof(double));
    return (segments < 0 || length < 0 || bytes > INT_MAX) ? -1 : bytes;
}

// Asks the host for `bytes` bytes into *block->work.  A size the host's int
// byte count cannot express is a request it cannot meet: reported as an
// exhausted allocator, never wrapped into a smaller area.  Returns the area,
// or null after reporting the failure; the caller then returns at once.
inline double *take_scratch(scicos_block *block, int64_t bytes) {
    *block->work = (bytes >= 0 && bytes <= INT_MAX) ? scicos_malloc(static_cast<int>(bytes))
                                                    : nullptr;
    if (*block->work == nullptr) {
        set_block_error(kAllocationFailed);
        return nullptr;
    }
    return static_cast<double *>(*block->work);
}

// Gives the area back and clears the slot, which must never hold an address
// the block no longer owns.
inline void give_back_scratch(scicos_block *block) {
    scicos_free(*block->work);
    *block->work = nullptr;
}

}  // namespace vexil

#endif
