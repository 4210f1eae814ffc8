// Running a diagram that set_up (setup.cpp) has laid out: the start, the
// event loop and its activations, the integration between events, the end.
#include "engine.h"

#include <dlfcn.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <sstream>

#include "continuous.h"
#include "host_kinds.h"
#include "libraries.h"
#include "run_analyses.h"
#include "run_results.h"
#include "runtime.h"
#include "setup.h"
#include "vexil_host_control.hpp"
#include "vexil_graphics_control.hpp"

namespace vexil::sim {
namespace {

std::string time_text(double t) {
    std::ostringstream s;
    s.precision(12);
    s << t;
    return s.str();
}

// The companion library's generator is seeded on the run's own thread, then
// moved to the run's stream when it is one replica of several.
void seed_companion(const std::optional<std::uint64_t> &seed, const RunStream &stream) {
    if (!seed && stream.point == 0 && stream.replica == 0) return;
    void *lib = open_library("libvexil_lib.so");
    using SeedFn = void (*)(unsigned long long);
    using JumpFn = void (*)(unsigned long long, unsigned long long);
    if (seed)
        if (auto fn = reinterpret_cast<SeedFn>(dlsym(lib, "vexil_lib_seed"))) fn(*seed);
    if (stream.point != 0 || stream.replica != 0)
        if (auto fn = reinterpret_cast<JumpFn>(dlsym(lib, "vexil_lib_jump")))
            fn(stream.point, stream.replica);
}

// One job of a host block (1 outputs, 2 state update, 4 start, 5 end, 6
// outputs while the start settles), through its kind's entry.
void host_block_job(Runtime &rt, RuntimeBlock &b, int flag, double t) {
    const HostKindDescription &kind = *b.def.host;
    switch (flag) {
    case 4:
        if (kind.start) kind.start(rt, b);
        if (kind.outputs && kind.traits.shows_outputs_at_start) kind.outputs(b, t);
        break;
    case 1:
    case 6:
        if (kind.outputs) kind.outputs(b, t);
        break;
    case 2:
        if (kind.update) kind.update(rt, b, t);
        break;
    case 5:
        if (kind.end) kind.end(rt, b);
        break;
    default:  // no host block has continuous states or dates events by job 3
        break;
    }
}

}  // namespace

void Runtime::fail(const std::string &message) {
    if (failed) return;
    failed = true;
    error = message;
}

bool Runtime::call(RuntimeBlock &b, int flag, double at) {
    if (failed) return false;
    if (b.def.host) {
        // A host block's buffers (a probe's rows, a scope's points) grow as
        // it runs: running out of memory fails the run, naming the block.
        try {
            host_block_job(*this, b, flag, at);
        } catch (const std::bad_alloc &) {
            fail("block '" + b.def.name + "' (" + b.def.host->name + "): out of memory (t = " + time_text(at) +
                 ", job " + std::to_string(flag) + ")");
        }
        return !failed;
    }
    // Bitwise, so that -0 and 0 stay apart as the blocks would see them.
    if (!host_time_set || std::bit_cast<std::uint64_t>(at) != std::bit_cast<std::uint64_t>(host_time)) {
        vexil::host::set_time(at);
        host_time = at;
        host_time_set = true;
    }
    ++summary.block_calls;
    b.block_call(flag, b.nevprt, at);
    if (!host_errors->empty()) {
        const std::vector<int> codes = vexil::host::error_codes();
        vexil::host::clear_errors();
        fail("block '" + b.def.name + "' (" + b.def.function + ") reported error " +
             std::to_string(codes.front()) + ": " + vexil_error_text(codes.front()) + " (t = " +
             time_text(at) + ", job " + std::to_string(flag) + ")");
        return false;
    }
    return true;
}

namespace {

// One job for a list of blocks, outside any activation (no event bits).
bool job_for(Runtime &rt, const std::vector<int> &list, int flag, double at) {
    for (int i : list) {
        RuntimeBlock &b = rt.blocks[i];
        b.nevprt = 0;
        if (!rt.call(b, flag, at)) return false;
    }
    return true;
}

}  // namespace

bool Runtime::continuous_outputs(double at) { return job_for(*this, always_order, 1, at); }

bool Runtime::derivatives(double at) { return job_for(*this, continuous, 0, at); }

bool Runtime::integrate(double from, double to) {
    std::string why;
    switch (solver->integrate(from, to, x.data(), &why)) {
        case ContinuousSolver::Outcome::reached: return true;
        case ContinuousSolver::Outcome::derivatives_failed: return false;  // the block's error stands
        case ContinuousSolver::Outcome::solver_failed: break;
    }
    fail(why);
    return false;
}

void Runtime::schedule(double date, int block, int output) {
    // As in Scicos, the run ends at the final time: an event dated exactly
    // then is not delivered, nor anything later; keep the queue small.
    if (!(date < diagram.final_time)) return;
    queue.push(Event{date, next_seq++, block, output});
}

namespace {

// Whether any block's outputs differ from what `settled` holds, bitwise
// (a NaN that stays a NaN has settled); `settled` then holds them.
bool outputs_moved(Runtime &rt) {
    bool moved = false;
    for (RuntimeBlock &b : rt.blocks)
        for (std::size_t k = 0; k < b.out.size(); ++k) {
            const std::span<double> now = b.out[k];
            std::vector<double> &was = b.settled[k];
            if (!now.empty() && std::memcmp(now.data(), was.data(), now.size() * sizeof(double)) != 0) {
                std::copy(now.begin(), now.end(), was.begin());
                moved = true;
            }
        }
    return moved;
}

// Job 4 for every block in data order; then job 6 for every block, pass
// after pass, until a pass leaves all outputs as they were, as Scicos
// settles a diagram's initial outputs (a block whose output follows its
// input through a chain of states shows it after enough passes).  At most
// one pass per block and one more: a diagram whose outputs never settle
// starts with what the last pass left.  One copy of the outputs
// (allocate_ports) is compared against, and released after.
bool start_blocks(Runtime &rt) {
    // The first pass is measured against the outputs the diagram starts
    // with, before job 4, as Scicos measures it.
    outputs_moved(rt);
    for (int i : rt.order) {
        RuntimeBlock &b = rt.blocks[i];
        b.nevprt = 0;
        b.started = true;
        if (!rt.call(b, 4, rt.t)) return false;
    }
    for (std::size_t pass = 0; pass <= rt.blocks.size(); ++pass) {
        for (int i : rt.order) {
            RuntimeBlock &b = rt.blocks[i];
            b.nevprt = 0;
            if (!rt.call(b, 6, rt.t)) return false;
        }
        if (!outputs_moved(rt)) break;
    }
    for (RuntimeBlock &b : rt.blocks) std::vector<std::vector<double>>().swap(b.settled);
    return true;
}

// Scicos calls job 2 only for blocks with something to update: discrete
// or continuous states, or a work slot in use.  Host blocks keep theirs.
bool has_state(const RuntimeBlock &b) {
    return b.def.host != nullptr || !b.z.empty() || b.nx > 0 || b.work != nullptr;
}

// Job 3 of a block with event outputs: each entry is preset so that one
// the block leaves alone schedules nothing; record blocks give delays,
// argument-list blocks absolute dates.
bool event_dates(Runtime &rt, int i) {
    RuntimeBlock &b = rt.blocks[i];
    const bool dates = b.def.form == CallingForm::arglist;
    const double unset = dates ? -std::numeric_limits<double>::infinity() : -1.0;
    std::fill(b.evout.begin(), b.evout.end(), unset);
    if (!rt.call(b, 3, rt.t)) return false;
    for (int k = 0; k < static_cast<int>(b.evout.size()); ++k) {
        const double v = b.evout[k];
        if (dates) {
            if (v >= rt.t) rt.schedule(v, i, k);
        } else if (v >= 0.0) {
            rt.schedule(rt.t + v, i, k);
        }
    }
    return true;
}

// One activation: the blocks reached by one event, plus those that inherit
// from them, called
// as Scicos calls them: job 1 for all in data order, then block by block
// job 3 (blocks with event outputs) and job 2 (blocks with states).
bool activate(Runtime &rt) {
    std::vector<int> &act = rt.activated;
    for (int i : rt.time_sources)
        if (!rt.marked[i]) {
            rt.marked[i] = 1;
            rt.blocks[i].nevprt = 0;
            act.push_back(i);
        }
    for (std::size_t k = 0; k < act.size(); ++k)
        for (int j : rt.blocks[act[k]].inheritors) {
            if (!rt.marked[j]) {
                rt.marked[j] = 1;
                rt.blocks[j].nevprt = 0;
                act.push_back(j);
            }
            // Scicos activates an inheriting block through an event input 1
            // of its own, whichever input of its driver the event reached.
            if (rt.blocks[act[k]].nevprt != 0) rt.blocks[j].nevprt = 1;
        }
    bool ok = true, restart = false;
    std::vector<int> &order = rt.order;
    for (int i : order) {
        if (!rt.marked[i]) continue;
        if (!(ok = rt.call(rt.blocks[i], 1, rt.t))) break;
    }
    for (int i : order) {
        if (!ok) break;
        if (!rt.marked[i]) continue;
        RuntimeBlock &b = rt.blocks[i];
        if (b.def.event_outputs > 0 && !b.def.host && !(ok = event_dates(rt, i))) break;
        if (has_state(b) && !(ok = rt.call(b, 2, rt.t))) break;
        ++b.activations;
        restart = restart || b.feeds_continuous;
    }
    for (int i : act) rt.marked[i] = 0;
    act.clear();
    if (restart && rt.solver) rt.solver->restart();
    ++rt.summary.activations;
    return ok;
}

// The blocks that an event output reaches join the activation; an event
// reaching several inputs of one block gives it their bits OR-ed into
// nevprt.
void deliver(Runtime &rt, int source, int output) {
    for (const EventTarget &target : rt.blocks[source].event_targets[output]) {
        ++rt.summary.events;
        RuntimeBlock &b = rt.blocks[target.block];
        if (!rt.marked[target.block]) {
            rt.marked[target.block] = 1;
            b.nevprt = 0;
            rt.activated.push_back(target.block);
        }
        b.nevprt |= target.bit;
    }
}

// Takes the next event off the queue: each event is an activation of its
// own, as in Scicos, so two clocks of their own that tick at one date
// activate their blocks one after the other.  A host kind that dates its
// own events (such a clock) dates its next one.  The merged clocks are one
// event: at a date where several tick, it reaches the blocks of them all.
// True when the event was theirs.
bool collect_events(Runtime &rt) {
    const Event e = rt.queue.top();
    rt.queue.pop();
    if (e.block == kSampledClocks) {
        for (int clock : rt.sampled.take_ticks()) deliver(rt, clock, 0);
        return true;
    }
    const RuntimeBlock &src = rt.blocks[e.block];
    if (src.def.host && src.def.host->fired) src.def.host->fired(rt, e.block, e.output);
    deliver(rt, e.block, e.output);
    return false;
}

// The merged clocks' next date.  Scicos dates it after every block of the
// activation has dated its own events, so that an event a block dates for
// the clocks' next tick comes before it; it dates their first one after
// every block's first events.
void schedule_sampled_clocks(Runtime &rt) {
    if (!rt.sampled.empty()) rt.schedule(rt.sampled.next_date(), kSampledClocks, 0);
}

// The merged clocks of the diagram: those of its clock blocks whose ticks
// reach a block (Scicos leaves out a sampled clock that is linked to
// nothing), in the file's order.
void gather_sampled_clocks(Runtime &rt) {
    for (std::size_t i = 0; i < rt.blocks.size(); ++i) {
        const RuntimeBlock &b = rt.blocks[i];
        if (!b.def.host || !b.def.host->sampled_rate || b.event_targets.empty() || b.event_targets[0].empty())
            continue;
        if (const std::optional<ClockRate> rate = b.def.host->sampled_rate(b.def))
            rt.sampled.add(static_cast<int>(i), rate->period, rate->start);
    }
    if (!rt.sampled.empty()) rt.sampled.prepare();
}

}  // namespace

Simulation::Simulation(const Diagram &diagram, const RunOptions &options)
    : rt_(std::make_unique<Runtime>()) {
    rt_->diagram = diagram;
    rt_->options = options;
    set_up(*rt_);
}

Simulation::~Simulation() = default;

std::vector<std::string> Simulation::data_order() const {
    std::vector<std::string> names;
    for (int i : rt_->order) names.push_back(rt_->blocks[i].def.name);
    return names;
}

namespace {

// The host's state made fresh for this run on this thread: its time, its
// errors and scratch counts, its graphics windows, the companion's stream.
void prepare_host(Runtime &rt) {
    vexil::host::reset();
    rt.host_time_set = false;
    rt.host_errors = &vexil::host::thread_error_codes();
    vexil::host::reset_graphics();
    if (!rt.options.graphics_directory.empty()) {
        vexil::host::set_graphics_directory(rt.options.graphics_directory);
        // A scope redraws often; the pictures on disk need not follow each time.
        vexil::host::set_redraw_interval(1.0);
    }
    seed_companion(rt.diagram.seed, rt.options.stream);
    rt.t = 0.0;
}

// The start: jobs 4 and 6, the outputs of the constant blocks and of the
// continuous ones, then the first date of each event output (a clock's
// first tick, a step's time), in the file's order of blocks, and last the
// merged clocks' first tick.
bool start_run(Runtime &rt) {
    bool ok = start_blocks(rt);
    for (int i : rt.order)
        if (ok && rt.blocks[i].constant) ok = rt.call(rt.blocks[i], 1, rt.t);
    if (ok) ok = rt.continuous_outputs(rt.t);
    if (!ok) return false;
    for (std::size_t i = 0; i < rt.blocks.size(); ++i) {
        const RuntimeBlock &b = rt.blocks[i];
        for (std::size_t k = 0; k < b.def.firing.size(); ++k)
            if (b.def.firing[k] >= 0.0) rt.schedule(b.def.firing[k], static_cast<int>(i), static_cast<int>(k));
    }
    gather_sampled_clocks(rt);
    schedule_sampled_clocks(rt);
    return true;
}

// The event loop: the continuous states integrated up to the next date,
// then that date's activation, until the queue is empty or a block or the
// solver fails.  Too many activations at one date stop the run.
bool run_events(Runtime &rt) {
    const double tf = rt.diagram.final_time;
    auto last_progress = std::chrono::steady_clock::now();
    long same_time = 0;
    double previous = -1.0;
    while (!rt.queue.empty()) {
        const double next = rt.queue.top().t;
        if (rt.solver && !(rt.integrate(rt.t, next) && rt.continuous_outputs(next))) return false;
        rt.t = next;
        same_time = next == previous ? same_time + 1 : 0;
        previous = next;
        if (same_time >= rt.diagram.max_same_time_activations) {
            rt.fail("more than " + std::to_string(rt.diagram.max_same_time_activations) +
                    " activations at t = " + time_text(next) +
                    ": events scheduled with no delay keep firing (set "
                    "simulation.max_same_time_activations if this is meant)");
            return false;
        }
        const bool sampled = collect_events(rt);
        const bool ok = activate(rt);
        if (ok && sampled) schedule_sampled_clocks(rt);
        if (rt.options.progress && (rt.summary.activations & 1023) == 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now - last_progress > std::chrono::milliseconds(200)) {
                rt.options.progress(rt.t, tf);
                last_progress = now;
            }
        }
        if (!ok) return false;
    }
    return true;
}

// After the last event, the continuous states integrated to the final time.
bool reach_final_time(Runtime &rt) {
    const double tf = rt.diagram.final_time;
    if (!rt.solver) {
        rt.t = std::max(rt.t, tf);
        return true;
    }
    if (rt.t >= tf) return true;
    if (!(rt.integrate(rt.t, tf) && rt.continuous_outputs(tf))) return false;
    rt.t = tf;
    return true;
}

// Job 5 for every block that started, even after a failure, so that
// probes and scopes finish their output.  The first error is the one
// reported: the run's own, or else the first of the end.
void end_blocks(Runtime &rt) {
    std::string first_error = rt.failed ? rt.error : std::string();
    for (int i : rt.order) {
        RuntimeBlock &b = rt.blocks[i];
        if (!b.started) continue;
        rt.failed = false;
        b.nevprt = 0;
        if (!rt.call(b, 5, rt.t) && first_error.empty()) first_error = rt.error;
    }
    rt.failed = !first_error.empty();
    rt.error = first_error;
}

// What a finished run leaves with the host: scratch memory never given
// back (a warning, then released) and the scope windows' pictures.
void release_host(Runtime &rt) {
    const vexil::host::AllocationCounts memory = vexil::host::allocation_counts();
    if (memory.bytes_held > 0)
        rt.summary.warnings.push_back(std::to_string(memory.bytes_held) +
                                      " bytes of host scratch memory were not given back by the blocks");
    vexil::host::reset();  // releases it: the run is over
    if (!rt.options.graphics_directory.empty()) {
        // Only the pictures on disk are listed: one that could not be
        // written is the run's failure below, not a file to look for.
        for (int n : vexil::host::render_windows())
            rt.summary.pictures.push_back(rt.options.graphics_directory + "/window-" + std::to_string(n) + ".png");
        const std::string render_error = vexil::host::last_render_error();
        if (!render_error.empty()) rt.fail(render_error);  // a picture missing is a failure, not a note
    }
}

// The summary: the outcome, the final time and the states of the blocks
// the diagram reports.
RunSummary summarise(Runtime &rt) {
    RunSummary &s = rt.summary;
    s.ok = !rt.failed;
    s.error = rt.error;
    s.final_time = rt.t;
    for (const std::string &name : rt.diagram.report) {
        const RuntimeBlock &b = rt.blocks[rt.diagram.find_block(name)];
        const std::vector<double> z = b.def.host && b.def.host->reported_state ? b.def.host->reported_state(b)
                                                                                : std::vector<double>(b.z.begin(), b.z.end());
        s.reported.push_back(BlockState{name, b.activations, z, std::vector<double>(b.x, b.x + b.nx)});
    }
    return s;
}

}  // namespace

RunSummary Simulation::run() {
    Runtime &rt = *rt_;
    try {
        allocate_ports(rt);
    } catch (const std::runtime_error &e) {
        RunSummary refused;
        refused.ok = false;
        refused.error = e.what();
        return refused;
    }
    prepare_host(rt);
    if (start_run(rt) && run_events(rt)) reach_final_time(rt);
    end_blocks(rt);
    if (!rt.failed) run_analyses(rt);
    if (!rt.failed) evaluate_run_results(rt);
    release_host(rt);
    return summarise(rt);
}

}  // namespace vexil::sim
