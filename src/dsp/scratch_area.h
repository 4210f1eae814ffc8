// The per-call work area of the signal-processing blocks: taken from the
// host into the block's work slot, given back before the job returns.
#ifndef VEXIL_DSP_SCRATCH_AREA_H
#define VEXIL_DSP_SCRATCH_AREA_H

#include <climits>
#include <cstdint>

#include "frame/host_services.h"
#include "vexil_types.h"

namespace vexil::dsp {

// Asks the host for `bytes` bytes into *block->work.  A size the host's int
// byte count cannot express is a request it cannot meet: reported as an
// exhausted allocator, never wrapped into a smaller area.  Returns the area,
// or null after reporting the failure.
inline void *take_work_area(scicos_block *block, int64_t bytes) {
    *block->work = bytes <= INT_MAX ? scicos_malloc(static_cast<int>(bytes)) : nullptr;
    if (*block->work == nullptr) set_block_error(kAllocationFailed);
    return *block->work;
}

// Gives the area back and clears the slot, which must never hold an address
// the block no longer owns.
inline void give_back_work_area(scicos_block *block) {
    scicos_free(*block->work);
    *block->work = nullptr;
}

}  // namespace vexil::dsp

#endif
