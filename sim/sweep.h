// Runs of whole diagrams: one on a fresh thread, or one per value of a
// context variable on parallel threads.  The blocks' random sources and the
// host's state are per thread, and each run gets a thread of its own, so a
// run gives the same result alone or in a sweep.
#ifndef VEXIL_SIM_SWEEP_H
#define VEXIL_SIM_SWEEP_H

#include <functional>
#include <string>
#include <vector>

#include "diagram.h"
#include "engine.h"
#include "replicas.h"

namespace vexil::sim {

// Builds and runs the diagram on a new thread; DiagramError propagates.
RunSummary run_on_fresh_thread(const Diagram &diagram, const RunOptions &options);

// "A:STEP:B" (B included when the steps reach it) or "a,b,c".
std::vector<double> parse_values(const std::string &text);  // throws std::invalid_argument

struct SweepOptions {
    std::string variable;
    std::vector<double> values;
    int threads = 0;  // 0: one per processor
    std::vector<Setting> settings;
    RunOptions run;
    ReplicaSettings replicas;  // more than one, or a stopping rule: replicated points
    std::function<void(int done, int total)> progress;
};

struct SweepRow {
    double value;
    RunSummary summary;
    int replicas = 1;  // replicas combined into the summary
};

// True when the settings ask for replicated points rather than plain runs.
bool replicated(const ReplicaSettings &settings);

// The swept variable is one of the diagram's context; anything else would
// be refused as a setting, under a name the user did not type.  Throws
// DiagramError listing the context's names.
void check_swept_variable(const DiagramSource &source, const std::string &variable);

// Evaluates the diagram for every value first (a malformed diagram stops
// the sweep before anything runs), then runs them: one run per value, or
// replicas of each (replicas.h); a failed work item of a replicated sweep
// throws WorkItemError.
std::vector<SweepRow> run_sweep(const DiagramSource &source, const SweepOptions &options);

}  // namespace vexil::sim

#endif
