// A finished run's analyses: each analysis of the diagram (analysis_results.h)
// computed from its probe's record.  Internal to the simulator.
#ifndef VEXIL_SIM_RUN_ANALYSES_H
#define VEXIL_SIM_RUN_ANALYSES_H

#include "runtime.h"

namespace vexil::sim {

// Computes every analysis of a finished run from its probes' records into
// rt.summary.analyses and draws the pictures asked for; an analysis that
// cannot be computed (a record too short, a column the probe lacks) fails
// the run with a message naming it.
void run_analyses(Runtime &rt);

}  // namespace vexil::sim

#endif
