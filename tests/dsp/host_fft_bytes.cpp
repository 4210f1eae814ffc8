// host_fft_bytes N...: the bits of fft842_ on the tests' signal of each
// length N (host_fft_output.h): what a fresh process of the host computes,
// for the tests to compare with other processes'.
#include <cstdlib>
#include <vector>

#include "host_fft_output.h"

int main(int argc, char **argv) {
    std::vector<int> lengths;
    for (int a = 1; a < argc; ++a) lengths.push_back(std::atoi(argv[a]));
    const std::vector<double> bits = vexil::test::host_fft_bits(lengths);
    if (bits.empty() && !lengths.empty()) return 1;
    return vexil::test::write_doubles(bits) ? 0 : 1;
}
