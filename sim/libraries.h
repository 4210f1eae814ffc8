// The shared libraries a run loads: each opened once per process and never
// closed, since blocks keep per-thread state in them.  Internal to the
// simulator.
#ifndef VEXIL_SIM_LIBRARIES_H
#define VEXIL_SIM_LIBRARIES_H

#include <string>

namespace vexil::sim {

// Opens a library once per process (dlopen RTLD_NOW | RTLD_LOCAL); throws
// std::runtime_error with the loader's message.
void *open_library(const std::string &name);

}  // namespace vexil::sim

#endif
