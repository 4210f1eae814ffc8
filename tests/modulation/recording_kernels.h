// Fake companion kernels for the blocks that call them: each call is
// recorded with its arguments (counts and scalars by value, buffers by
// address) and the scratch bytes the host holds at that moment, and has a
// small, visible effect so that the data path through a block can be
// followed.  Linked into its own test program, they replace the real kernels.
#ifndef VEXIL_TESTS_MODULATION_RECORDING_KERNELS_H
#define VEXIL_TESTS_MODULATION_RECORDING_KERNELS_H

#include <cstddef>
#include <string>
#include <vector>

namespace vexil::test {

struct KernelArg {
    enum Kind { kInt, kReal, kBuffer } kind;
    long integer = 0;
    double real = 0.0;
    const void *buffer = nullptr;
};

struct KernelCall {
    std::string name;
    std::vector<KernelArg> args;
    std::size_t bytes_held = 0;  // scratch the host had lent when it ran
    std::vector<double> coefficients;  // convolr_c: its coefficient segment A2
};

std::vector<KernelCall> &kernel_calls();

// Names buffers for the printed form of a call: an address inside a region
// prints as "name" or "name+offset" (offset in doubles); inside the scratch
// area it prints as "segK" or "segK+offset".
class BufferNames {
public:
    BufferNames &region(const char *name, const double *start, std::size_t count);
    BufferNames &scratch(const void *start, int segment_length, int segments);
    std::string operator()(const void *p) const;

private:
    struct Region { std::string name; const double *start; std::size_t count; };
    std::vector<Region> regions_;
    const double *scratch_ = nullptr;
    int segment_length_ = 0, segments_ = 0;
};

// "name(arg, arg, ...)" for every recorded call, in order.
std::vector<std::string> printed_calls(const BufferNames &names);

}  // namespace vexil::test

#endif
