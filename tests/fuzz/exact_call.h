// Calls a block on copies of a Record held in heap arrays of exactly their
// counts, with port tables of exactly nin and nout entries, so that the
// sanitizer sees every read or write one past an array, where a padded
// harness would hide it.
#ifndef VEXIL_FUZZ_EXACT_CALL_H
#define VEXIL_FUZZ_EXACT_CALL_H

#include <string>

#include "hostile_record.h"
#include "vexil_types.h"

namespace vexil::fuzz {

// The host-kept work slot of a record-form block, alive for a whole case.
struct WorkSlot {
    void *slot = nullptr;
};

// What a call wrote that belongs to the host alone: its counts, the job
// code, the port tables, the input buffers and the parameters.  Empty when
// nothing; else the names, space-separated.
using HostOwnedChanges = std::string;

// One call.  The record's states, outputs and event dates are copied back
// afterwards; its inputs and parameters are the block's to read only, and
// whatever of them it wrote is returned.
HostOwnedChanges call_exact(void *function, Record &r, int flag, double t, WorkSlot &work);

// True on the calling thread while the block itself runs (not while the
// call's arrays are laid out or copied back).
bool inside_block_call();

}  // namespace vexil::fuzz

#endif
