/*
 * Turns the vectors of a BlockData into the raw pointers and counts a block expects, calls the
 * block and leaves its results in those same vectors. The port tables are rebuilt for each call
 * because resizing a vector may move its storage. Blocks write straight through the pointers, so
 * nothing has to be copied back. The functions to call are looked up in libraries that stay loaded
 * until the process ends.
 */
#include "block_harness.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "vexil_common/loader.h"

namespace vexil::test {

Library::Library(const std::string &name) {
    handle_ = load_library(name);
    if (handle_ == nullptr) {
        ADD_FAILURE() << "cannot load " << name << ": " << dlerror();
        std::abort();
    }
}

Library::~Library() {
    // Left loaded: thread-local state of the library may outlive the test.
}

// Stops the process when the name is missing, because callers cast the result to a function
// pointer and call it without a check.
void *Library::symbol(const char *name) const {
    dlerror();
    void *p = dlsym(handle_, name);
    if (p == nullptr) {
        ADD_FAILURE() << "no symbol " << name;
        std::abort();
    }
    return p;
}

const Library &vexil_c() {
    static Library lib("libvexil_c.so");
    return lib;
}

const Library &vexil_lib() {
    static Library lib("libvexil_lib.so");
    return lib;
}

void BlockData::outputs(std::initializer_list<int> sizes) {
    out.clear();
    for (int n : sizes) out.emplace_back(static_cast<size_t>(n), kUntouched);
}

void BlockData::event_outputs(int n) { evout.assign(static_cast<size_t>(n), kUntouched); }

namespace {

// Holds addresses inside the vectors of b, so those must not be resized while it is in use.
struct Ports {
    std::vector<double *> in_ptr, out_ptr;
    std::vector<int> in_size, out_size;

    explicit Ports(BlockData &b) {
        for (auto &v : b.in) {
            in_ptr.push_back(v.data());
            in_size.push_back(static_cast<int>(v.size()));
        }
        for (auto &v : b.out) {
            out_ptr.push_back(v.data());
            out_size.push_back(static_cast<int>(v.size()));
        }
        // Never hand out null arrays: a block reading insz[0] of a block
        // without ports reads 0.
        in_ptr.push_back(nullptr);
        out_ptr.push_back(nullptr);
        in_size.push_back(0);
        out_size.push_back(0);
    }
};

template <class T>
T *data_or_null(std::vector<T> &v) {
    return v.empty() ? nullptr : v.data();
}

}  // namespace

scicos_block call(scicos_record_fn f, BlockData &b, int flag) {
    Ports ports(b);
    // Value initialisation zeroes the fields that are not set below.
    scicos_block blk{};
    blk.nevprt = b.nevprt;
    blk.type = 4;
    blk.nz = static_cast<int>(b.z.size());
    blk.z = data_or_null(b.z);
    blk.nx = static_cast<int>(b.x.size());
    blk.x = data_or_null(b.x);
    blk.xd = data_or_null(b.xd);
    blk.nin = static_cast<int>(b.in.size());
    blk.insz = ports.in_size.data();
    blk.inptr = ports.in_ptr.data();
    blk.nout = static_cast<int>(b.out.size());
    blk.outsz = ports.out_size.data();
    blk.outptr = ports.out_ptr.data();
    blk.nevout = static_cast<int>(b.evout.size());
    blk.evout = data_or_null(b.evout);
    blk.nrpar = static_cast<int>(b.rpar.size());
    blk.rpar = data_or_null(b.rpar);
    blk.nipar = static_cast<int>(b.ipar.size());
    blk.ipar = data_or_null(b.ipar);
    blk.work = &b.work;
    f(&blk, flag);
    // The copy outlives ports, so its insz, inptr, outsz and outptr must not be followed by the
    // caller; the pointers into b stay usable until b's vectors change.
    return blk;
}

void call(scicos_arglist_fn f, BlockData &b, int flag) {
    // Scalars go by address, but of local copies: a block that changes nx or flag leaves b as it
    // was. Only t is passed as b's own field.
    Ports ports(b);
    int nevprt = b.nevprt;
    int nx = static_cast<int>(b.x.size());
    int nz = static_cast<int>(b.z.size());
    int ntvec = static_cast<int>(b.evout.size());
    int nrpar = static_cast<int>(b.rpar.size());
    int nipar = static_cast<int>(b.ipar.size());
    int nin = static_cast<int>(b.in.size());
    int nout = static_cast<int>(b.out.size());
    f(&flag, &nevprt, &b.t, data_or_null(b.xd), data_or_null(b.x), &nx,
      data_or_null(b.z), &nz, data_or_null(b.evout), &ntvec, data_or_null(b.rpar),
      &nrpar, data_or_null(b.ipar), &nipar, ports.in_ptr.data(), ports.in_size.data(),
      &nin, ports.out_ptr.data(), ports.out_size.data(), &nout);
}

}  // namespace vexil::test
