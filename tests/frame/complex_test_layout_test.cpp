// complex_test refuses ports too small for a complex value instead of
// reading or writing past them.
#include <gtest/gtest.h>

#include "block_harness.h"
#include "layout_refusal.h"

namespace vexil::test {
namespace {

BlockData complex_record() {
    BlockData b;
    b.in = {{3.0, -4.0}};
    b.outputs({2});
    return b;
}

TEST(ComplexTestLayout, PortsTooSmallForAComplexValueAreRefused) {
    const int job = VEXIL_JOB_OUTPUTS;
    expect_layout_checked({
        {"complex_test", Form::record, {job}, complex_record,
         {
             {job, "input holds the real part only", [](BlockData &b) { b.in[0].resize(1); }},
             {job, "output holds the real part only", [](BlockData &b) { b.out[0].resize(1); }},
             {job, "no input port", [](BlockData &b) { b.in.clear(); }},
             {job, "no output port", [](BlockData &b) { b.out.clear(); }},
         }},
    });
}

}  // namespace
}  // namespace vexil::test
