// vco and vcoevt: trapezoidal phase integration, saturation, event dates by
// interpolation between two activations run in the order 1, 3, 2, and no
// date ever made from a phase that has not moved.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "block_harness.h"
#include "vexil_host_control.hpp"

namespace vexil::test {
namespace {

// h, omega0, Kv, step, sat. amplitude, sat. scale, noise mean, noise spread.
BlockData vco_block(std::vector<double> rpar, std::vector<int> ipar) {
    BlockData b;
    b.rpar = rpar;
    b.ipar = ipar;
    b.z.assign(7, 0.0);
    b.in = {{0.0}, {1.0}};
    b.outputs({1});
    b.event_outputs(2);
    return b;
}

class Vco : public ::testing::Test {
protected:
    void SetUp() override { host::reset(); }
    void TearDown() override { host::reset(); }
    scicos_record_fn vco = record_block("vco");
};

TEST_F(Vco, TrapezoidalIntegrationOfAConstantInput) {
    BlockData b = vco_block({0.5, 0.0, 3.0, 1e9, 0, 0, 0, 0}, {0, 0, 0, 0});
    b.in[0][0] = 2.0;  // w = 6
    b.z[1] = 1.0;      // the trapezoid's previous value
    call(vco, b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.z[0], 0.5 * 0.5 * (6.0 + 1.0));
    EXPECT_EQ(b.z[1], 6.0);
    for (int k = 0; k < 3; ++k) {
        const double before = b.z[0];
        call(vco, b, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(b.z[0] - before, 0.5 * 3.0 * 2.0);
    }
}

TEST_F(Vco, OutputIsTheCosineOfTheTotalPhase) {
    BlockData b = vco_block({0.1, 7.0, 2.0, 1e9, 0, 0, 0, 0}, {0, 0, 0, 0});
    b.in[0][0] = 0.5;
    host::set_time(0.3);
    call(vco, b, VEXIL_JOB_OUTPUTS);
    const double deviation = (1.0 + 0.0) * (0.1 * 0.5);
    EXPECT_EQ(b.z[0], deviation);
    EXPECT_EQ(b.z[2], 0.3 * 7.0 + deviation);
    EXPECT_EQ(b.out[0][0], std::cos(0.3 * 7.0 + deviation));
}

TEST_F(Vco, SaturationLimitsTheFrequencyDeviation) {
    BlockData b = vco_block({0.1, 0.0, 4.0, 1e9, 2.5, 3.0, 0, 0}, {0, 1, 0, 0});
    b.in[0][0] = 1e6;
    call(vco, b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.z[1], 2.5 * 4.0);
    b.in[0][0] = 0.1;
    call(vco, b, VEXIL_JOB_OUTPUTS);
    EXPECT_DOUBLE_EQ(b.z[1], 2.5 * std::tanh(3.0 * 0.1) * 4.0);
}

// A free-running VCO, omega0 = 7 rad/s sampled every 0.1 s, phase step 1:
// the phase crosses threshold k at t = k/7, and each event is dated one
// period after its crossing.  Event output 1 fires every M = 3 steps.
TEST_F(Vco, EventsDatedFromThePreviousActivationsPhase) {
    BlockData b = vco_block({0.1, 7.0, 0.0, 1.0, 0, 0, 0, 0}, {0, 0, 3, 0});
    std::vector<double> dates0, dates1;
    for (int k = 0; k <= 21; ++k) {
        const double t = 0.1 * k;
        host::set_time(t);
        call(vco, b, VEXIL_JOB_OUTPUTS);
        b.event_outputs(2);
        call(vco, b, VEXIL_JOB_EVENT_DATES);
        if (b.evout[0] != kUntouched) dates0.push_back(t + b.evout[0]);
        if (b.evout[1] != kUntouched) dates1.push_back(t + b.evout[1]);
        call(vco, b, VEXIL_JOB_STATE_UPDATE);
        EXPECT_EQ(b.z[3], b.z[2]);
    }
    ASSERT_EQ(dates0.size(), 14u);  // thresholds 1 ... 14 (phase 14.7 at the last job)
    for (size_t k = 0; k < dates0.size(); ++k)
        EXPECT_NEAR(dates0[k], (k + 1) / 7.0 + 0.1, 1e-12) << "threshold " << k + 1;
    ASSERT_EQ(dates1.size(), 4u);  // thresholds 3, 6, 9, 12
    for (size_t k = 0; k < dates1.size(); ++k)
        EXPECT_NEAR(dates1[k], 3.0 * (k + 1) / 7.0 + 0.1, 1e-12);
    EXPECT_EQ(b.z[4], 14.0);
    EXPECT_EQ(b.z[6], 12.0);
}

// Run out of order (state update before event dates), the previous phase is
// already the current one: the span is zero at every job, so nothing is
// dated, and no date is ever NaN or infinite.
TEST_F(Vco, StateUpdateBeforeEventDatesLeavesNoSpanToDateFrom) {
    BlockData b = vco_block({0.1, 7.0, 0.0, 1.0, 0, 0, 0, 0}, {0, 0, 0, 0});
    for (int k = 0; k <= 21; ++k) {
        host::set_time(0.1 * k);
        call(vco, b, VEXIL_JOB_OUTPUTS);
        call(vco, b, VEXIL_JOB_STATE_UPDATE);
        b.event_outputs(2);
        call(vco, b, VEXIL_JOB_EVENT_DATES);
        EXPECT_EQ(b.evout[0], kUntouched) << "activation " << k;
    }
    EXPECT_EQ(b.z[4], 14.0);  // the reference kept up with the phase
}

TEST_F(Vco, ThresholdReachedExactlyFiresWithAFullPeriod) {
    BlockData b = vco_block({0.2, 0, 0, 1.5, 0, 0, 0, 0}, {0, 0, 2, 0});
    b.z = {0, 0, 3.0, 1.5, 1.5, 0, 0};  // phase went 1.5 -> 3: both steps met
    call(vco, b, VEXIL_JOB_EVENT_DATES);
    EXPECT_DOUBLE_EQ(b.evout[0], 0.2);
    EXPECT_DOUBLE_EQ(b.evout[1], 0.2);
    EXPECT_EQ(b.z[4], 3.0);
    EXPECT_EQ(b.z[6], 3.0);
}

TEST_F(Vco, StepOfOutputZeroFollowsInputOneOutputOneDoesNot) {
    BlockData b = vco_block({1.0, 0, 0, 0.5, 0, 0, 0, 0}, {1, 0, 4, 0});
    b.z = {0, 0, 2.0, 0.0, 0.0, 0, 0};
    b.in[1][0] = 3.0;  // step of output 0: 1.5
    call(vco, b, VEXIL_JOB_EVENT_DATES);
    EXPECT_EQ(b.z[5], 1.5);
    EXPECT_EQ(b.evout[0], 1.0 * (0.0 + 1.5 - 0.0) / 2.0);
    EXPECT_EQ(b.evout[1], 1.0 * (0.0 + 4 * 0.5 - 0.0) / 2.0);  // M·rpar[3] = 2
    b.in[1][0] = 10.0;
    b.event_outputs(2);
    call(vco, b, VEXIL_JOB_EVENT_DATES);
    EXPECT_EQ(b.z[5], 5.0);
    EXPECT_EQ(b.evout, std::vector<double>(2, kUntouched));
}

TEST_F(Vco, OutputOneDisabledWhenMIsZero) {
    BlockData b = vco_block({1.0, 0, 0, 0.5, 0, 0, 0, 0}, {0, 0, 0, 0});
    b.z = {0, 0, 100.0, 0.0, 0.0, 0, 0};
    call(vco, b, VEXIL_JOB_EVENT_DATES);
    EXPECT_NE(b.evout[0], kUntouched);
    EXPECT_EQ(b.evout[1], kUntouched);
    EXPECT_EQ(b.z[6], 0.0);
}

// The phase has not moved since the previous activation while events are
// due: no span to interpolate in, so no date, never NaN or infinity.  The
// references still advance by one step, as they do for every crossing.
TEST_F(Vco, PhaseThatHasNotMovedGivesNoDate) {
    BlockData b = vco_block({0.1, 0, 0, 1.0, 0, 0, 0, 0}, {0, 0, 2, 0});
    b.z = {0, 0, 5.0, 5.0, 1.0, 0, 1.0};
    call(vco, b, VEXIL_JOB_EVENT_DATES);
    EXPECT_EQ(b.evout, std::vector<double>(2, kUntouched));
    EXPECT_EQ(b.z[4], 2.0);
    EXPECT_EQ(b.z[6], 3.0);
    // Same when the threshold sits exactly on the unmoved phase (0/0).
    b.z = {0, 0, 5.0, 5.0, 4.0, 0, 0};
    call(vco, b, VEXIL_JOB_EVENT_DATES);
    EXPECT_EQ(b.evout[0], kUntouched);
    EXPECT_EQ(b.z[4], 5.0);
}

TEST_F(Vco, SpanTooSmallForAFiniteDateGivesNoDate) {
    BlockData b = vco_block({1e10, 0, 0, 1.0, 0, 0, 0, 0}, {0, 0, 0, 0});
    b.z = {0, 0, 1e-300, 0.0, -10.0, 0, 0};
    call(vco, b, VEXIL_JOB_EVENT_DATES);
    EXPECT_EQ(b.evout[0], kUntouched);
    EXPECT_EQ(b.z[4], -9.0);
}

TEST_F(Vco, ActsOnlyOnItsJobs) {
    BlockData b = vco_block({0.1, 7.0, 2.0, 0.1, 0, 0, 0, 0}, {0, 0, 1, 0});
    b.z = {1, 2, 30, 4, 5, 6, 7};
    b.in[0][0] = 1.0;
    host::set_time(1.0);
    const std::vector<double> z = b.z;
    for (int job : {0, 4, 5, 6, 9}) call(vco, b, job);
    EXPECT_EQ(b.z, z);
    EXPECT_EQ(b.out[0][0], kUntouched);
    EXPECT_EQ(b.evout, std::vector<double>(2, kUntouched));
    // Job 2 copies the phase and nothing else.
    call(vco, b, VEXIL_JOB_STATE_UPDATE);
    EXPECT_EQ(b.z, (std::vector<double>{1, 2, 30, 30, 5, 6, 7}));
    EXPECT_EQ(b.out[0][0], kUntouched);
    // Job 3 writes no output and leaves the integration alone.
    call(vco, b, VEXIL_JOB_EVENT_DATES);
    EXPECT_EQ(b.out[0][0], kUntouched);
    EXPECT_EQ(b.z[0], 1.0);
    EXPECT_EQ(b.z[1], 2.0);
    EXPECT_EQ(b.z[2], 30.0);
}

BlockData vcoevt_block(double h, double step, int multiplied) {
    BlockData b;
    b.rpar = {h, step};
    b.ipar = {multiplied};
    b.z = {0.0, 0.0};
    b.in = {{0.0}, {1.0}};
    b.event_outputs(1);
    return b;
}

TEST(Vcoevt, OneStepFromTheReferenceFiresAfterAFullPeriod) {
    BlockData b = vcoevt_block(0.25, 2.0, 0);
    b.z = {1.0, 1.0};
    b.in[0][0] = 3.0;
    call(record_block("vcoevt"), b, VEXIL_JOB_EVENT_DATES);
    EXPECT_EQ(b.evout[0], 0.25);
    EXPECT_EQ(b.z, (std::vector<double>{3.0, 3.0}));
}

TEST(Vcoevt, InterpolatesAndKeepsThePhaseEveryJob) {
    auto vcoevt = record_block("vcoevt");
    BlockData b = vcoevt_block(1.0, 0.5, 1);
    b.in[1][0] = 2.0;  // step 1
    std::vector<double> delays;
    for (double phase : {0.4, 0.8, 1.6, 1.7, 3.2}) {
        b.in[0][0] = phase;
        b.event_outputs(1);
        call(vcoevt, b, VEXIL_JOB_EVENT_DATES);
        delays.push_back(b.evout[0]);
        EXPECT_EQ(b.z[0], phase);
    }
    // Thresholds 1 (0.8 -> 1.6), 2 (1.7 -> 3.2); one event a job.
    EXPECT_EQ(delays[0], kUntouched);
    EXPECT_EQ(delays[1], kUntouched);
    EXPECT_DOUBLE_EQ(delays[2], 0.2 / 0.8);
    EXPECT_EQ(delays[3], kUntouched);
    EXPECT_DOUBLE_EQ(delays[4], 0.3 / 1.5);
    EXPECT_EQ(b.z[1], 2.0);
}

TEST(Vcoevt, PhaseThatHasNotMovedGivesNoDate) {
    BlockData b = vcoevt_block(0.1, 1.0, 0);
    b.z = {4.0, 0.0};
    b.in[0][0] = 4.0;
    call(record_block("vcoevt"), b, VEXIL_JOB_EVENT_DATES);
    EXPECT_EQ(b.evout[0], kUntouched);
    EXPECT_EQ(b.z, (std::vector<double>{4.0, 1.0}));
}

TEST(Vcoevt, OtherJobsChangeNothing) {
    BlockData b = vcoevt_block(0.1, 1.0, 0);
    b.in[0][0] = 5.0;
    for (int job : {0, 1, 2, 4, 5, 6}) call(record_block("vcoevt"), b, job);
    EXPECT_EQ(b.z, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(b.evout[0], kUntouched);
}

}  // namespace
}  // namespace vexil::test
