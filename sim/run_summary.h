// What a run is given (RunOptions) and what it reports (RunSummary): the
// terms a run shares with the runtime below it and with the sweeps,
// replicas and reports above it.  Internal to the simulator.
#ifndef VEXIL_SIM_RUN_SUMMARY_H
#define VEXIL_SIM_RUN_SUMMARY_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "results.h"

namespace vexil::sim {

// The companion stream of a run that is one work item (point, replica) of a
// sweep with replicas; (0, 0) is the diagram's own stream.
struct RunStream {
    unsigned long long point = 0;
    unsigned long long replica = 0;
};

struct RunOptions {
    // Libraries searched for block functions before libvexil_c.so.
    std::vector<std::string> libraries;
    std::string output_directory = ".";  // probes' CSV files, scope pictures
    std::string probe_suffix;            // added to probe file names (sweeps)
    std::string graphics_directory;      // where scope windows are rendered; empty: nowhere
    RunStream stream;
    // Called now and then with the current and the final time.
    std::function<void(double, double)> progress;
    // A plain run (no replicas, no MPI) on the calling thread instead of a
    // fresh one: for a process's one run, made from a thread that has run
    // no block before (the program's run command), whose per-thread state is
    // as fresh as a new thread's; saves starting the thread and its heap.
    bool on_calling_thread = false;
};

struct BlockState {
    std::string name;
    long activations = 0;
    std::vector<double> z, x;
};

struct RunSummary {
    bool ok = true;
    std::string error;  // why the run stopped, when !ok
    double final_time = 0.0;
    long activations = 0;  // activations run (an event date and its blocks)
    long events = 0;       // events delivered
    long block_calls = 0;  // calls of library block functions
    std::vector<BlockState> reported;
    std::vector<std::pair<std::string, double>> results;
    ResultInputs result_inputs;  // what the results read (replicas combine these)
    std::vector<AnalysisOutcome> analyses;  // this run's own (not combined)
    std::vector<std::string> probe_files;
    std::vector<std::string> pictures;  // scope windows rendered (PNG; SVG beside)
    std::vector<std::string> warnings;
};

}  // namespace vexil::sim

#endif
