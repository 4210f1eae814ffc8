// The filter and product blocks with the real companion kernels: the
// results a diagram sees over several activations.
#include <gtest/gtest.h>

#include "block_harness.h"

namespace vexil::test {
namespace {

using Doubles = std::vector<double>;

// Direct convolution of the whole signal with h, the reference for blocks
// that filter it a block at a time.
Doubles filtered(const Doubles &x, const Doubles &h) {
    Doubles y(x.size(), 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        for (size_t k = 0; k < h.size() && k <= i; ++k) y[i] += h[k] * x[i - k];
    return y;
}

void expect_near(const Doubles &got, const Doubles &want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
}

TEST(FiltersWithKernels, NfilterBankCarriesEachChannelAcrossCalls) {
    // Channel 0: 3 taps on 4 samples; channel 1: 2 taps on 2 samples.
    const Doubles h0 = {1, 0.5, 0.25}, h1 = {2, -1};
    const Doubles x0 = {1, 2, 3, 4, 5, 6, 7, 8}, x1 = {1, -1, 2, -2};
    BlockData b;
    b.ipar = {2, 3, 2, 4, 2};
    b.rpar = {1, 0.5, 0.25, 2, -1};
    b.z = Doubles(5, 0.0);
    Doubles y0, y1;
    for (int block = 0; block < 2; ++block) {
        b.in = {{x0[4 * block], x0[4 * block + 1], x0[4 * block + 2], x0[4 * block + 3],
                 x1[2 * block], x1[2 * block + 1]}};
        b.outputs({6});
        call(record_block("nfilter"), b, VEXIL_JOB_OUTPUTS);
        y0.insert(y0.end(), b.out[0].begin(), b.out[0].begin() + 4);
        y1.insert(y1.end(), b.out[0].begin() + 4, b.out[0].end());
    }
    expect_near(y0, filtered(x0, h0));
    expect_near(y1, filtered(x1, h1));
}

TEST(FiltersWithKernels, ConvolMatchesTheDirectConvolutionAcrossBlocks) {
    const Doubles h = {0.5, 0.25, -0.125};
    Doubles x;
    for (int i = 0; i < 12; ++i) x.push_back(i % 5 - 1.5);
    BlockData b;
    b.ipar = {16};
    b.rpar = h;
    b.z = Doubles(3, 0.0);
    Doubles y;
    for (int block = 0; block < 3; ++block) {
        b.in = {Doubles(x.begin() + 4 * block, x.begin() + 4 * block + 4)};
        b.outputs({4});
        call(record_block("convol"), b, VEXIL_JOB_OUTPUTS);
        y.insert(y.end(), b.out[0].begin(), b.out[0].end());
    }
    expect_near(y, filtered(x, h));
}

TEST(FiltersWithKernels, VectmultcmplxMultipliesElementwise) {
    BlockData b;
    b.in = {{1, 0}, {2, 1}, {3, 0}, {4, 1}};  // (1+2i)(3+4i), (0+i)(0+i)
    b.outputs({2, 2});
    call(record_block("vectmultcmplx"), b, VEXIL_JOB_INIT);
    EXPECT_EQ(b.out[0], (Doubles{-5, -1}));
    EXPECT_EQ(b.out[1], (Doubles{10, 0}));
}

}  // namespace
}  // namespace vexil::test
