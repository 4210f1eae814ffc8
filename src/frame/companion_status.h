// Companion kernels that take scratch memory of their own (nfilter_c,
// convolr_c) write nothing when they cannot get it.  The calling block asks
// right after the call and reports the exhausted allocator, so that a run
// never goes on with stale outputs.
#ifndef VEXIL_FRAME_COMPANION_STATUS_H
#define VEXIL_FRAME_COMPANION_STATUS_H

#include "vexil_lib.h"
#include "vexil_platform.h"

namespace vexil {

// True, after reporting -16, when the kernels just called lacked memory;
// the caller then returns at once.
inline bool companion_failed() {
    if (vexil_lib_take_failure() == 0) return false;
    set_block_error(VEXIL_ERROR_MEMORY);
    return true;
}

}  // namespace vexil

#endif
