// The host of the palette inside Scilab 6.1.  The bridge loads this library
// privately, with its own symbols bound first (RTLD_DEEPBIND), and the block
// library with it: every host service, FFT routine and graphics routine the
// blocks import is then found here or in the project's graphics host before
// Scilab's global names.  That matters twice: Scilab's scicos_malloc takes a
// size_t where the blocks pass an int, and Scilab 6.1's cvstr_ is a stub
// that returns no characters, which would leave every scope title empty.
//
// Services and FFT routines forward to Scilab's own; graphics come from
// libvexil_host, which records each scope window's picture.  With Scilab's
// graphics the pictures are shown in Scilab's figures (scilab_windows.cpp);
// without, or when asked, they are rendered to PNG and SVG files.
#include "scilab_host.h"
#include "scilab_symbols.h"
#include "scilab_windows.h"

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "vexil.h"
#include "vexil_graphics_control.hpp"
#include "vexil_lib.h"
#include "vexil_platform.h"
#include "vexil_types.h"

namespace {

using vexil::scilab::kEngineLibraries;
using vexil::scilab::kSignalLibraries;

void *scilab_function(const char *name, std::initializer_list<const char *> libraries) {
    return vexil::scilab::scilab_function(name, libraries, reinterpret_cast<const void *>(&scilab_function));
}

thread_local int pending_error = 0;
thread_local const char *missing_routine = nullptr;

// The folder the script named for the pictures ("" for none), and whether
// Scilab could not make a figure once.
thread_local std::string pictures_asked;
thread_local bool windows_refused = false;

bool in_scilab_windows() { return !windows_refused && vexil::scilab::scilab_has_graphics(); }

template <class F>
F engine(const char *name) {
    return reinterpret_cast<F>(scilab_function(name, kEngineLibraries));
}

// A routine of Scilab's, found once it is there: a lookup that fails is
// tried again at the next call, since the loader may link its library
// later in the same Scilab.
template <class F>
F found(std::atomic<F> &slot, const char *name, std::initializer_list<const char *> libraries) {
    F fn = slot.load(std::memory_order_acquire);
    if (!fn) {
        fn = reinterpret_cast<F>(scilab_function(name, libraries));
        if (fn) slot.store(fn, std::memory_order_release);
    }
    return fn;
}

// The routine is missing: the call is refused the way the engine refuses a
// block's call, and the bridge names the block and the library to link.
void report_missing(const char *name) {
    missing_routine = name;
    pending_error = -1;
    using SetError = void (*)(int);
    static const SetError set = engine<SetError>("set_block_error");
    if (set) set(-1);
}

}  // namespace

extern "C" {

void *scicos_malloc(int size) {
    using Malloc = void *(*)(std::size_t);
    static const Malloc real = engine<Malloc>("scicos_malloc");
    if (!real) {
        report_missing("scicos_malloc");
        return nullptr;
    }
    // A size that is not positive is no allocation at all.
    return size > 0 ? real(static_cast<std::size_t>(size)) : nullptr;
}

void scicos_free(void *p) {
    using Free = void (*)(void *);
    static const Free real = engine<Free>("scicos_free");
    if (p && real) real(p);
}

void set_block_error(int code) {
    using SetError = void (*)(int);
    static const SetError real = engine<SetError>("set_block_error");
    if (pending_error == 0) pending_error = code;
    if (real) real(code);
}

double get_scicos_time(void) {
    using GetTime = double (*)(void);
    static const GetTime real = engine<GetTime>("get_scicos_time");
    if (!real) {
        report_missing("get_scicos_time");
        return 0.0;
    }
    return real();
}

void fft842_(int *inv, int *n, double *re, double *im, int *ierr) {
    using Fft842 = void (*)(int *, int *, double *, double *, int *);
    static std::atomic<Fft842> slot{nullptr};
    const Fft842 real = found(slot, "fft842_", kSignalLibraries);
    if (!real) {
        *ierr = VEXIL_HOST_ROUTINE_REFUSED;
        report_missing("fft842_");
        return;
    }
    real(inv, n, re, im, ierr);
}

void dfft2_(double *a, double *b, int *nseg, int *n, int *nspn, int *isn, int *ierr, int *iw,
            int *lw) {
    using Dfft2 = void (*)(double *, double *, int *, int *, int *, int *, int *, int *, int *);
    static std::atomic<Dfft2> slot{nullptr};
    const Dfft2 real = found(slot, "dfft2_", kSignalLibraries);
    if (!real) {
        *ierr = VEXIL_HOST_ROUTINE_REFUSED;
        report_missing("dfft2_");
        return;
    }
    real(a, b, nseg, n, nspn, isn, ierr, iw, lw);
}

int vexil_scilab_take_error(const char **missing) {
    const int code = pending_error;
    if (missing) *missing = missing_routine;
    pending_error = 0;
    missing_routine = nullptr;
    return code;
}

void vexil_scilab_pictures(const char *directory) {
    const bool asked = directory && *directory;
    pictures_asked = asked ? directory : "";
    // In Scilab's figures the files are written only when a folder is named.
    const std::string dir = asked ? pictures_asked : in_scilab_windows() ? "" : ".";
    if (vexil::host::graphics_directory() == dir) return;
    vexil::host::set_graphics_directory(dir);
    // A scope redraws often; the files need not follow every redraw.
    vexil::host::set_redraw_interval(1.0);
}

void vexil_scilab_show(void) {
    if (!in_scilab_windows() || vexil::scilab::show_in_scilab_windows()) return;
    // No figure could be made (a display that is not there): files, as
    // without graphics, from the pictures recorded so far.
    windows_refused = true;
    if (pictures_asked.empty()) vexil_scilab_pictures(nullptr);
}

void vexil_scilab_render(void) {
    vexil_scilab_show();
    vexil::host::render_windows();
}

void vexil_scilab_seed(int seed) {
    vexil_lib_seed(static_cast<unsigned long long>(seed));
    // The blocks' shared source is seeded by the noise block at job 6, and
    // only there: a record of no outputs asks it for nothing else.
    int ipar[2] = {seed, 0};
    int outsz[1] = {0};
    double out[1] = {0.0};
    double *outptr[1] = {out};
    void *work = nullptr;
    scicos_block record{};
    record.nipar = 2;
    record.ipar = ipar;
    record.nout = 1;
    record.outsz = outsz;
    record.outptr = outptr;
    record.work = &work;
    noiseblk(&record, 6);
}

int vexil_scilab_windows(int *numbers, int capacity) {
    const std::vector<int> all = vexil::host::window_numbers();
    for (int k = 0; k < capacity && k < static_cast<int>(all.size()); ++k) numbers[k] = all[k];
    return static_cast<int>(all.size());
}

}  // extern "C"
