#include "block_harness.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "vexil_common/block_call.h"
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

BlockArrays arrays_of(BlockData &b, Ports &ports) {
    BlockArrays a;
    a.nz = static_cast<int>(b.z.size());
    a.z = data_or_null(b.z);
    a.nx = static_cast<int>(b.x.size());
    a.x = data_or_null(b.x);
    a.xd = data_or_null(b.xd);
    a.nin = static_cast<int>(b.in.size());
    a.insz = ports.in_size.data();
    a.inptr = ports.in_ptr.data();
    a.nout = static_cast<int>(b.out.size());
    a.outsz = ports.out_size.data();
    a.outptr = ports.out_ptr.data();
    a.nevout = static_cast<int>(b.evout.size());
    a.evout = data_or_null(b.evout);
    a.nrpar = static_cast<int>(b.rpar.size());
    a.rpar = data_or_null(b.rpar);
    a.nipar = static_cast<int>(b.ipar.size());
    a.ipar = data_or_null(b.ipar);
    a.work = &b.work;
    return a;
}

}  // namespace

scicos_block call(scicos_record_fn f, BlockData &b, int flag) {
    Ports ports(b);
    BlockCall block(f, arrays_of(b, ports));
    block(flag, b.nevprt, b.t);
    return block.record();
}

void call(scicos_arglist_fn f, BlockData &b, int flag) {
    Ports ports(b);
    BlockCall block(f, arrays_of(b, ports));
    block(flag, b.nevprt, b.t);
}

}  // namespace vexil::test
