// Dividers, cascaded clock and phase-shifted event delay: which activations
// fire, the dates written, the counters, and the jobs acted on.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "block_harness.h"
#include "vexil_common/integers.h"

namespace vexil::test {
namespace {

// Activations (1-based) at which a divider fired in `events` flag-3 jobs;
// on the others it must have dated its output in the past.
std::vector<int> firing_activations(const char *name, BlockData &b, int events) {
    // The counter lives in b.z and carries over between activations, so the caller sets the
    // starting count and can read the final one.
    std::vector<int> fired;
    for (int k = 1; k <= events; ++k) {
        // Each activation gets its own time and fresh event outputs, so a date left from an
        // earlier one cannot pass for a new one. With a delay of 0.25, activation 4 must give
        // 40.25 if it fires and 39 if not.
        b.t = 10.0 * k;
        b.event_outputs(1);
        call(arglist_block(name), b, VEXIL_JOB_EVENT_DATES);
        // Exact comparison works because the delays used here, 0.125, 0.25 and 0.5, are exact in
        // binary.
        if (b.evout[0] == b.t + b.rpar[0]) {
            fired.push_back(k);
        } else {
            EXPECT_EQ(b.evout[0], b.t - 1.0) << name << " activation " << k;
        }
    }
    return fired;
}

TEST(Divprogr, ModulusIsBasePlusTruncatedInput) {
    struct Case { double offset; std::vector<int> fired; };
    // The base is 4 and the input is cut toward zero: 0.9 adds 0, 1.2 adds 1, and -1.5 takes off
    // 1, giving 3 where rounding down would give 2. An input that is not a number counts as 0.
    const Case cases[] = {
        {0.9, {4, 8, 12}}, {1.2, {5, 10}}, {-1.5, {3, 6, 9, 12}}, {NAN, {4, 8, 12}},
    };
    for (const Case &c : cases) {
        BlockData b;
        b.rpar = {0.25};
        b.ipar = {4};
        b.z = {0.0};
        b.in = {{c.offset}};
        EXPECT_EQ(firing_activations("divprogr", b, 12), c.fired) << "offset " << c.offset;
    }
}

TEST(Divprogr, LoweringTheModulusBelowTheCountFiresAtOnce) {
    BlockData b;
    b.rpar = {0.5};
    b.ipar = {10};
    b.z = {5.0};
    b.in = {{-7.0}};  // N = 3, count becomes 6
    // The count of 6 has passed the modulus of 3 without equalling it, so divprogr must fire on
    // greater or equal. It then restarts from 0.
    EXPECT_EQ(firing_activations("divprogr", b, 1), (std::vector<int>{1}));
    EXPECT_EQ(b.z[0], 0.0);
}

TEST(Divprogr, ModulusAtTheEndsOfTheIntegerRangeDoesNotOverflow) {
    BlockData b;
    b.rpar = {0.5};
    b.ipar = {INT_MAX};
    b.z = {0.0};
    // The input is far outside the int range, so it has to be limited before conversion, and the
    // sum needs a type wider than int.
    b.in = {{1e12}};  // INT_MAX + INT_MAX: far above any count
    EXPECT_TRUE(firing_activations("divprogr", b, 3).empty());
    b.ipar = {INT_MIN};
    b.in = {{-1e12}};  // INT_MIN + INT_MIN: below any count
    EXPECT_EQ(firing_activations("divprogr", b, 2), (std::vector<int>{1, 2}));
}

TEST(Diviseur, FiresEveryNthEventAndOnlyOnExactCount) {
    BlockData b;
    b.rpar = {0.125};
    b.ipar = {3};
    b.z = {0.0};
    EXPECT_EQ(firing_activations("diviseur", b, 7), (std::vector<int>{3, 6}));
    b.ipar = {1};
    b.z = {0.0};
    EXPECT_EQ(firing_activations("diviseur", b, 3), (std::vector<int>{1, 2, 3}));
    // A count already beyond the modulus is never matched again.
    b.ipar = {2};
    // Unlike divprogr, this divider tests for equality. From 5 the count goes 6, 7, 8, 9, never
    // meets 2 and so is never reset.
    b.z = {5.0};
    EXPECT_TRUE(firing_activations("diviseur", b, 4).empty());
    EXPECT_EQ(b.z[0], 9.0);
}

TEST(Dividers, CountOnlyInEventDateJobs) {
    for (const char *name : {"divprogr", "diviseur", "cclck"}) {
        BlockData b;
        b.rpar = {0.5};
        b.ipar = {2, 2};
        // The counts stand one short of the modulus of 2, so a single count in a wrong job would
        // fire or change z. Job 3, the one that does count, is left out of the loop.
        b.z = {1.0, 1.0};
        b.in = {{0.0}};
        b.event_outputs(3);
        for (int job : {0, 1, 2, 4, 5, 6}) call(arglist_block(name), b, job);
        EXPECT_EQ(b.z, (std::vector<double>{1.0, 1.0})) << name;
        EXPECT_EQ(b.evout, std::vector<double>(3, kUntouched)) << name;
    }
}

TEST(Diva, CountsOnInputOneResetsOnInputTwo) {
    BlockData b;
    b.ipar = {3};
    b.z = {7.0};
    b.outputs({1});
    auto diva = arglist_block("diva");
    // nevprt carries one bit per event input: 1 is the first, 2 the second and 3 both together.
    auto event = [&](int nevprt) {
        b.nevprt = nevprt;
        call(diva, b, VEXIL_JOB_OUTPUTS);
        return b.out[0][0];
    };
    EXPECT_EQ(event(2), 1.0);
    EXPECT_EQ(b.z[0], 0.0);
    std::vector<double> levels;
    for (int k = 0; k < 4; ++k) levels.push_back(event(1));
    // The level is 1 while the count is below 3. Counts 1 and 2 give 1, counts 3 and 4 give 0, and
    // counting goes on past the modulus.
    EXPECT_EQ(levels, (std::vector<double>{1.0, 1.0, 0.0, 0.0}));
    // Both inputs at once, or none: nothing changes.
    EXPECT_EQ(event(3), 0.0);
    EXPECT_EQ(event(0), 0.0);
    EXPECT_EQ(b.z[0], 4.0);
    EXPECT_EQ(event(2), 1.0);
}

TEST(Diva, ReinitSetsTheLevelAndOtherJobsDoNothing) {
    BlockData b;
    b.ipar = {1};
    b.z = {5.0};
    b.outputs({1});
    b.nevprt = 1;
    auto diva = arglist_block("diva");
    for (int job : {0, 2, 3, 4, 5}) call(diva, b, job);
    EXPECT_EQ(b.out[0][0], kUntouched);
    call(diva, b, VEXIL_JOB_REINIT);
    // The count of 5 is well past the modulus of 1, yet reinitialisation shows level 1 and leaves
    // the count alone. Only a reset event clears it.
    EXPECT_EQ(b.out[0][0], 1.0);
    EXPECT_EQ(b.z[0], 5.0);
}

TEST(Cclck, FiresExactlyOneOutputPerActivation) {
    BlockData b;
    b.rpar = {0.5};
    b.ipar = {2, 3};
    b.z = {0.0, 0.0};
    std::vector<int> outputs;
    for (int k = 0; k < 12; ++k) {
        b.t = k;
        b.event_outputs(3);
        call(arglist_block("cclck"), b, VEXIL_JOB_EVENT_DATES);
        int fired = 0;
        for (int j = 0; j < 3; ++j) {
            // An output that does not fire is left untouched here, whereas the single dividers
            // date theirs in the past.
            if (b.evout[j] == kUntouched) continue;
            EXPECT_EQ(b.evout[j], k + 0.5);
            outputs.push_back(j);
            ++fired;
        }
        EXPECT_EQ(fired, 1) << "activation " << k;
    }
    // The first divider passes every second activation to the second one, which sends two of those
    // to output 1 and the third to output 2. The pattern repeats after 2 * 3 = 6 activations, and
    // twelve show it twice.
    EXPECT_EQ(outputs, (std::vector<int>{0, 1, 0, 1, 0, 2, 0, 1, 0, 1, 0, 2}));
}

struct PevtdlyRun {
    std::vector<double> evout;
    double toggle;
};

PevtdlyRun pevtdly_once(double u, double toggle, int flag = VEXIL_JOB_EVENT_DATES) {
    BlockData b;
    b.rpar = {2.0};
    b.z = {toggle};
    b.in = {{u}};
    b.event_outputs(3);
    call(record_block("pevtdly"), b, flag);
    return {b.evout, b.z[0]};
}

TEST(Pevtdly, ShiftsByTheFractionOfTheTurnOnAlternateOutputs) {
    const double pi = kPi, u = kUntouched;
    struct Case { double phase, toggle; std::vector<double> evout; double toggle_after; };
    const Case cases[] = {
        {0.0, 0.0, {2.0, 2.0, u}, 1.0},
        {-pi, 1.0, {2.0, u, 1.0}, 0.0},
        {pi, 0.0, {2.0, 3.0, u}, 1.0},
        // Both bounds are strict, and a phase that is not a number stops too.
        {6.283185307179586, 0.0, {2.0, u, u}, 0.0},
        {-6.283185307179586, 1.0, {2.0, u, u}, 1.0},
        {NAN, 0.0, {2.0, u, u}, 0.0},
    };
    for (const Case &c : cases) {
        const PevtdlyRun r = pevtdly_once(c.phase, c.toggle);
        EXPECT_EQ(r.evout, c.evout) << "phase " << c.phase;
        EXPECT_EQ(r.toggle, c.toggle_after) << "phase " << c.phase;
    }
}

TEST(Pevtdly, OtherJobsDoNothing) {
    for (int job : {0, 1, 2, 4, 5, 6}) {
        // A phase of 0.5 is within the bounds, so acting on any of these jobs would date an output
        // and flip the toggle.
        const PevtdlyRun r = pevtdly_once(0.5, 0.0, job);
        EXPECT_EQ(r.evout, std::vector<double>(3, kUntouched)) << "job " << job;
        EXPECT_EQ(r.toggle, 0.0);
    }
}

}  // namespace
}  // namespace vexil::test
