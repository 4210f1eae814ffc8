// Fake companion kernels for the PLL blocks: each call is recorded with its
// counts, the addresses it was given and the host memory held at the time,
// and each fake writes recognisable values so that a test can follow them
// from one kernel to the next and to the outputs.
#ifndef VEXIL_TESTS_PLL_RECORDING_KERNELS_H
#define VEXIL_TESTS_PLL_RECORDING_KERNELS_H

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "vexil_host_control.hpp"

namespace vexil::test {

struct KernelCall {
    std::string name;
    std::vector<int> ints;        // the int arguments, in order
    std::vector<double> reals;    // the scalar double arguments, in order
    std::vector<double *> arrays; // the array arguments, in order
    std::size_t bytes_held = 0;   // host scratch memory held during the call
};

// Calls made on this thread since the last clear.
std::vector<KernelCall> &kernel_calls();

// What the fakes write:
//   cpf_c, cpft_c at flag 1: up[i] = 10 + i, down[i] = 20 + i; SA[i] += 1,
//     SB[i] += 2 (cpft_c also SC[i] += 3 and, at flag 3, evout[i] = Q[i]);
//   chargepump_c: y[i] = C1[i]·up[i] − C2[i]·down[i] + C3[i] + 1000·m;
//   mashK_c: y[i] = x[i] + K, aux1[i] = 100 + i, aux2[i] = 200 + i,
//     z[0] += 1 and the further state's first value += 1;
//   noiseblk_c: y[i] = mean + 0.5·spread.
constexpr double kFakeUp = 10.0, kFakeDown = 20.0;
constexpr double kFakeAux1 = 100.0, kFakeAux2 = 200.0;

// Each test starts from a fresh host and an empty call record.
class KernelCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::reset();
        kernel_calls().clear();
    }
    void TearDown() override { host::reset(); }

    static std::vector<std::string> call_names() {
        std::vector<std::string> names;
        for (const KernelCall &c : kernel_calls()) names.push_back(c.name);
        return names;
    }
};

}  // namespace vexil::test

#endif
