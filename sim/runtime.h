// The engine's working state, shared by the scheduler, the host blocks and
// the continuous-state solver.  Internal to the simulator.
#ifndef VEXIL_SIM_RUNTIME_H
#define VEXIL_SIM_RUNTIME_H

#include <memory>
#include <queue>
#include <span>
#include <string>
#include <vector>

#include "diagram.h"
#include "port_arena.h"
#include "run_summary.h"
#include "sampled_clocks.h"
#include "vexil_common/block_call.h"
#include "vexil_types.h"

namespace vexil::sim {

class ContinuousSolver;
struct HostState;

struct EventTarget {
    int block;
    int bit;  // 1 << event input index
};

struct RuntimeBlock {
    BlockDefinition def;
    void *function = nullptr;  // a library block's function, in the form def.form gives

    // What the block function sees: the call's record points into these
    // vectors, which never change size after setup.
    BlockCall block_call;
    std::vector<double> rpar, evout;
    std::vector<int> ipar;
    // In the run's arena (allocate_ports), from the definition's values.
    std::span<double> z;
    std::vector<std::span<double>> out;
    // The outputs as the last pass of job 6 left them: held at the start
    // only, while the outputs settle.
    std::vector<std::vector<double>> settled;
    std::vector<double *> inptr, outptr;
    std::vector<int> insz, outsz;
    std::vector<std::string> input_sources;  // "block.port" driving each input (a probe's columns)
    int nx = 0;
    double *x = nullptr;
    double *xd = nullptr;
    void *work = nullptr;
    int nevprt = 0;

    // Scheduling.
    bool event_driven = false;   // has event inputs
    bool always_active = false;  // called at job 1 while integrating
    bool constant = false;       // never activated: outputs computed once
    bool feeds_continuous = false;  // its outputs reach an always-active block
    std::vector<int> inheritors;  // activated with this block (no event input of their own)
    std::vector<std::vector<EventTarget>> event_targets;  // per event output
    long activations = 0;
    bool started = false;  // has had job 4, so job 5 is owed

    // Host blocks: what the kind keeps while the run goes on (host_kinds.h).
    std::unique_ptr<HostState> host_state;
};

struct Event {
    double t;
    unsigned long long seq;  // keeps events of one date in scheduling order
    int block;               // kSampledClocks: the diagram's merged clocks
    int output;
};

// The block of an event that the merged clocks give, all together.
constexpr int kSampledClocks = -1;

struct EventLater {
    bool operator()(const Event &a, const Event &b) const {
        return a.t != b.t ? a.t > b.t : a.seq > b.seq;
    }
};

struct Runtime {
    Diagram diagram;
    RunOptions options;
    std::vector<RuntimeBlock> blocks;
    PortArena ports;  // every block's outputs and discrete states (allocate_ports)
    bool ports_allocated = false;
    std::vector<int> order;         // data order: every block after what it reads directly
    std::vector<int> always_order;  // always-active blocks, in data order
    std::vector<int> continuous;    // blocks with continuous states, in data order
    std::vector<int> time_sources;  // step and ramp blocks, in data order: part of every activation
    std::vector<double> x, xd;      // all continuous states and derivatives
    std::priority_queue<Event, std::vector<Event>, EventLater> queue;
    unsigned long long next_seq = 0;
    std::vector<int> activated;  // scratch: blocks of the current activation
    std::vector<char> marked;    // scratch: per block, part of the activation
    std::unique_ptr<ContinuousSolver> solver;
    SampledClocks sampled;  // the merged clocks, one event source

    double t = 0.0;
    // The time last handed to the host, so that the calls of one
    // activation, which share their date, set it once; unset after the
    // host's reset.
    double host_time = 0.0;
    bool host_time_set = false;
    // The run's thread's host error codes (prepare_host), checked after
    // every block call.
    const std::vector<int> *host_errors = nullptr;
    bool failed = false;
    std::string error;
    RunSummary summary;

    // One job of one block at time t (library or host block).  False once
    // the run has failed.
    bool call(RuntimeBlock &b, int flag, double t);
    // Job 1 of the always-active blocks at the current x.
    bool continuous_outputs(double t);
    // Job 0 of the continuous blocks into xd.
    bool derivatives(double t);
    // Integrates the continuous states from one time to the next; false
    // (with the error set) when a block or the solver failed.
    bool integrate(double from, double to);
    void schedule(double date, int block, int output);
    void fail(const std::string &message);
};

}  // namespace vexil::sim

#endif
