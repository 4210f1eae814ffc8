#include "memory_failure.h"

#include "vexil_lib.h"

namespace {

// Per thread: the note belongs to the kernel call the same thread's block
// just made, never to another simulation's.
thread_local int memory_failed = 0;

}  // namespace

namespace vexil::lib {

void note_memory_failure() { memory_failed = 1; }

}  // namespace vexil::lib

extern "C" int vexil_lib_take_failure(void) {
    const int failed = memory_failed;
    memory_failed = 0;
    return failed;
}
