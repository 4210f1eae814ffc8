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
void set_up(Runtime &rt);

}  // namespace vexil::sim

#endif
