// The companion kernels as a host process finds them: by name in
// libvexil_lib.so, loaded with dlopen.
#ifndef VEXIL_TESTS_COMPANION_KERNELS_H
#define VEXIL_TESTS_COMPANION_KERNELS_H

#include <thread>

#include "block_harness.h"
#include "vexil_lib.h"

// KERNEL(nfilter_c) is the real nfilter_c, typed from its declaration.
#define KERNEL(name) ::vexil::test::real_companion<decltype(&name)>(#name)

namespace vexil::test {

// Runs body on a fresh thread, whose companion generator starts from the
// default seed.
template <class F>
void on_fresh_thread(F body) {
    std::thread(body).join();
}

}  // namespace vexil::test

#endif
