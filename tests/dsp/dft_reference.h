// A direct DFT in long double, the reference for the FFT routines.
#ifndef VEXIL_TESTS_DSP_DFT_REFERENCE_H
#define VEXIL_TESTS_DSP_DFT_REFERENCE_H

#include <cmath>
#include <vector>

namespace vexil::test {

struct ComplexVector {
    std::vector<double> re, im;
};

// Bin k of X[k] = sum_j x[j] e^(-2 pi i j k / n) (sign -1) or of the
// inverse, divided by n (sign +1).
inline void dft_bin(const ComplexVector &x, long k, int sign, double &re, double &im) {
    const long n = static_cast<long>(x.re.size());
    const long double pi = 3.141592653589793238462643383279502884L;
    long double sr = 0, si = 0;
    for (long j = 0; j < n; ++j) {
        const long double a = sign * 2 * pi * static_cast<long double>((j * k) % n) / n;
        const long double c = std::cos(a), s = std::sin(a);
        sr += x.re[static_cast<size_t>(j)] * c - x.im[static_cast<size_t>(j)] * s;
        si += x.re[static_cast<size_t>(j)] * s + x.im[static_cast<size_t>(j)] * c;
    }
    if (sign > 0) {
        sr /= n;
        si /= n;
    }
    re = static_cast<double>(sr);
    im = static_cast<double>(si);
}

inline ComplexVector dft(const ComplexVector &x, int sign) {
    ComplexVector y{x.re, x.im};
    for (size_t k = 0; k < x.re.size(); ++k) dft_bin(x, static_cast<long>(k), sign, y.re[k], y.im[k]);
    return y;
}

// A reproducible test signal without structure an FFT could hide behind.
inline ComplexVector test_signal(int n) {
    ComplexVector x;
    for (int j = 0; j < n; ++j) {
        x.re.push_back(std::sin(0.7 * j + 0.3) + 0.25 * (j % 5));
        x.im.push_back(std::cos(1.3 * j) - 0.1 * (j % 3));
    }
    return x;
}

}  // namespace vexil::test

#endif
