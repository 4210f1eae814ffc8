// Sweeps: one run of a diagram per value of a context variable, on parallel
// threads, each run on a thread of its own (fresh_thread.h), so that a run
// gives the same result alone or in a sweep.
#ifndef VEXIL_SIM_SWEEP_H
#define VEXIL_SIM_SWEEP_H

#include <functional>
#include <string>
#include <vector>

#include "diagram.h"
#include "diagram_reader.h"
#include "engine.h"
#include "replicas.h"

namespace vexil::sim {

// "A:STEP:B" (B included when the steps reach it) or "a,b,c".
std::vector<double> parse_values(const std::string &text);  // throws std::invalid_argument

struct SweepOptions {
    std::string variable;
    std::vector<double> values;
    int threads = 0;  // 0: one per processor
    std::vector<Setting> settings;
    RunOptions run;
    ReplicaSettings replicas;  // more than one, or a stopping rule: replicated points
    SweepControl control;      // intervals, the sweep-wide rule, shards, a journal
    std::function<void(int done, int total)> progress;
};

struct SweepRow {
    double value;
    RunSummary summary;
    int replicas = 1;  // replicas combined into the summary
};

// What a sweep gave: its rows in index order, and whether it is whole.
struct SweepTable {
    std::vector<SweepRow> rows;
    int points = 0;        // the points the sweep asked for
    std::string partial;   // why rows are missing ("SIGTERM"); empty: whole
    bool cut = false;      // the sweep-wide rule held at the last row
};

// One run of a diagram as `vexil-sim run` makes it: a plain run on a fresh
// thread, or, with replicas (or under MPI), its replicas combined; the
// exact intervals of the control's rates join the results either way.  On
// MPI ranks other than 0 the outcome is empty.
struct RunOutcome {
    RunSummary summary;
    int replicas = 1;  // replicas combined into the summary
    // Why the replicas stopped before the run was decided (an orderly
    // stop); the summary is then empty.  Empty: the run is whole.
    std::string partial;
};
RunOutcome run_diagram(const Diagram &diagram, const ReplicaSettings &replicas, const SweepControl &control,
                       int threads, RunOptions options);

// True when the settings ask for replicated points rather than plain runs.
bool replicated(const ReplicaSettings &settings);

// The swept variable is one of the diagram's context; anything else would
// be refused as a setting, under a name the user did not type.  Throws
// DiagramError listing the context's names.
void check_swept_variable(const DiagramSource &source, const std::string &variable);

// True when the sweep's points go through the scheduler of work items
// (replicas, MPI, a journal, shards, a sweep-wide rule).
bool scheduled(const SweepOptions &options);

// Evaluates the diagram for every value first (a malformed diagram stops
// the sweep before anything runs), then runs them: one run per value, or
// replicas of each (replicas.h); a failed work item of a replicated sweep
// throws WorkItemError.
std::vector<SweepRow> run_sweep(const DiagramSource &source, const SweepOptions &options);

// The same, with what a long run needs: the table of what is complete when
// an orderly stop ends the work early; `rows_done` called with the table so
// far each time a point is decided; `dropped` with what is complete when a
// second signal drops the items still running (the program then ends).  On
// MPI ranks other than 0 the table is empty.
SweepTable run_sweep_table(const DiagramSource &source, const SweepOptions &options,
                           const std::function<void(const SweepTable &)> &rows_done = {},
                           const std::function<void(const SweepTable &)> &dropped = {});

// A sweep's points evaluated and shown to fit in memory together: every
// refusal that can be known before the runs, so that a caller makes it
// before it creates or truncates anything (a journal, a table).
struct SweepPoints {
    std::vector<Diagram> diagrams;  // one per value, in order
};
SweepPoints prepare_sweep(const DiagramSource &source, const SweepOptions &options);
// run_sweep_table on points prepared before, with the same options.
SweepTable run_sweep_table(SweepPoints points, const SweepOptions &options,
                           const std::function<void(const SweepTable &)> &rows_done = {},
                           const std::function<void(const SweepTable &)> &dropped = {});

}  // namespace vexil::sim

#endif
