// The computational functions Scilab links: one vx_NAME per block of the
// catalogue (the list is generated from it, vexil_entries.inc), plus the
// seeding routine scripts call before a run.
#include <dlfcn.h>

#include "bridge.h"

#define VEXIL_SCICOS_API extern "C" __attribute__((visibility("default")))

#define VEXIL_RECORD_ENTRY(name, scope)                                                 \
    VEXIL_SCICOS_API void vx_##name(vexil::scilab::ScilabBlock *block, int flag) {      \
        static vexil::scilab::Entry entry(#name, scope);                                \
        vexil::scilab::call_record(entry, block, flag);                                 \
    }
#define VEXIL_ARGLIST_ENTRY(name, scope)                                                \
    VEXIL_SCICOS_API void vx_##name(SCICOS_ARGLIST_PARAMS) {                            \
        static vexil::scilab::Entry entry(#name, scope);                                \
        vexil::scilab::call_arglist(entry, flag, nevprt, t, xd, x, nx, z, nz, tvec, ntvec, \
                                    rpar, nrpar, ipar, nipar, inptr, insz, nin, outptr,  \
                                    outsz, nout);                                        \
    }

#include "vexil_entries.inc"

namespace vexil::scilab {
void seed_palette(int seed);
}

// calls = call("vx_calls", name, 1, "c", "out", [1, 1], 2, "d"): how often
// the block of this name has been called in this Scilab.
VEXIL_SCICOS_API void vx_calls(const char *name, double *calls) {
    *calls = static_cast<double>(vexil::scilab::calls_of(name));
}

// call("vx_seed", seed, 1, "i", "out", ...) from a script: a run that
// follows draws as a fresh vexil-sim run with this seed does.
VEXIL_SCICOS_API void vx_seed(int *seed) { vexil::scilab::seed_palette(*seed); }
