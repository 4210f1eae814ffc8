// A kernel that cannot get the scratch memory it needs writes nothing and
// notes the failure here, per thread, for the calling block to report.
#ifndef VEXIL_COMPANION_MEMORY_FAILURE_H
#define VEXIL_COMPANION_MEMORY_FAILURE_H

namespace vexil::lib {

void note_memory_failure();

}  // namespace vexil::lib

#endif
