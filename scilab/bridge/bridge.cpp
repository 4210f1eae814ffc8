#include "bridge.h"

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "scilab_host.h"
#include "scilab_symbols.h"
#include "vexil_common/block_call.h"

namespace vexil::scilab {

namespace {

constexpr const char *kHostLibrary = "libvexil_scilab_host.so";

// The palette's host and, through it, the block library: loaded once, from
// the folder of this library, with their own names bound before Scilab's.
struct PaletteHost {
    void *handle = nullptr;
    std::string error;
    int (*take_error)(const char **) = nullptr;
    void (*pictures)(const char *) = nullptr;
    void (*render)() = nullptr;
    void (*show)() = nullptr;
    void (*seed)(int) = nullptr;
};

// dladdr maps the address of a function in this library back to the file it was loaded from, so
// the folder is found wherever the palette is installed: "/opt/p/libx.so" gives "/opt/p". Without
// a path or a slash the current folder is used.
std::string own_folder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&own_folder), &info) || !info.dli_fname) return ".";
    std::string path = info.dli_fname;
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

const PaletteHost &palette_host() {
    static const PaletteHost host = [] {
        PaletteHost h;
        const std::string path = own_folder() + "/" + kHostLibrary;
        h.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (!h.handle) {
            const char *why = dlerror();
            h.error = why ? why : path + " cannot be loaded";
            return h;
        }
        h.take_error = reinterpret_cast<int (*)(const char **)>(dlsym(h.handle, "vexil_scilab_take_error"));
        h.pictures = reinterpret_cast<void (*)(const char *)>(dlsym(h.handle, "vexil_scilab_pictures"));
        h.render = reinterpret_cast<void (*)()>(dlsym(h.handle, "vexil_scilab_render"));
        h.show = reinterpret_cast<void (*)()>(dlsym(h.handle, "vexil_scilab_show"));
        h.seed = reinterpret_cast<void (*)(int)>(dlsym(h.handle, "vexil_scilab_seed"));
        if (!h.take_error || !h.pictures || !h.render || !h.show || !h.seed) {
            h.error = path + " is not the palette's Scilab host";
            h.handle = nullptr;
        }
        return h;
    }();
    return host;
}

// Scicos' own way for a block to stop the simulation with a message.
void scicos_error(const std::string &message) {
    using Coserror = void (*)(const char *, ...);
    using SetError = void (*)(int);
    static const auto coserror = reinterpret_cast<Coserror>(
        scilab_function("Coserror", kEngineLibraries, reinterpret_cast<const void *>(&scicos_error)));
    static const auto set_error = reinterpret_cast<SetError>(scilab_function(
        "set_block_error", kEngineLibraries, reinterpret_cast<const void *>(&scicos_error)));
    if (coserror) {
        coserror("%s", message.c_str());
        return;
    }
    std::fprintf(stderr, "%s\n", message.c_str());
    if (set_error) set_error(VEXIL_ERROR_PARAMETER);
}

// The number of the block Scicos is calling (0 where the engine does not
// say).
int current_block_number() {
    using BlockNumber = int (*)();
    static const auto number = reinterpret_cast<BlockNumber>(scilab_function(
        "get_block_number", kEngineLibraries, reinterpret_cast<const void *>(&current_block_number)));
    return number ? number() : 0;
}

double current_time() {
    using GetTime = double (*)();
    static const auto now = reinterpret_cast<GetTime>(scilab_function(
        "get_scicos_time", kEngineLibraries, reinterpret_cast<const void *>(&current_time)));
    return now ? now() : 0.0;
}

std::string block_name(const Entry &entry, const ScilabBlock *block) {
    std::string name = "block";
    if (const int number = current_block_number(); number > 0) {
        name += ' ';
        name += std::to_string(number);
    }
    name += std::string(" (") + entry.name;
    if (block && block->label && *block->label) name += std::string(", \"") + block->label + "\"";
    return name + ")";
}

bool resolve(Entry &entry, const ScilabBlock *block) {
    // A name that was looked up and not found is reported once; later calls return false silently.
    // A failed library load leaves resolved unset, so it is reported at each call.
    if (entry.resolved) return entry.function != nullptr;
    const PaletteHost &host = palette_host();
    if (!host.handle) {
        scicos_error(block_name(entry, block) +
                     ": the palette's libraries cannot be loaded: " + host.error +
                     " (run the palette's loader, vexil_loader.sce, after building)");
        return false;
    }
    // dlsym on this handle also searches the libraries the host depends on, which is how a block
    // is found through the host.
    entry.function = dlsym(host.handle, entry.name);
    entry.resolved = true;
    if (!entry.function)
        scicos_error(block_name(entry, block) + ": libvexil_c has no block of this name");
    return entry.function != nullptr;
}

// Scicos initialises (job 4) and ends (job 5) a block whose event input is
// left open, but never runs it: its results would be its initial state,
// silently.  Each block of the simulation is watched from its job 4, by its
// number, and one that ends without ever having run in a simulation that
// went past its start is reported.
class RunWatch {
public:
    void job(const Entry &entry, const ScilabBlock *block, int flag) {
        const int number = current_block_number();
        if (number <= 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (flag == 4) {
            ran_[number] = false;
        } else if (flag >= 0 && flag <= 3) {
            ran_[number] = true;
        } else if (flag == 5) {
            auto it = ran_.find(number);
            if (it == ran_.end()) return;
            const bool ran = it->second;
            ran_.erase(it);
            if (!ran && current_time() > 0.0)
                std::fprintf(stderr,
                             "vexil warning: %s never ran in this simulation: its event input is not linked, "
                             "or nothing that activates it fired\n",
                             block_name(entry, block).c_str());
        }
    }

private:
    std::mutex mutex_;
    std::map<int, bool> ran_;
};

RunWatch &run_watch() {
    static RunWatch watch;
    return watch;
}

// What a block reported through the host services becomes a Scicos error
// that names the block.
void check_report(const Entry &entry, const ScilabBlock *block) {
    const char *missing = nullptr;
    const int code = palette_host().take_error(&missing);
    if (code == 0) return;
    if (missing) {
        const std::string what = missing;
        const bool fft = what == "fft842_" || what == "dfft2_";
        scicos_error(block_name(entry, block) + ": Scilab's " + what + " is not loaded (" +
                     (fft ? "the loader links Scilab's signal-processing library before the palette"
                          : "the palette runs inside Scicos: loadScicos() first") +
                     ")");
    } else {
        // A refused layout is the user's to mend in the block's dialog.
        const std::string hint = code == VEXIL_ERROR_PARAMETER
                                     ? "; check the block's parameters against its interface"
                                     : "";
        scicos_error(block_name(entry, block) + " reported error " + std::to_string(code) + ": " +
                     vexil_error_text(code) + hint);
    }
}

void scope_job(const Entry &entry, int flag, bool before) {
    if (!entry.scope) return;
    const PaletteHost &host = palette_host();
    if (before && flag == 4) host.pictures(std::getenv("VEXIL_PICTURES"));
    // A scope's call is a refresh point of its window.
    if (before) return;
    if (flag == 5) host.render();
    else host.show();
}

const char *type_name(int type) {
    switch (type) {
    case 11: return "complex";
    case 81: return "int8";
    case 82: return "int16";
    case 84: return "int32";
    case 811: return "uint8";
    case 812: return "uint16";
    case 814: return "uint32";
    default: return "not real";
    }
}

// Doubles on each port: rows times columns; false (with the reason) for a
// port that is not a real matrix.
bool port_sizes(const char *what, int count, const int *sizes, int *out, std::string *why) {
    for (int i = 0; i < count; ++i) {
        // The array holds all row counts, then all column counts, then all types: with two ports,
        // {3, 1, 2, 1, ...} gives 3 x 2 = 6 doubles on the first and 1 x 1 = 1 on the second, and
        // the types sit at indices 4 and 5.
        const int type = sizes[2 * count + i];
        // Multiplied in 64 bits so that an oversized port is detected instead of overflowing:
        // 50000 x 50000 is 2500000000, above INT_MAX.
        const long long n = static_cast<long long>(sizes[i]) * sizes[count + i];
        if (type != kRealMatrix || n < 0 || n > INT_MAX) {
            // A null why asks for the verdict alone, which spares the normal path any string
            // building.
            if (!why) return false;
            if (type != kRealMatrix)
                *why = std::string(what) + " port " + std::to_string(i + 1) + " is " + type_name(type) +
                       " (type " + std::to_string(type) + "); the block takes real matrices (doubles)";
            else
                *why = std::string(what) + " port " + std::to_string(i + 1) + " has " +
                       std::to_string(sizes[i]) + " x " + std::to_string(sizes[count + i]) + " entries";
            return false;
        }
        out[i] = static_cast<int>(n);
    }
    return true;
}

// The ports of one call: Scilab may hand a block to successive calls in
// different records (initialisation, the run and the end each have their
// own), so nothing is kept between calls.  Room for the usual few ports on
// the stack; a block with more uses a per-thread area grown once.
struct CallPorts {
    static constexpr int kOnStack = 16;
    int sizes[kOnStack];
    double *pointers[kOnStack];
    int *insz, *outsz;
    double **inptr, **outptr;
    // Inputs and outputs share one array, outputs following inputs: with nin = 2 and nout = 1,
    // outsz is sz + 2. The constructor only lays out the room; port_sizes fills the sizes and
    // build_record the pointers. The members may point into this very object, so it must be passed
    // by reference, not copied.
    CallPorts(int nin, int nout) {
        const auto total = static_cast<std::size_t>(nin) + static_cast<std::size_t>(nout);
        int *sz = sizes;
        double **ptr = pointers;
        if (total > kOnStack) {
            // Reached from 17 ports up, for example 10 inputs and 7 outputs. The area belongs to
            // the thread, so its contents hold only until the next large CallPorts on that thread.
            thread_local std::vector<int> more_sizes;
            thread_local std::vector<double *> more_pointers;
            if (more_sizes.size() < total) more_sizes.resize(total);
            if (more_pointers.size() < total) more_pointers.resize(total);
            sz = more_sizes.data();
            ptr = more_pointers.data();
        }
        insz = sz;
        outsz = sz + nin;
        inptr = ptr;
        outptr = ptr + nin;
    }
};

// The library's record on Scilab's own buffers: the port data, states and
// parameters stay where Scilab keeps them.  The fields no block of the
// library reads go on as Scilab gave them.
BlockCall record_call(scicos_record_fn f, const CallPorts &ports, ScilabBlock *block, void **scratch) {
    for (int i = 0; i < block->nin; ++i) ports.inptr[i] = static_cast<double *>(block->inptr[i]);
    for (int i = 0; i < block->nout; ++i) ports.outptr[i] = static_cast<double *>(block->outptr[i]);
    BlockArrays a;
    a.nz = block->nz;
    a.z = block->z;
    a.nx = block->nx;
    a.x = block->x;
    a.xd = block->xd;
    a.nin = block->nin;
    a.insz = ports.insz;
    a.inptr = ports.inptr;
    a.nout = block->nout;
    a.outsz = ports.outsz;
    a.outptr = ports.outptr;
    a.nevout = block->nevout;
    a.evout = block->evout;
    a.nrpar = block->nrpar;
    a.rpar = block->rpar;
    a.nipar = block->nipar;
    a.ipar = block->ipar;
    a.label = block->label;
    a.work = scratch;
    BlockCall call(f, a);
    scicos_block &r = call.record();
    r.funpt = block->funpt;
    r.type = block->type;
    r.res = block->res;
    r.ng = block->ng;
    r.g = block->g;
    r.ztyp = block->ztyp;
    r.jroot = block->jroot;
    r.nmode = block->nmode;
    r.mode = block->mode;
    return call;
}

std::mutex entries_mutex;
std::map<std::string, const Entry *> &entries() {
    // Created on first use, so that an Entry constructed during static initialisation in another
    // source file finds the map ready whatever the order.
    static std::map<std::string, const Entry *> all;
    return all;
}

}  // namespace

Entry::Entry(const char *block, bool draws) : name(block), scope(draws) {
    std::lock_guard<std::mutex> lock(entries_mutex);
    // The map keeps the address, so an Entry must stay in place while calls_of can look it up. A
    // second Entry of the same name replaces the first.
    entries()[name] = this;
}

// Counts calls that reached the block's function, not those refused by resolve or the port check;
// an unknown name also gives 0.
long calls_of(const char *name) {
    std::lock_guard<std::mutex> lock(entries_mutex);
    auto it = entries().find(name);
    return it == entries().end() ? 0 : it->second->calls;
}

void seed_palette(int seed) {
    // Loads the libraries if no block has run yet, so the seed can be set ahead of a simulation.
    const PaletteHost &host = palette_host();
    if (host.handle) host.seed(seed);
    else std::fprintf(stderr, "vexil: the palette's libraries cannot be loaded: %s\n", host.error.c_str());
}

void call_record(Entry &entry, ScilabBlock *block, int flag) {
    if (!resolve(entry, block)) return;
    CallPorts ports(block->nin, block->nout);
    if (!port_sizes("input", block->nin, block->insz, ports.insz, nullptr) ||
        !port_sizes("output", block->nout, block->outsz, ports.outsz, nullptr)) {
        // Said once, at the call that stops the run; the end is quiet.
        std::string why;
        if (!port_sizes("input", block->nin, block->insz, ports.insz, &why))
            port_sizes("output", block->nout, block->outsz, ports.outsz, &why);
        if (flag != 5) scicos_error(block_name(entry, block) + ": " + why);
        return;
    }
    // The block's scratch area lives for one call only.
    void *scratch = nullptr;
    BlockCall call =
        record_call(reinterpret_cast<scicos_record_fn>(entry.function), ports, block, &scratch);
    ++entry.calls;
    run_watch().job(entry, block, flag);
    call(flag, block->nevprt, 0.0);
    check_report(entry, block);
}

void call_arglist(Entry &entry, SCICOS_ARGLIST_PARAMS) {
    if (!resolve(entry, nullptr)) return;
    scope_job(entry, *flag, true);
    ++entry.calls;
    run_watch().job(entry, nullptr, *flag);
    reinterpret_cast<scicos_arglist_fn>(entry.function)(flag, nevprt, t, xd, x, nx, z, nz, tvec,
                                                        ntvec, rpar, nrpar, ipar, nipar, inptr,
                                                        insz, nin, outptr, outsz, nout);
    check_report(entry, nullptr);
    scope_job(entry, *flag, false);
}

}  // namespace vexil::scilab
