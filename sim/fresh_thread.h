// One run on a thread of its own.  The blocks' random sources and the host's
// state are per thread, so a run gives the same result alone, in a sweep or
// as one replica of several.  Internal to the simulator.
#ifndef VEXIL_SIM_FRESH_THREAD_H
#define VEXIL_SIM_FRESH_THREAD_H

#include "diagram.h"
#include "engine.h"

namespace vexil::sim {

// Builds and runs the diagram on a new thread; DiagramError propagates.
RunSummary run_on_fresh_thread(const Diagram &diagram, const RunOptions &options);

}  // namespace vexil::sim

#endif
