// Setting a run up: everything that can be known before the first job,
// so that a diagram that cannot run is refused before anything runs.
// Internal to the simulator.
#ifndef VEXIL_SIM_SETUP_H
#define VEXIL_SIM_SETUP_H

#include "runtime.h"

namespace vexil::sim {

// From rt.diagram and rt.options: loads the libraries and finds each
// library block's function, builds the blocks' ports and records, the data
// order, who activates whom, and the solver of the continuous states.
// Throws DiagramError (unknown export, algebraic loop, unknown solver
// method, ...).
// Refuses a run whose ports and states cannot fit in memory, naming the
// largest block; port buffers are not allocated here.
void set_up(Runtime &rt);

// The port buffers, at the start of a run (once); throws std::runtime_error
// naming the block when they cannot be had.
void allocate_ports(Runtime &rt);

}  // namespace vexil::sim

#endif
