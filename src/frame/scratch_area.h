// The per-call scratch area: one host allocation held in the block's work
// slot for the length of one call, cut into segments by the block.
#ifndef VEXIL_FRAME_SCRATCH_AREA_H
#define VEXIL_FRAME_SCRATCH_AREA_H

#include <climits>
#include <cstdint>

#include "frame/layout.h"
#include "vexil_platform.h"
#include "vexil_types.h"

namespace vexil {

// Bytes of `segments` segments of `length` doubles, or -1 when a count is
// negative or the size is not an int the host allocator can take.  The
// product is formed only once both factors are known to keep it inside 64
// bits.
inline int64_t scratch_bytes(int64_t segments, int64_t length) {
    constexpr int64_t kDouble = static_cast<int64_t>(sizeof(double));
    if (segments < 0 || length < 0) return -1;
    if (segments != 0 && length > INT_MAX / kDouble / segments) return -1;
    return segments * length * kDouble;
}

// Asks the host for `bytes` bytes into *block->work.  A size the host's int
// byte count cannot express (negative, or beyond an int), or an empty area,
// which the host never hands out (segments of length 0), comes from the
// block's parameters, not from the allocator: it is the parameter error,
// reported without asking the host, never wrapped into a smaller area.  An
// allocation the host tried and could not meet is the exhausted allocator.
// Returns the area, or null after reporting; the caller then returns at once.
inline double *take_scratch(scicos_block *block, int64_t bytes) {
    if (bytes <= 0 || bytes > INT_MAX) {
        *block->work = nullptr;
        refuse_layout();
        return nullptr;
    }
    *block->work = scicos_malloc(static_cast<int>(bytes));
    if (*block->work == nullptr) {
        set_block_error(VEXIL_ERROR_MEMORY);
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
