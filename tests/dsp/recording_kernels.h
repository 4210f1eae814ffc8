// Fakes of the companion kernels and host FFT routines that the signal-
// processing blocks call.  Each call is recorded with the values its count
// arguments held and the addresses it was given; each fake writes a
// recognisable pattern so that a test sees where the block pointed it.
#ifndef VEXIL_TESTS_DSP_RECORDING_KERNELS_H
#define VEXIL_TESTS_DSP_RECORDING_KERNELS_H

#include <string>
#include <vector>

namespace vexil::test {

struct KernelCall {
    std::string name;
    std::vector<int> ints;        // the int arguments' values, in order
    std::vector<const void *> ptrs;  // the array arguments, in order
};

std::vector<KernelCall> &kernel_calls();
// Sizes asked of scicos_malloc, which forwards to the host stand-in (so its
// control API still injects failures and counts).
std::vector<int> &allocation_sizes();

// What the fakes write:
//   nfilter_c:    y[i] = x[i] * h[0] + 1000, and s[j] += 1 for j < L
//   convolr_c:    A4[i] = A0[i] + A2[0] for i < N; s[j] += 1 for j < L
//   surecht_c, sousecht_c, overlaprsr_c, cmplxm_c: y[0] = 7 (and y[1]=8 for
//   cmplxm_c's second output)
//   fft842_, dfft2_: re[0] = 99
constexpr double kFakeOffset = 1000.0;

}  // namespace vexil::test

#endif
