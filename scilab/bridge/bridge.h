// The Scicos bridge: the computational functions Scilab 6.1 links for the
// palette.  Each entry vx_NAME calls the block NAME of libvexil_c, which the
// bridge loads privately together with the palette's Scilab host
// (scilab_host.cpp), so that none of the library's names (a block is called
// "time") reaches Scilab's global namespace.
#ifndef VEXIL_SCILAB_BRIDGE_H
#define VEXIL_SCILAB_BRIDGE_H

#include "scilab_record.h"
#include "vexil_types.h"

namespace vexil::scilab {

// A block of the library, found by name on first use.
struct Entry {
    Entry(const char *name, bool scope);
    const char *name;
    bool scope;  // draws into graphics windows: pictures are written at its end
    void *function = nullptr;
    bool resolved = false;
    long calls = 0;  // calls of the block so far, all jobs
};

// Calls of the block of this name so far (0 for one never called).
long calls_of(const char *name);

// Calls a record-form block with a record of the library's own shape built
// on Scilab's buffers; refuses ports that are not real matrices.
void call_record(Entry &entry, ScilabBlock *block, int flag);

// Calls an argument-list block as Scilab called the entry.
void call_arglist(Entry &entry, SCICOS_ARGLIST_PARAMS);

}  // namespace vexil::scilab

#endif
