// A run's results: the diagram's results (results.h) evaluated from the
// final values of one run.  Internal to the simulator.
#ifndef VEXIL_SIM_RUN_RESULTS_H
#define VEXIL_SIM_RUN_RESULTS_H

#include "runtime.h"

namespace vexil::sim {

// The diagram's results from the run's final values (what they read goes
// into summary.result_inputs, so that replicas can combine it); a result
// that cannot be had fails the run.
void evaluate_run_results(Runtime &rt);

}  // namespace vexil::sim

#endif
