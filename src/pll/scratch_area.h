// The per-call scratch area of the PLL blocks: `count` doubles taken from
// the host and held in the block's work slot for the length of one job.
#ifndef VEXIL_PLL_SCRATCH_AREA_H
#define VEXIL_PLL_SCRATCH_AREA_H

#include <climits>
#include <cstdint>

#include "frame/host_services.h"
#include "vexil_types.h"

namespace vexil::pll {

// Takes `count` doubles into *block->work and returns them, or reports an
// exhausted allocator and returns null.  A size beyond what the host's int
// byte count can express is a request the host cannot meet, reported the
// same way rather than wrapped into a smaller area.
inline double *take_scratch(scicos_block *block, int64_t count) {
    const int64_t bytes = count * static_cast<int64_t>(sizeof(double));
    *block->work = bytes <= INT_MAX ? scicos_malloc(static_cast<int>(bytes)) : nullptr;
    if (*block->work == nullptr) {
        set_block_error(kAllocationFailed);
        return nullptr;
    }
    return static_cast<double *>(*block->work);
}

// Gives the area back; the slot is cleared so that it never holds an address
// that is no longer the block's.
inline void give_back_scratch(scicos_block *block) {
    scicos_free(*block->work);
    *block->work = nullptr;
}

}  // namespace vexil::pll

#endif
