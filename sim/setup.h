// Setting a run up: everything that can be known before the first job,
// so that a diagram that cannot run is refused before anything runs.
// Internal to the simulator.
#ifndef VEXIL_SIM_SETUP_H
#define VEXIL_SIM_SETUP_H

#include <span>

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

// Refuses, before any of them starts, runs that cannot fit in memory
// together: `threads` at once (0: one per processor), taken from `items`
// runs of each diagram, the largest first.  Throws DiagramError saying the
// thread count to lower to, or, when one run alone cannot fit, naming its
// largest block as set_up does.
void check_memory_at_once(std::span<const Diagram> diagrams, int items, int threads);

// The port buffers, the discrete states (from the definitions) and the
// ports' copies for the start's settling, at the start of a run (once);
// throws std::runtime_error naming the block and the size when they
// cannot be had.
void allocate_ports(Runtime &rt);

}  // namespace vexil::sim

#endif
