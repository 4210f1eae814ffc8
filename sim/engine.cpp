#include "engine.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>

#include <gsl/gsl_errno.h>

#include "catalogue.h"
#include "continuous.h"
#include "vexil_common/loader.h"
#include "expressions.h"
#include "runtime.h"
#include "vexil_host_control.hpp"
#include "vexil_graphics_control.hpp"

namespace vexil::sim {

void *open_library(const std::string &name) {
    static std::mutex mutex;
    static std::map<std::string, void *> open;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = open.find(name);
    if (it != open.end()) return it->second;
    // Never closed: blocks keep per-thread state in the library.
    void *handle = vexil::load_library(name);
    if (!handle) throw std::runtime_error("cannot load " + name + ": " + dlerror());
    open.emplace(name, handle);
    return handle;
}

namespace {

constexpr const char *kBlockLibrary = "libvexil_c.so";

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

}  // namespace

void Runtime::fail(const std::string &message) {
    if (failed) return;
    failed = true;
    error = message;
}

bool Runtime::call(RuntimeBlock &b, int flag, double at) {
    if (failed) return false;
    if (b.def.host != HostKind::none) {
        host_block_job(*this, b, flag, at);
        return !failed;
    }
    // Bitwise, so that -0 and 0 stay apart as the blocks would see them.
    if (!host_time_set || std::bit_cast<std::uint64_t>(at) != std::bit_cast<std::uint64_t>(host_time)) {
        vexil::host::set_time(at);
        host_time = at;
        host_time_set = true;
    }
    ++summary.block_calls;
    if (b.record) {
        b.rec.nevprt = b.nevprt;
        b.record(&b.rec, flag);
    } else {
        int f = flag, nx = b.nx, nz = static_cast<int>(b.z.size());
        int ntvec = static_cast<int>(b.evout.size());
        int nrpar = static_cast<int>(b.rpar.size()), nipar = static_cast<int>(b.ipar.size());
        int nin = static_cast<int>(b.insz.size()), nout = static_cast<int>(b.outsz.size());
        double tt = at;
        b.arglist(&f, &b.nevprt, &tt, b.xd, b.x, &nx, b.z.data(), &nz, b.evout.data(), &ntvec,
                  b.rpar.data(), &nrpar, b.ipar.data(), &nipar, b.inptr.data(), b.insz.data(), &nin,
                  b.outptr.data(), b.outsz.data(), &nout);
    }
    if (vexil::host::has_errors()) {
        const std::vector<int> codes = vexil::host::error_codes();
        vexil::host::clear_errors();
        fail("block '" + b.def.name + "' (" + b.def.function + ") reported error " +
             std::to_string(codes.front()) + " at t = " + time_text(at) + " (job " +
             std::to_string(flag) + ")");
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

// ---- Setup -------------------------------------------------------------

void resolve_function(Runtime &rt, RuntimeBlock &b, const std::vector<void *> &libs) {
    void *sym = nullptr;
    for (void *lib : libs)
        if ((sym = dlsym(lib, b.def.function.c_str()))) break;
    if (!sym) {
        std::string where = kBlockLibrary;
        for (const std::string &l : rt.options.libraries) where = l + ", " + where;
        const std::string near = palette().suggest(b.def.function);
        throw DiagramError(diagram_message(rt.diagram.file, b.def.name, "function",
                                           "unknown export '" + b.def.function + "' (not in " +
                                               where + ")" +
                                               (near.empty() ? "" : "; did you mean '" + near + "'?")));
    }
    if (b.def.form == CallingForm::record) b.record = reinterpret_cast<scicos_record_fn>(sym);
    else b.arglist = reinterpret_cast<scicos_arglist_fn>(sym);
}

void build_ports(Runtime &rt) {
    for (RuntimeBlock &b : rt.blocks) {
        for (int s : b.def.out_sizes) b.out.emplace_back(static_cast<std::size_t>(s), 0.0);
        for (auto &o : b.out) b.outptr.push_back(o.data());
        b.outsz = b.def.out_sizes;
        b.insz = b.def.in_sizes;
        b.inptr.assign(b.insz.size(), nullptr);
        b.event_targets.resize(b.def.event_outputs);
    }
    for (RuntimeBlock &b : rt.blocks) b.column_names.resize(b.insz.size());
    for (const Link &l : rt.diagram.links) {
        rt.blocks[l.to.block].inptr[l.to.port] = rt.blocks[l.from.block].out[l.from.port].data();
        rt.blocks[l.to.block].column_names[l.to.port] =
            rt.blocks[l.from.block].def.name + "." + std::to_string(l.from.port + 1);
    }
    for (const Link &l : rt.diagram.event_links)
        rt.blocks[l.from.block].event_targets[l.from.port].push_back(EventTarget{l.to.block, 1 << l.to.port});
}

void build_records(Runtime &rt) {
    std::size_t nx = 0;
    for (const RuntimeBlock &b : rt.blocks) nx += b.def.x.size();
    rt.x.assign(nx, 0.0);
    rt.xd.assign(nx, 0.0);
    std::size_t offset = 0;
    for (RuntimeBlock &b : rt.blocks) {
        b.rpar = b.def.rpar;
        b.ipar = b.def.ipar;
        b.z = b.def.z;
        b.evout.assign(b.def.event_outputs, -1.0);
        b.nx = static_cast<int>(b.def.x.size());
        if (b.nx > 0) {
            std::copy(b.def.x.begin(), b.def.x.end(), rt.x.begin() + offset);
            b.x = rt.x.data() + offset;
            b.xd = rt.xd.data() + offset;
            offset += b.nx;
        }
        scicos_block &r = b.rec;
        r.nevprt = 0;
        r.type = b.def.form == CallingForm::record ? 4 : 2;
        r.nz = static_cast<int>(b.z.size());
        r.z = b.z.data();
        r.nx = b.nx;
        r.x = b.x;
        r.xd = b.xd;
        r.nin = static_cast<int>(b.insz.size());
        r.insz = b.insz.data();
        r.inptr = b.inptr.data();
        r.nout = static_cast<int>(b.outsz.size());
        r.outsz = b.outsz.data();
        r.outptr = b.outptr.data();
        r.nevout = static_cast<int>(b.evout.size());
        r.evout = b.evout.data();
        r.nrpar = static_cast<int>(b.rpar.size());
        r.rpar = b.rpar.data();
        r.nipar = static_cast<int>(b.ipar.size());
        r.ipar = b.ipar.data();
        r.label = b.def.name.data();
        r.work = &b.work;
    }
}

std::string loop_message(const Runtime &rt, const std::vector<int> &cycle) {
    std::string text = "algebraic loop: ";
    for (int i : cycle) text += rt.blocks[i].def.name + " -> ";
    return text + rt.blocks[cycle.front()].def.name +
           " (outputs that depend directly on inputs close a loop: put a delay in it, or give a block "
           "whose outputs come from its states \"feedthrough\": false)";
}

// Data order: a block whose outputs depend directly on an input comes after
// the block that drives it; otherwise blocks keep the file's order.
void build_order(Runtime &rt) {
    const int n = static_cast<int>(rt.blocks.size());
    std::vector<std::vector<int>> after(n);
    std::vector<int> waiting(n, 0);
    for (const Link &l : rt.diagram.links)
        if (rt.blocks[l.to.block].def.feedthrough) {
            after[l.from.block].push_back(l.to.block);
            ++waiting[l.to.block];
        }
    std::set<int> ready;
    for (int i = 0; i < n; ++i)
        if (waiting[i] == 0) ready.insert(i);
    while (!ready.empty()) {
        const int i = *ready.begin();
        ready.erase(ready.begin());
        rt.order.push_back(i);
        for (int j : after[i])
            if (--waiting[j] == 0) ready.insert(j);
    }
    if (static_cast<int>(rt.order.size()) == n) return;
    // Walk back from a block still waiting until a block repeats: a cycle.
    std::vector<int> drivers_waiting(n, -1);
    for (const Link &l : rt.diagram.links)
        if (rt.blocks[l.to.block].def.feedthrough && waiting[l.from.block] > 0)
            drivers_waiting[l.to.block] = l.from.block;
    int i = 0;
    while (waiting[i] == 0) ++i;
    std::vector<int> path;
    std::vector<int> seen(n, -1);
    while (seen[i] < 0) {
        seen[i] = static_cast<int>(path.size());
        path.push_back(i);
        i = drivers_waiting[i];
    }
    // In the direction of the data, from the block declared first.
    std::vector<int> cycle(path.begin() + seen[i], path.end());
    std::reverse(cycle.begin(), cycle.end());
    std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
    throw DiagramError(diagram_message(rt.diagram.file, rt.blocks[cycle.front()].def.name, "links",
                                       loop_message(rt, cycle)));
}

// Who activates whom.  Blocks with event inputs are activated by their
// events; blocks with continuous states (or marked always_active) at every
// solver evaluation; a block with neither inherits the activations of the
// blocks that drive its inputs; one that inherits nothing is constant.
void build_activation(Runtime &rt) {
    const int n = static_cast<int>(rt.blocks.size());
    std::vector<std::set<int>> sources(n);
    for (RuntimeBlock &b : rt.blocks) {
        // Time sources are part of every activation, so what follows them
        // inherits from them as from an event-driven block.
        b.event_driven = b.def.event_inputs > 0 || is_time_source(b.def.host);
        b.always_active = b.def.always_active;
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (const Link &l : rt.diagram.links) {
            RuntimeBlock &from = rt.blocks[l.from.block];
            RuntimeBlock &to = rt.blocks[l.to.block];
            if (to.event_driven || to.def.host == HostKind::clock) continue;
            std::set<int> &s = sources[l.to.block];
            const std::size_t before = s.size();
            if (from.event_driven) s.insert(l.from.block);
            else s.insert(sources[l.from.block].begin(), sources[l.from.block].end());
            if (from.always_active && !to.always_active) {
                to.always_active = true;
                changed = true;
            }
            changed = changed || s.size() != before;
        }
    }
    for (int i = 0; i < n; ++i) {
        RuntimeBlock &b = rt.blocks[i];
        for (int src : sources[i]) rt.blocks[src].inheritors.push_back(i);
        b.constant = !b.event_driven && !b.always_active && sources[i].empty() &&
                     b.def.host != HostKind::clock;
        const bool discrete_host = b.def.host == HostKind::delay || b.def.host == HostKind::probe;
        if (discrete_host && !b.event_driven && b.always_active)
            throw DiagramError(diagram_message(
                rt.diagram.file, b.def.name, "event_inputs",
                std::string("a ") + host_kind_name(b.def.host) +
                    " fed by continuous blocks needs an event input (from a clock) to say when it acts"));
    }
    // Inheritors in data order, so one activation runs in that order.
    std::vector<int> position(n);
    for (int k = 0; k < n; ++k) position[rt.order[k]] = k;
    for (RuntimeBlock &b : rt.blocks)
        std::sort(b.inheritors.begin(), b.inheritors.end(),
                  [&](int a, int c) { return position[a] < position[c]; });
    for (int i : rt.order) {
        if (is_time_source(rt.blocks[i].def.host)) rt.time_sources.push_back(i);
        if (rt.blocks[i].always_active) rt.always_order.push_back(i);
        if (rt.blocks[i].nx > 0) rt.continuous.push_back(i);
    }
    // Which blocks can change what the continuous blocks see.
    for (RuntimeBlock &b : rt.blocks) b.feeds_continuous = b.always_active;
    for (bool changed = true; changed;) {
        changed = false;
        for (const Link &l : rt.diagram.links)
            if (rt.blocks[l.to.block].feeds_continuous && !rt.blocks[l.from.block].feeds_continuous) {
                rt.blocks[l.from.block].feeds_continuous = true;
                changed = true;
            }
    }
    rt.marked.assign(n, 0);
    rt.activated.reserve(n);
}

// ---- Running -----------------------------------------------------------

// Every block's outputs, one after the other (job 6 runs until they no
// longer change).
void snapshot_outputs(const Runtime &rt, std::vector<double> &into) {
    into.clear();
    for (const RuntimeBlock &b : rt.blocks)
        for (const std::vector<double> &o : b.out) into.insert(into.end(), o.begin(), o.end());
}

// Job 4 for every block in data order; then job 6 for every block, pass
// after pass, until a pass leaves all outputs as they were, as Scicos
// settles a diagram's initial outputs (a block whose output follows its
// input through a chain of states shows it after enough passes).  At most
// one pass per block and one more: a diagram whose outputs never settle
// starts with what the last pass left.
bool start_blocks(Runtime &rt) {
    // The first pass is measured against the outputs the diagram starts
    // with, before job 4, as Scicos measures it.
    std::vector<double> before, after;
    snapshot_outputs(rt, before);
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
        snapshot_outputs(rt, after);
        // Bitwise, so that a NaN that stays a NaN has settled.
        if (after.size() == before.size() &&
            (after.empty() || std::memcmp(after.data(), before.data(), after.size() * sizeof(double)) == 0))
            break;
        before.swap(after);
    }
    return true;
}

// Scicos calls job 2 only for blocks with something to update: discrete
// or continuous states, or a work slot in use.  Host blocks keep theirs.
bool has_state(const RuntimeBlock &b) {
    return b.def.host != HostKind::none || !b.z.empty() || b.nx > 0 || b.work != nullptr;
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
        if (b.def.event_outputs > 0 && b.def.host == HostKind::none && !(ok = event_dates(rt, i))) break;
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

// Takes the next event off the queue: each event is an activation of its
// own, as in Scicos, so two clocks that tick at one date activate their
// blocks one after the other; an event reaching several inputs of one
// block gives it their bits OR-ed into nevprt.  Clocks date their next tick.
void collect_events(Runtime &rt) {
    {
        const Event e = rt.queue.top();
        rt.queue.pop();
        RuntimeBlock &src = rt.blocks[e.block];
        if (src.def.host == HostKind::clock) {
            ++src.clock_ticks;
            rt.schedule(src.def.start + static_cast<double>(src.clock_ticks) * src.def.period,
                        e.block, 0);
        }
        for (const EventTarget &target : src.event_targets[e.output]) {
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
}

}  // namespace

Simulation::Simulation(const Diagram &diagram, const RunOptions &options)
    : rt_(std::make_unique<Runtime>()) {
    static std::once_flag gsl_quiet;
    std::call_once(gsl_quiet, [] { gsl_set_error_handler_off(); });
    Runtime &rt = *rt_;
    rt.diagram = diagram;
    rt.options = options;
    std::vector<void *> libs;
    for (const std::string &l : options.libraries) {
        try {
            libs.push_back(open_library(l));
        } catch (const std::runtime_error &e) {
            throw DiagramError(diagram.file + ": " + e.what());
        }
    }
    bool needs_library = false;
    for (const BlockDefinition &b : diagram.blocks) needs_library = needs_library || b.host == HostKind::none;
    if (needs_library) {
        try {
            libs.push_back(open_library(kBlockLibrary));
        } catch (const std::runtime_error &e) {
            throw DiagramError(diagram.file + ": " + e.what());
        }
    }
    for (const BlockDefinition &def : diagram.blocks) {
        RuntimeBlock b;
        b.def = def;
        rt.blocks.push_back(std::move(b));
    }
    for (RuntimeBlock &b : rt.blocks)
        if (b.def.host == HostKind::none) resolve_function(rt, b, libs);
    build_ports(rt);
    build_records(rt);
    build_order(rt);
    build_activation(rt);
    if (!rt.x.empty()) {
        if (!solver_method_known(diagram.solver.method))
            throw DiagramError(diagram_message(diagram.file, "", "simulation.solver.method",
                                               "unknown method '" + diagram.solver.method +
                                                   "' (" + solver_method_names() + ")"));
        // The solver asks for derivatives at states of its choosing: the
        // continuous blocks see them in x, give their outputs, then job 0.
        Runtime *r = &rt;
        rt.solver = std::make_unique<ContinuousSolver>(
            rt.x.size(),
            [r](double t, const double *y, double *dydt) {
                std::copy(y, y + r->x.size(), r->x.begin());
                if (!r->continuous_outputs(t) || !r->derivatives(t)) return false;
                std::copy(r->xd.begin(), r->xd.end(), dydt);
                return true;
            },
            diagram.solver, diagram.final_time);
    }
}

Simulation::~Simulation() = default;

std::vector<std::string> Simulation::data_order() const {
    std::vector<std::string> names;
    for (int i : rt_->order) names.push_back(rt_->blocks[i].def.name);
    return names;
}

RunSummary Simulation::run() {
    Runtime &rt = *rt_;
    vexil::host::reset();
    rt.host_time_set = false;
    vexil::host::reset_graphics();
    if (!rt.options.graphics_directory.empty()) {
        vexil::host::set_graphics_directory(rt.options.graphics_directory);
        // A scope redraws often; the pictures on disk need not follow each time.
        vexil::host::set_redraw_interval(1.0);
    }
    seed_companion(rt.diagram.seed, rt.options.stream);
    rt.t = 0.0;
    const double tf = rt.diagram.final_time;
    auto last_progress = std::chrono::steady_clock::now();

    bool ok = start_blocks(rt);
    for (int i : rt.order)
        if (ok && rt.blocks[i].constant) ok = rt.call(rt.blocks[i], 1, rt.t);
    if (ok) ok = rt.continuous_outputs(rt.t);
    if (ok) {
        for (std::size_t i = 0; i < rt.blocks.size(); ++i) {
            const RuntimeBlock &b = rt.blocks[i];
            if (b.def.host == HostKind::clock) rt.schedule(b.def.start, static_cast<int>(i), 0);
            for (std::size_t k = 0; k < b.def.firing.size(); ++k)
                if (b.def.firing[k] >= 0.0) rt.schedule(b.def.firing[k], static_cast<int>(i), static_cast<int>(k));
        }
    }
    long same_time = 0;
    double previous = -1.0;
    while (ok && !rt.queue.empty()) {
        const double next = rt.queue.top().t;
        if (rt.solver) {
            ok = rt.integrate(rt.t, next) && rt.continuous_outputs(next);
            if (!ok) break;
        }
        rt.t = next;
        same_time = next == previous ? same_time + 1 : 0;
        previous = next;
        if (same_time >= rt.diagram.max_same_time_activations) {
            rt.fail("more than " + std::to_string(rt.diagram.max_same_time_activations) +
                    " activations at t = " + time_text(next) +
                    ": events scheduled with no delay keep firing (set "
                    "simulation.max_same_time_activations if this is meant)");
            ok = false;
            break;
        }
        collect_events(rt);
        ok = activate(rt);
        if (rt.options.progress && (rt.summary.activations & 1023) == 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now - last_progress > std::chrono::milliseconds(200)) {
                rt.options.progress(rt.t, tf);
                last_progress = now;
            }
        }
    }
    if (ok && rt.solver && rt.t < tf) {
        ok = rt.integrate(rt.t, tf) && rt.continuous_outputs(tf);
        if (ok) rt.t = tf;
    }
    if (ok && !rt.solver) rt.t = std::max(rt.t, tf);
    // Job 5 for every block that started, even after a failure, so that
    // probes and scopes finish their output.  The first error is the one
    // reported: the run's own, or else the first of the end.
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
    if (!rt.failed) evaluate_run_results(rt);
    // Scratch memory lives for one call; what is still held was never given back.
    const vexil::host::AllocationCounts memory = vexil::host::allocation_counts();
    if (memory.bytes_held > 0)
        rt.summary.warnings.push_back(std::to_string(memory.bytes_held) +
                                      " bytes of host scratch memory were not given back by the blocks");
    vexil::host::reset();  // releases it: the run is over
    if (!rt.options.graphics_directory.empty()) {
        vexil::host::render_windows();
        for (int n : vexil::host::window_numbers())
            rt.summary.pictures.push_back(rt.options.graphics_directory + "/window-" + std::to_string(n) + ".png");
        const std::string render_error = vexil::host::last_render_error();
        if (!render_error.empty()) rt.summary.warnings.push_back(render_error);
    }

    RunSummary &s = rt.summary;
    s.ok = !rt.failed;
    s.error = rt.error;
    s.final_time = rt.t;
    for (const std::string &name : rt.diagram.report) {
        const RuntimeBlock &b = rt.blocks[rt.diagram.find_block(name)];
        // A unit delay's state is the value it holds.
        const std::vector<double> &z = b.def.host == HostKind::delay ? b.held : b.z;
        s.reported.push_back(BlockState{name, b.activations, z, std::vector<double>(b.x, b.x + b.nx)});
    }
    return s;
}

}  // namespace vexil::sim
