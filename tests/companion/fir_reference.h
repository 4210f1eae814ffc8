// The definition nfilter_c is held to: a direct convolution of the whole
// stream with the coefficients, and the table of filters and block sizes it
// is checked over.
#ifndef VEXIL_TESTS_COMPANION_FIR_REFERENCE_H
#define VEXIL_TESTS_COMPANION_FIR_REFERENCE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "kernels.h"

namespace vexil::test {

using NfilterKernel = decltype(&::nfilter_c);

// The FIR from rest over the whole stream, summed in the order of k.
inline std::vector<double> direct_fir(const std::vector<double> &x, const std::vector<double> &h) {
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        double acc = 0.0;
        for (std::size_t k = 0; k < h.size() && k <= i; ++k) acc += h[k] * x[i - k];
        y[i] = acc;
    }
    return y;
}

// Feeds the stream through an nfilter_c in blocks of the given size.
inline std::vector<double> nfilter_in_blocks(NfilterKernel nfilter, const std::vector<double> &x,
                                             std::vector<double> h, int block, bool in_place) {
    int L = static_cast<int>(h.size());
    std::vector<double> state(h.size(), 0.0), y(x.size(), kUntouched);
    std::vector<double> in(x);
    for (std::size_t i0 = 0; i0 < x.size(); i0 += static_cast<std::size_t>(block)) {
        int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), x.size() - i0));
        double *out = in_place ? &in[i0] : &y[i0];
        nfilter(&n, &L, &in[i0], h.data(), out, state.data());
    }
    return in_place ? in : y;
}

// The same with the library's own nfilter_c.
inline std::vector<double> nfilter_in_blocks(const std::vector<double> &x, std::vector<double> h,
                                             int block, bool in_place) {
    return nfilter_in_blocks(KERNEL(nfilter_c), x, std::move(h), block, in_place);
}

// An nfilter_c gives the direct convolution to the bit: single tap, blocks
// shorter than the filter, one sample per call (the counter mode of a pulse
// shaper), in place and not, long filters, and blocks that end in a part
// group of outputs, single vectors and single outputs at every register
// width.
inline void expect_direct_convolution(NfilterKernel nfilter) {
    struct Case { int taps, block; bool in_place; };
    const Case cases[] = {{1, 7, false}, {3, 1, true},  {5, 2, false}, {16, 100, true},
                          {33, 5, false}, {64, 257, false}, {101, 1000, true}, {7, 1, false},
                          {64, 1031, true}, {2, 1145, false}};
    const auto x = random_vector(2000, 1);
    for (const Case &c : cases) {
        const auto h = random_vector(static_cast<std::size_t>(c.taps), 2 + static_cast<unsigned>(c.taps));
        const auto expected = direct_fir(x, h);
        const auto y = nfilter_in_blocks(nfilter, x, h, c.block, c.in_place);
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(y[i], expected[i]) << "L " << c.taps << " block " << c.block << " i " << i;
    }
}

}  // namespace vexil::test

#endif
