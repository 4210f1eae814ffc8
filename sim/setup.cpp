// Setting a run up (setup.h): the libraries and each block's function, the
// ports and records, the data order, the activation tables, the solver.
#include "setup.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include <gsl/gsl_errno.h>

#include "catalogue.h"
#include "continuous.h"
#include "host_kinds.h"
#include "libraries.h"
#include "port_arena.h"

namespace vexil::sim {
namespace {

constexpr const char *kBlockLibrary = "libvexil_c.so";

// A library searched for block functions, and whether it is the palette.
struct BlockLibrary {
    std::string name;
    void *handle;
    bool palette;
};

// The libraries searched for block functions, in order: those of the
// options (--library), then the palette's, opened only when a block of the
// library needs it.  A library that cannot be loaded refuses the diagram.
std::vector<BlockLibrary> open_block_libraries(const Runtime &rt) {
    std::vector<BlockLibrary> libs;
    std::vector<std::string> names = rt.options.libraries;
    const bool needs_library = std::any_of(rt.diagram.blocks.begin(), rt.diagram.blocks.end(),
                                           [](const BlockDefinition &b) { return !b.host; });
    if (needs_library) names.push_back(kBlockLibrary);
    for (std::size_t k = 0; k < names.size(); ++k) {
        try {
            libs.push_back(BlockLibrary{names[k], open_library(names[k]), k == rt.options.libraries.size()});
        } catch (const std::runtime_error &e) {
            throw DiagramError(rt.diagram.file + ": " + e.what());
        }
    }
    return libs;
}

// A function that `lib` itself defines under `name`: dlsym alone also finds
// what the library's dependencies define (the C library's abort, exit,
// puts; the companion's kernels), which a diagram must never reach.
void *own_function(const BlockLibrary &lib, const std::string &name) {
    void *sym = dlsym(lib.handle, name.c_str());
    if (sym == nullptr) return nullptr;
    Dl_info info{};
    void *found = nullptr;
    if (dladdr1(sym, &info, &found, RTLD_DL_SYMENT) == 0 || found == nullptr) return nullptr;
    const auto *entry = static_cast<const ElfW(Sym) *>(found);
    const int type = ELF64_ST_TYPE(entry->st_info);
    if (type != STT_FUNC && type != STT_GNU_IFUNC) return nullptr;
    struct link_map *library = nullptr, *defining = nullptr;
    if (dlinfo(lib.handle, RTLD_DI_LINKMAP, &library) != 0 || library == nullptr) return nullptr;
    if (dladdr1(sym, &info, &found, RTLD_DL_LINKMAP) == 0) return nullptr;
    defining = static_cast<struct link_map *>(found);
    return defining == library ? sym : nullptr;
}

// A block's function: in the palette only a block of its catalogue, in
// another library (--library) only a function that library defines.
void *find_block_function(const std::vector<BlockLibrary> &libs, const std::string &name) {
    const BlockEntry *entry = palette().find(name);
    for (const BlockLibrary &lib : libs) {
        if (lib.palette && (entry == nullptr || !entry->is_block())) continue;
        if (void *sym = own_function(lib, name)) return sym;
    }
    return nullptr;
}

void resolve_function(Runtime &rt, RuntimeBlock &b, const std::vector<BlockLibrary> &libs) {
    void *sym = find_block_function(libs, b.def.function);
    if (!sym) {
        std::string where = std::string("the blocks of ") + kBlockLibrary;
        for (const std::string &l : rt.options.libraries) where = l + ", " + where;
        const std::string near = palette().suggest(b.def.function);
        throw DiagramError(diagram_message(rt.diagram.file, b.def.name, "function",
                                           "unknown export '" + b.def.function + "' (not in " +
                                               where + ")" +
                                               (near.empty() ? "" : "; did you mean '" + near + "'?")));
    }
    b.function = sym;
}

// The ports' sizes, pointer tables and where each input comes from; the
// buffers themselves are allocated when the run starts (allocate_ports), so
// that checking a diagram never holds its ports.
void build_ports(Runtime &rt) {
    for (RuntimeBlock &b : rt.blocks) {
        b.outsz = b.def.out_sizes;
        b.outptr.assign(b.outsz.size(), nullptr);
        b.insz = b.def.in_sizes;
        b.inptr.assign(b.insz.size(), nullptr);
        b.event_targets.resize(b.def.event_outputs);
    }
    for (RuntimeBlock &b : rt.blocks) b.input_sources.resize(b.insz.size());
    for (const Link &l : rt.diagram.links)
        rt.blocks[l.to.block].input_sources[l.to.port] =
            rt.blocks[l.from.block].def.name + "." + std::to_string(l.from.port + 1);
    for (const Link &l : rt.diagram.event_links)
        rt.blocks[l.from.block].event_targets[l.from.port].push_back(EventTarget{l.to.block, 1 << l.to.port});
}

// What the run's ports and states take, against what the machine has (its
// memory, or less when the process is limited): a run that cannot fit is
// refused before anything runs, naming the largest block.
std::uint64_t usable_memory() {
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    std::uint64_t most = pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page)
                                               : UINT64_MAX;
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit limit {};
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            most = std::min<std::uint64_t>(most, limit.rlim_cur);
    }
    return most;
}

std::string bytes_text(std::uint64_t bytes) {
    char text[32];
    if (bytes >= (1ull << 30)) std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / (1ull << 30));
    else std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1ull << 20));
    return text;
}

// What a run's ports and states take, and the block that takes most.
struct RunMemory {
    std::uint64_t bytes = 0, largest = 0;
    const BlockDefinition *biggest = nullptr;
};

std::uint64_t port_values(const BlockDefinition &b) {
    std::uint64_t values = 0;
    for (int size : b.out_sizes) values += static_cast<std::uint64_t>(std::max(size, 0));
    return values;
}

// The ports and discrete states as their arena lays them out (its lines
// and pages between them included), the ports' copy while the outputs
// settle at the start, and the continuous states and parameters.  A
// block's own share is its ports twice and the rest.
RunMemory memory_of(const Diagram &diagram) {
    RunMemory m;
    m.bytes = place_ports(diagram.blocks).bytes;
    for (const BlockDefinition &b : diagram.blocks) {
        const std::uint64_t values = b.x.size() * 3 + b.rpar.size();  // x, xd and the solver's copy
        const std::uint64_t copy = port_values(b) * sizeof(double);
        const std::uint64_t rest = values * sizeof(double) + b.ipar.size() * sizeof(int);
        const std::uint64_t states = b.z.size() * sizeof(double);
        m.bytes += copy + rest;
        const std::uint64_t own = 2 * copy + rest + states;
        if (own > m.largest) m.largest = own, m.biggest = &b;
    }
    return m;
}

void check_one_run(const Diagram &diagram, const RunMemory &m, std::uint64_t usable) {
    if (m.biggest == nullptr || m.bytes <= usable) return;
    throw DiagramError(diagram_message(
        diagram.file, m.biggest->name, "",
        "the run's ports and states need " + bytes_text(m.bytes) + ", more than the " + bytes_text(usable) +
            " of memory this process may use; this block's alone take " + bytes_text(m.largest)));
}

void check_memory(const Runtime &rt) { check_one_run(rt.diagram, memory_of(rt.diagram), usable_memory()); }

// The call of a library block on the arrays it owns.
BlockCall library_block_call(RuntimeBlock &b) {
    BlockArrays a;
    a.nz = static_cast<int>(b.def.z.size());
    a.z = nullptr;  // in the run's arena, laid when the run starts
    a.nx = b.nx;
    a.x = b.x;
    a.xd = b.xd;
    a.nin = static_cast<int>(b.insz.size());
    a.insz = b.insz.data();
    a.inptr = b.inptr.data();
    a.nout = static_cast<int>(b.outsz.size());
    a.outsz = b.outsz.data();
    a.outptr = b.outptr.data();
    a.nevout = static_cast<int>(b.evout.size());
    a.evout = b.evout.data();
    a.nrpar = static_cast<int>(b.rpar.size());
    a.rpar = b.rpar.data();
    a.nipar = static_cast<int>(b.ipar.size());
    a.ipar = b.ipar.data();
    a.label = b.def.name.data();
    a.work = &b.work;
    if (b.def.form == CallingForm::record)
        return BlockCall(reinterpret_cast<scicos_record_fn>(b.function), a);
    return BlockCall(reinterpret_cast<scicos_arglist_fn>(b.function), a);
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
        b.evout.assign(b.def.event_outputs, -1.0);
        b.nx = static_cast<int>(b.def.x.size());
        if (b.nx > 0) {
            std::copy(b.def.x.begin(), b.def.x.end(), rt.x.begin() + offset);
            b.x = rt.x.data() + offset;
            b.xd = rt.xd.data() + offset;
            offset += b.nx;
        }
        if (!b.def.host) b.block_call = library_block_call(b);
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

// Which blocks take part in activations of their own: those with event
// inputs, and the time sources, which are part of every activation, so
// that what follows them inherits from them as from an event-driven block.
void mark_event_driven(Runtime &rt) {
    for (RuntimeBlock &b : rt.blocks) {
        b.event_driven = b.def.event_inputs > 0 || host_traits(b.def).time_source;
        b.always_active = b.def.always_active;
    }
}

// A block without event inputs inherits the activations of the
// event-driven blocks that drive it, directly or through other such blocks;
// one driven by an always-active block is always active.  Passed along the
// links from a worklist: a block's links are looked at again only when what
// it inherits grew, so a chain costs its length in any order of the file.
// Returns, per block, the blocks whose activations it inherits.
std::vector<std::set<int>> inherit_activations(Runtime &rt) {
    const std::vector<Link> &links = rt.diagram.links;
    std::vector<std::vector<int>> leaving(rt.blocks.size());  // link indices by driver
    for (std::size_t k = 0; k < links.size(); ++k) leaving[links[k].from.block].push_back(static_cast<int>(k));
    std::vector<std::set<int>> sources(rt.blocks.size());
    std::vector<int> pending(links.size());
    for (std::size_t k = 0; k < links.size(); ++k) pending[k] = static_cast<int>(links.size() - 1 - k);
    while (!pending.empty()) {
        const Link &l = links[pending.back()];
        pending.pop_back();
        const RuntimeBlock &from = rt.blocks[l.from.block];
        RuntimeBlock &to = rt.blocks[l.to.block];
        if (to.event_driven) continue;
        std::set<int> &s = sources[l.to.block];
        const std::size_t before = s.size();
        if (from.event_driven) s.insert(l.from.block);
        else s.insert(sources[l.from.block].begin(), sources[l.from.block].end());
        bool changed = s.size() != before;
        if (from.always_active && !to.always_active) {
            to.always_active = true;
            changed = true;
        }
        if (changed) pending.insert(pending.end(), leaving[l.to.block].begin(), leaving[l.to.block].end());
    }
    return sources;
}

// A host block that acts at its activations (a delay, a probe), fed by
// continuous blocks, would have none of its own to say when.
void check_needs_clock(const Runtime &rt, const RuntimeBlock &b) {
    if (host_traits(b.def).needs_clock_when_continuous && !b.event_driven && b.always_active)
        throw DiagramError(diagram_message(
            rt.diagram.file, b.def.name, "event_inputs",
            std::string("a ") + b.def.host->name +
                " fed by continuous blocks needs an event input (from a clock) to say when it acts"));
}

// Inheritors in data order, so that one activation runs in that order.
void sort_inheritors(Runtime &rt) {
    std::vector<int> position(rt.blocks.size());
    for (std::size_t k = 0; k < rt.order.size(); ++k) position[rt.order[k]] = static_cast<int>(k);
    for (RuntimeBlock &b : rt.blocks)
        std::sort(b.inheritors.begin(), b.inheritors.end(),
                  [&](int a, int c) { return position[a] < position[c]; });
}

// Which blocks can change what the continuous blocks see: after one of
// them is activated, the solver starts afresh.  Walked back along the links
// from the always-active blocks, each block once.
void mark_feeds_continuous(Runtime &rt) {
    std::vector<std::vector<int>> drivers(rt.blocks.size());
    for (const Link &l : rt.diagram.links) drivers[l.to.block].push_back(l.from.block);
    std::vector<int> pending;
    for (std::size_t i = 0; i < rt.blocks.size(); ++i) {
        rt.blocks[i].feeds_continuous = rt.blocks[i].always_active;
        if (rt.blocks[i].feeds_continuous) pending.push_back(static_cast<int>(i));
    }
    while (!pending.empty()) {
        const int i = pending.back();
        pending.pop_back();
        for (int d : drivers[i])
            if (!rt.blocks[d].feeds_continuous) {
                rt.blocks[d].feeds_continuous = true;
                pending.push_back(d);
            }
    }
}

// Who activates whom.  Blocks with event inputs are activated by their
// events; blocks with continuous states (or marked always_active) at every
// solver evaluation; a block with neither inherits the activations of the
// blocks that drive its inputs; one that inherits nothing is constant.
void build_activation(Runtime &rt) {
    const int n = static_cast<int>(rt.blocks.size());
    mark_event_driven(rt);
    const std::vector<std::set<int>> sources = inherit_activations(rt);
    for (int i = 0; i < n; ++i) {
        RuntimeBlock &b = rt.blocks[i];
        for (int src : sources[i]) rt.blocks[src].inheritors.push_back(i);
        b.constant = !b.event_driven && !b.always_active && sources[i].empty();
        check_needs_clock(rt, b);
    }
    sort_inheritors(rt);
    for (int i : rt.order) {
        if (host_traits(rt.blocks[i].def).time_source) rt.time_sources.push_back(i);
        if (rt.blocks[i].always_active) rt.always_order.push_back(i);
        if (rt.blocks[i].nx > 0) rt.continuous.push_back(i);
    }
    mark_feeds_continuous(rt);
    rt.marked.assign(n, 0);
    rt.activated.reserve(n);
}

// The solver asks for derivatives at states of its choosing: the
// continuous blocks see them in x, give their outputs, then job 0.
void build_solver(Runtime &rt) {
    if (rt.x.empty()) return;
    const Diagram &diagram = rt.diagram;
    if (!solver_method_known(diagram.solver.method))
        throw DiagramError(diagram_message(diagram.file, "", "simulation.solver.method",
                                           "unknown method '" + diagram.solver.method + "' (" +
                                               solver_method_names() + ")"));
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

}  // namespace

namespace {

// Zeroed buffers of these sizes for a block; throws std::runtime_error
// naming the block, what they are for and their size.
template <typename Sizes>
void allocate_buffers(const Runtime &rt, const RuntimeBlock &b, const Sizes &sizes,
                      std::vector<std::vector<double>> &into, const char *what) {
    try {
        for (auto size : sizes) into.emplace_back(static_cast<std::size_t>(size), 0.0);
    } catch (const std::bad_alloc &) {
        std::uint64_t values = 0;
        for (auto size : sizes) values += static_cast<std::uint64_t>(size);
        into.clear();
        throw std::runtime_error(diagram_message(rt.diagram.file, b.def.name, "",
                                                 std::string("cannot allocate ") + what + " (" +
                                                     bytes_text(values * sizeof(double)) + "): out of memory"));
    }
}

}  // namespace

void allocate_ports(Runtime &rt) {
    if (rt.ports_allocated) return;
    const PortPlaces places = place_ports(rt.diagram.blocks);
    if (!rt.ports.allocate(places.bytes)) {
        const auto most = std::max_element(rt.blocks.begin(), rt.blocks.end(),
                                           [](const RuntimeBlock &a, const RuntimeBlock &b) {
                                               return port_values(a.def) < port_values(b.def);
                                           });
        throw std::runtime_error(diagram_message(
            rt.diagram.file, most->def.name, "",
            "cannot allocate the run's ports and states (" + bytes_text(places.bytes) + "; this block's ports take " +
                bytes_text(port_values(most->def) * sizeof(double)) + "): out of memory"));
    }
    rt.ports_allocated = true;
    for (std::size_t i = 0; i < rt.blocks.size(); ++i) {
        RuntimeBlock &b = rt.blocks[i];
        b.out.clear();
        for (std::size_t k = 0; k < b.outsz.size(); ++k) {
            double *data = rt.ports.at(places.offsets[i][k]);
            b.out.emplace_back(data, static_cast<std::size_t>(std::max(b.outsz[k], 0)));
            b.outptr[k] = data;
        }
        double *z = rt.ports.at(places.states[i]);
        std::copy(b.def.z.begin(), b.def.z.end(), z);
        b.z = std::span<double>(z, b.def.z.size());
        if (!b.def.host) b.block_call.record().z = z;
    }
    for (RuntimeBlock &b : rt.blocks) {
        if (!b.settled.empty()) continue;
        std::vector<std::size_t> sizes;
        for (const std::span<double> &o : b.out) sizes.push_back(o.size());
        allocate_buffers(rt, b, sizes, b.settled, "the copy of its ports the start settles against");
    }
    for (const Link &l : rt.diagram.links)
        rt.blocks[l.to.block].inptr[l.to.port] = rt.blocks[l.from.block].out[l.from.port].data();
}

void check_memory_at_once(std::span<const Diagram> diagrams, int items, int threads) {
    const bool chosen = threads > 0;
    if (!chosen) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const std::uint64_t usable = usable_memory();
    std::vector<RunMemory> runs;
    for (const Diagram &d : diagrams) {
        runs.push_back(memory_of(d));
        check_one_run(d, runs.back(), usable);
    }
    // The runs that take most, `items` of each diagram, one per thread.
    std::sort(runs.begin(), runs.end(), [](const RunMemory &a, const RunMemory &b) { return a.bytes > b.bytes; });
    std::uint64_t together = 0;
    int at_once = 0, fitting = 0;
    for (const RunMemory &run : runs)
        for (int k = 0; k < std::max(items, 1) && at_once < threads; ++k) {
            together += run.bytes;
            if (together <= usable) fitting = ++at_once;
            else ++at_once;
        }
    if (together <= usable) return;
    const RunMemory &largest = runs.front();
    throw DiagramError(diagram_message(
        diagrams.front().file, largest.biggest->name, "",
        std::to_string(at_once) + " runs at once (" +
            (chosen ? "--threads " + std::to_string(threads) : std::string("one per processor")) + ") need " +
            bytes_text(together) + " for their ports and states, more than the " + bytes_text(usable) +
            " of memory this process may use (a run takes up to " + bytes_text(largest.bytes) +
            ", this block " + bytes_text(largest.largest) + " of it): lower --threads to " +
            std::to_string(fitting)));
}

void set_up(Runtime &rt) {
    // A solver that fails says so to the engine, which stops the run with
    // its reason; GSL's default handler would abort the program.
    static std::once_flag gsl_quiet;
    std::call_once(gsl_quiet, [] { gsl_set_error_handler_off(); });
    const std::vector<BlockLibrary> libs = open_block_libraries(rt);
    for (const BlockDefinition &def : rt.diagram.blocks) {
        RuntimeBlock b;
        b.def = def;
        rt.blocks.push_back(std::move(b));
    }
    for (RuntimeBlock &b : rt.blocks)
        if (!b.def.host) resolve_function(rt, b, libs);
    check_memory(rt);
    build_ports(rt);
    build_records(rt);
    build_order(rt);
    build_activation(rt);
    build_solver(rt);
}

}  // namespace vexil::sim
