// The companion kernels as a host process finds them: by name in
// libvexil_lib.so, loaded with dlopen.
#ifndef VEXIL_TESTS_COMPANION_KERNELS_H
#define VEXIL_TESTS_COMPANION_KERNELS_H

#include <random>
#include <thread>
#include <vector>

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

// n values uniform on [lo, hi), the same for the same seed.
inline std::vector<double> random_vector(std::size_t n, unsigned seed, double lo = -1.0,
                                         double hi = 1.0) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<double> v(n);
    for (double &x : v) x = d(gen);
    return v;
}

}  // namespace vexil::test

#endif
