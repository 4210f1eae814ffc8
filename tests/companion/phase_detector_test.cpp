// Tri-state phase-frequency detectors and the charge pump: the truth
// tables of the two flip-flops and their reset, immediate or delayed.
#include <gtest/gtest.h>

#include <vector>

#include "kernels.h"

namespace vexil::test {
namespace {

constexpr int kRef = 1, kFb = 2, kReset = 4;

TEST(Cpf, TruthTable) {
    struct Row { double a, b; int ev; double a2, b2; };
    const Row rows[] = {
        {0, 0, 0, 0, 0},   {0, 0, kRef, 1, 0}, {0, 0, kFb, 0, 1},
        {1, 0, kRef, 1, 0}, {1, 0, kFb, 0, 0}, {0, 1, kFb, 0, 1}, {0, 1, kRef, 0, 0},
        {0, 0, kRef | kFb, 0, 0},  // both edges at once: set and cleared in the same activation
        {1, 0, kRef | kFb, 0, 0},
        {1, 0, 0, 1, 0},
    };
    for (const Row &r : rows) {
        int n = 1, ev = r.ev;
        double sa = r.a, sb = r.b, up = kUntouched, down = kUntouched;
        KERNEL(cpf_c)(&n, &ev, &sa, &sb, &up, &down);
        EXPECT_EQ(sa, r.a2) << r.a << r.b << " ev " << r.ev;
        EXPECT_EQ(sb, r.b2) << r.a << r.b << " ev " << r.ev;
        EXPECT_EQ(up, r.a2);
        EXPECT_EQ(down, r.b2);
    }
}

TEST(Cpf, ChannelsShareTheEventsButNotTheStates) {
    int n = 3, ev = kFb;
    double sa[] = {0, 1, 0}, sb[] = {0, 0, 1}, up[3], down[3];
    KERNEL(cpf_c)(&n, &ev, sa, sb, up, down);
    EXPECT_EQ(std::vector<double>(up, up + 3), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(std::vector<double>(down, down + 3), (std::vector<double>{1, 0, 1}));
}

// One delayed-reset detector channel driven job by job as a host does.
struct DelayedDetector {
    double q;
    double sa = 0, sb = 0, sc = 0, up = kUntouched, down = kUntouched;
    double evout = kUntouched;

    void job(int flag, int ev = 0) {
        int n = 1, e = ev, f = flag;
        KERNEL(cpft_c)(&n, &e, &f, &q, &sa, &sb, &evout, &up, &down, &sc);
    }
    // One activation: outputs, then event dates (the dated delay, or
    // kUntouched when none), then state update.
    double activation(int ev) {
        evout = kUntouched;
        job(1, ev);
        job(3, ev);
        job(2, ev);
        return evout;
    }
};

TEST(Cpft, BothHighDatesTheResetWhichThenClearsBoth) {
    DelayedDetector d{0.25};
    EXPECT_EQ(d.activation(kRef), kUntouched);
    EXPECT_EQ(d.up, 1.0);
    EXPECT_EQ(d.down, 0.0);
    // The feedback edge: both high for the reset delay, the reset dated once.
    EXPECT_EQ(d.activation(kFb), 0.25);
    EXPECT_EQ(d.up, 1.0);
    EXPECT_EQ(d.down, 1.0);
    // Another edge while the reset is pending dates nothing more.
    EXPECT_EQ(d.activation(kRef), kUntouched);
    // The dated event comes back on event input 3.
    EXPECT_EQ(d.activation(kReset), kUntouched);
    EXPECT_EQ(d.up, 0.0);
    EXPECT_EQ(d.down, 0.0);
    EXPECT_EQ(d.sc, 0.0);
}

TEST(Cpft, SimultaneousEdgesAndResetWithAnEdge) {
    DelayedDetector d{0.5};
    // Both edges at once: both high, and a reset dated.
    EXPECT_EQ(d.activation(kRef | kFb), 0.5);
    EXPECT_EQ(d.up, 1.0);
    EXPECT_EQ(d.down, 1.0);
    // The reset arriving with a new reference edge: the edge is not lost.
    EXPECT_EQ(d.activation(kReset | kRef), kUntouched);
    EXPECT_EQ(d.up, 1.0);
    EXPECT_EQ(d.down, 0.0);
    // The reset with both edges: cleared, then set again, a new reset dated.
    d.activation(kFb);
    EXPECT_EQ(d.activation(kReset | kRef | kFb), 0.5);
    EXPECT_EQ(d.up, 1.0);
    EXPECT_EQ(d.down, 1.0);
}

TEST(Cpft, ADelayThatCannotBeDatedResetsAtOnce) {
    for (double q : {-1.0, __builtin_nan("")}) {
        DelayedDetector d{q};
        d.activation(kRef);
        EXPECT_EQ(d.activation(kFb), kUntouched);
        EXPECT_EQ(d.up, 0.0);
        EXPECT_EQ(d.down, 0.0);
    }
    DelayedDetector zero{0.0};
    zero.activation(kRef);
    EXPECT_EQ(zero.activation(kFb), 0.0);  // a zero delay is a valid date
}

TEST(Cpft, OtherJobsChangeNothingAndChannelsAreIndependent) {
    int n = 2, ev = kRef | kFb, flag = 1;
    double q[] = {0.1, 0.2}, sa[] = {0, 1}, sb[] = {0, 0}, sc[] = {0, 0};
    double evout[] = {kUntouched, kUntouched}, up[2], down[2];
    for (int other : {0, 2, 4, 5, 6}) {
        int f = other;
        KERNEL(cpft_c)(&n, &ev, &f, q, sa, sb, evout, up, down, sc);
    }
    EXPECT_EQ(sa[0], 0.0);
    EXPECT_EQ(sa[1], 1.0);
    ev = kFb;
    KERNEL(cpft_c)(&n, &ev, &flag, q, sa, sb, evout, up, down, sc);
    flag = 3;
    KERNEL(cpft_c)(&n, &ev, &flag, q, sa, sb, evout, up, down, sc);
    EXPECT_EQ(evout[0], kUntouched);  // channel 0 has only its feedback flip-flop high
    EXPECT_EQ(evout[1], 0.2);
    EXPECT_EQ(down[0], 1.0);
    EXPECT_EQ(up[1], 1.0);
}

TEST(ChargePump, SourceSinkAndLeakage) {
    int n = 3;
    double up[] = {1, 0, 0.7}, down[] = {0, 1, 0.2};
    double c1[] = {2, 2, 2}, c2[] = {3, 3, 3}, c3[] = {0.5, -0.5, 0}, y[3];
    int analog = 0, logic = 1;
    KERNEL(chargepump_c)(&n, up, down, c1, &analog, c2, c3, y);
    EXPECT_EQ(std::vector<double>(y, y + 3), (std::vector<double>{2.5, -3.5, 2 * 0.7 - 3 * 0.2}));
    KERNEL(chargepump_c)(&n, up, down, c1, &logic, c2, c3, y);
    // Logic levels: 0.7 is high, 0.2 low.
    EXPECT_EQ(std::vector<double>(y, y + 3), (std::vector<double>{2.5, -3.5, 2.0}));
}

}  // namespace
}  // namespace vexil::test
