// The effects of the fake companion kernels in the PLL blocks' fake-kernel
// program (fake_kernels.cpp installs them): each writes recognisable values
// so that a test can follow them from one kernel to the next and to the
// outputs.
//   cpf_c, cpft_c at flag 1: up[i] = 10 + i, down[i] = 20 + i; SA[i] += 1,
//     SB[i] += 2 (cpft_c also SC[i] += 3 and, at flag 3, evout[i] = Q[i]);
//   chargepump_c: y[i] = C1[i]·up[i] − C2[i]·down[i] + C3[i] + 1000·m;
//   mashK_c: y[i] = x[i] + K, aux1[i] = 100 + i, aux2[i] = 200 + i,
//     z[0] += 1 and the further state's first value += 1;
//   noiseblk_c: y[i] = mean + 0.5·spread.
#ifndef VEXIL_TESTS_PLL_FAKE_KERNELS_H
#define VEXIL_TESTS_PLL_FAKE_KERNELS_H

#include "recording_companion.h"

namespace vexil::test {

constexpr double kFakeUp = 10.0, kFakeDown = 20.0;
constexpr double kFakeAux1 = 100.0, kFakeAux2 = 200.0;

using KernelCallTest = RecordedCallsTest;

}  // namespace vexil::test

#endif
