// What the host's FFT helper programs print: the bits of fft842_ on the
// tests' signal of each length, direct then inverse, real parts then
// imaginary ones, as raw doubles on standard output.
#pragma once

#include <unistd.h>

#include <vector>

#include "dft_reference.h"
#include "vexil_host_fft.h"

namespace vexil::test {

// Empty when fft842_ refuses a length.
inline std::vector<double> host_fft_bits(const std::vector<int> &lengths) {
    std::vector<double> all;
    for (int n : lengths)
        for (int inv : {0, 1}) {
            ComplexVector x = test_signal(n);
            int length = n, ierr = -1;
            fft842_(&inv, &length, x.re.data(), x.im.data(), &ierr);
            if (ierr != 0) return {};
            all.insert(all.end(), x.re.begin(), x.re.end());
            all.insert(all.end(), x.im.begin(), x.im.end());
        }
    return all;
}

inline bool write_doubles(const std::vector<double> &v) {
    const char *from = reinterpret_cast<const char *>(v.data());
    for (size_t left = v.size() * sizeof(double); left > 0;) {
        const ssize_t w = write(STDOUT_FILENO, from, left);
        if (w <= 0) return false;
        from += w;
        left -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace vexil::test
