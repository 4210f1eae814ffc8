// Test harness: loads the libraries by name as a host does and calls blocks
// in both calling forms through records and argument lists it owns.
#ifndef VEXIL_TEST_BLOCK_HARNESS_H
#define VEXIL_TEST_BLOCK_HARNESS_H

#include <string>
#include <vector>

#include "vexil_types.h"

namespace vexil::test {

// A shared library opened with dlopen(name, RTLD_NOW | RTLD_LOCAL).
class Library {
public:
    explicit Library(const std::string &name);
    ~Library();
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    void *symbol(const char *name) const;  // fails the test when missing
    template <class F>
    F function(const char *name) const {
        return reinterpret_cast<F>(symbol(name));
    }
    void *handle() const { return handle_; }

private:
    void *handle_ = nullptr;
};

// libvexil_c.so and libvexil_lib.so, each opened once per process.
const Library &vexil_c();
const Library &vexil_lib();

inline scicos_record_fn record_block(const char *name) {
    return vexil_c().function<scicos_record_fn>(name);
}
inline scicos_arglist_fn arglist_block(const char *name) {
    return vexil_c().function<scicos_arglist_fn>(name);
}
// A vector kernel or plain routine of libvexil_c.
template <class F>
F library_routine(const char *name) {
    return vexil_c().function<F>(name);
}
// The real companion kernel, even when the test program defines its own
// under the same name (a fake can forward to it).
template <class F>
F real_companion(const char *name) {
    return vexil_lib().function<F>(name);
}

// Marks untouched buffer entries.
constexpr double kUntouched = -12345.678;

// The parameters, states and ports of one block, owned by the test.  Set the
// vectors, then call: the record or argument list is rebuilt from them at
// every call, so resizing between calls is fine.
struct BlockData {
    std::vector<double> z, x, xd, rpar;
    std::vector<int> ipar;
    std::vector<std::vector<double>> in, out;
    std::vector<double> evout;  // evout (record form) or tvec (argument list)
    int nevprt = 0;
    double t = 0.0;             // time passed to argument-list blocks
    void *work = nullptr;       // the host's work slot (record form)

    // n output ports of the given sizes, filled with kUntouched.
    void outputs(std::initializer_list<int> sizes);
    // n event outputs, filled with kUntouched.
    void event_outputs(int n);
};

// Calls a record-form block; returns the record as passed (for checks on
// fields such as work).
scicos_block call(scicos_record_fn f, BlockData &b, int flag);
// Calls an argument-list block with its twenty arguments.
void call(scicos_arglist_fn f, BlockData &b, int flag);

}  // namespace vexil::test

#endif
