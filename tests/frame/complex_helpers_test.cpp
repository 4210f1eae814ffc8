// The exported complex helpers, called by value as C callers do.
#include <gtest/gtest.h>

#include <cmath>

#include "block_harness.h"

namespace vexil::test {
namespace {

template <class F>
F helper(const char *name) { return library_routine<F>(name); }

using BinaryFn = cmplx_t (*)(cmplx_t, cmplx_t);

TEST(ComplexHelpers, ArithmeticExamples) {
    auto mul = helper<BinaryFn>("mul_cmplx");
    auto add = helper<BinaryFn>("add_cmplx");
    cmplx_t p = mul({0, 1}, {0, 1});
    EXPECT_EQ(p.re, -1.0);
    EXPECT_EQ(p.im, 0.0);
    p = mul({1, 2}, {3, 4});
    EXPECT_EQ(p.re, -5.0);
    EXPECT_EQ(p.im, 10.0);
    cmplx_t s = add({1, 2}, {-1, -2});
    EXPECT_EQ(s.re, 0.0);
    EXPECT_EQ(s.im, 0.0);
}

TEST(ComplexHelpers, ProductIsTheFourProductFormWithoutFusion) {
    // a.re*b.re - a.im*b.im with each product rounded on its own: a fused
    // multiply-add would keep the low bits of the first product.
    const double x = 1.0 + 0x1p-30;
    cmplx_t p = helper<BinaryFn>("mul_cmplx")({x, x}, {x, -x});
    const double sq = x * x;
    EXPECT_EQ(p.re, sq + sq);
    EXPECT_EQ(p.im, -sq + sq);
    // Infinities and NaNs propagate as plain arithmetic gives.
    p = helper<BinaryFn>("mul_cmplx")({INFINITY, 0}, {0, 1});
    EXPECT_TRUE(std::isnan(p.re));
}

TEST(ComplexHelpers, BuildAndTakeApart) {
    cmplx_t z = helper<cmplx_t (*)(double, double)>("cmplx")(3, -4);
    EXPECT_EQ(helper<double (*)(cmplx_t)>("real")(z), 3.0);
    EXPECT_EQ(helper<double (*)(cmplx_t)>("imag")(z), -4.0);
    cmplx_tab_t t = helper<cmplx_tab_t (*)(int, int, int)>("cmplx_tab")(7, -1, 0);
    EXPECT_EQ(t.w0, 7);
    EXPECT_EQ(t.w1, -1);
    EXPECT_EQ(t.w2, 0);
}

TEST(ComplexTest, CopiesTheComplexValueAtOutputJobOnly) {
    auto block = record_block("complex_test");
    BlockData b;
    b.in = {{1.5, -2.5}};
    b.outputs({2});
    for (int job : {0, 2, 3, 4, 5, 6}) call(block, b, job);
    EXPECT_EQ(b.out[0], (std::vector<double>{kUntouched, kUntouched}));
    call(block, b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.out[0], (std::vector<double>{1.5, -2.5}));
}

}  // namespace
}  // namespace vexil::test
