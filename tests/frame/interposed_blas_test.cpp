// A program that defines its own BLAS copy gets it called by the library:
// the copy is a dynamic import, as inside a real host.
#include <gtest/gtest.h>

#include "block_harness.h"

namespace {
int copies_seen = 0;
int last_count = -1;
}  // namespace

extern "C" __attribute__((visibility("default"))) void dcopy_(const int *n, const double *x,
                                                              const int *incx, double *y,
                                                              const int *incy) {
    ++copies_seen;
    last_count = *n;
    EXPECT_EQ(*incx, 1);
    EXPECT_EQ(*incy, 1);
    for (int k = 0; k < *n; ++k) y[k] = x[k];
}

namespace vexil::test {
namespace {

TEST(InterposedBlas, GenintCopiesItsStateThroughTheProgramsCopy) {
    BlockData b;
    b.ipar = {15, 15, 1, 1};
    b.z = {4.0, 5.0};
    b.outputs({2});
    call(record_block("genint"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(copies_seen, 1);
    EXPECT_EQ(last_count, 2);
    EXPECT_EQ(b.out[0], (std::vector<double>{4.0, 5.0}));
}

}  // namespace
}  // namespace vexil::test
