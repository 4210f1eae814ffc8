// The chaotic elements, the integrators and the continuous systems: worked
// values, job handling, and the Chua loop against its dimensionless
// equations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "block_harness.h"

namespace vexil::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Port 0 scales port 1: each output is in0 * 4 * in1 * (1 - in1), so 1.0 and 0.5 give 1.0, while
// 0.0 and 1.0 give 0. The outputs are marked afresh for each job, so a job that wrote nothing
// would fail here.
TEST(Logistic, WorkedValuesOnEveryJob) {
    auto logistique = arglist_block("logistique");
    BlockData b;
    b.in = {{1.0, 1.0, 1.0, 0.9}, {0.5, 0.0, 1.0, 0.3}};
    for (int job : {1, 6, 2, 0}) {
        b.outputs({4});
        call(logistique, b, job);
        // The comparison is exact, so the product order matters: 0.9 * 4.0 = 3.6, times 0.3 =
        // 1.08, times 0.7 = 0.756. Multiplying in another order may change the last bit.
        EXPECT_EQ(b.out[0], (std::vector<double>{1.0, 0.0, 0.0, ((0.9 * 4.0) * 0.3) * 0.7}));
    }
    EXPECT_NEAR(b.out[0][3], 0.756, 1e-15);
}

// Only port 0 is empty; the second input and the output each hold one element. A loop driven by
// either of those sizes would overwrite the marker.
TEST(Logistic, EmptyInputWritesNothing) {
    BlockData b;
    b.in = {{}, {0.5}};
    b.outputs({1});
    call(arglist_block("logistique"), b, 1);
    EXPECT_EQ(b.out[0][0], kUntouched);
}

// Within -1..1 the result is a * x; outside, it is b_slope * x plus or minus (a - b_slope). For
// 2.0 that is -10/7 - 3/7 = -13/7. The inputs 1.0 and -1.0 sit on the breakpoints, where both
// pieces must agree.
TEST(ChuaCharacteristic, ClassicSlopesAndBreakpoints) {
    auto chuafonc = arglist_block("chuafonc");
    const double a = -8.0 / 7.0, b_slope = -5.0 / 7.0;
    BlockData b;
    b.in = {{0.5, 2.0, -2.0, 1.0, -1.0}};
    // Parameters are grouped by kind, not by element: five inner slopes, then five outer slopes,
    // one of each per input value.
    b.rpar = std::vector<double>(5, a);
    b.rpar.insert(b.rpar.end(), 5, b_slope);
    for (int job : {1, 6, 3}) {
        b.outputs({5});
        call(chuafonc, b, job);
        EXPECT_NEAR(b.out[0][0], -4.0 / 7.0, 1e-15);
        EXPECT_NEAR(b.out[0][1], -13.0 / 7.0, 1e-15);
        EXPECT_NEAR(b.out[0][2], 13.0 / 7.0, 1e-15);
        EXPECT_NEAR(b.out[0][3], a, 1e-15);
        EXPECT_NEAR(b.out[0][4], -a, 1e-15);
    }
}

// Argument-list integrators: input, step, states.
BlockData integrator(std::vector<double> u, double h, std::vector<double> z) {
    BlockData b;
    b.in = {u};
    b.rpar = {h};
    // The caller chooses the length of z: int_euler needs one state per element, int_trap two.
    b.z = z;
    b.outputs({static_cast<int>(u.size())});
    return b;
}

// Plays one block through successive activations, with b.z carrying the state from one to the
// next. Only element 0 is fed and read. The output is taken before the state update, so it must
// already include the current input.
std::vector<double> run_activations(const char *name, BlockData &b,
                                    const std::vector<double> &inputs) {
    std::vector<double> outputs;
    for (double u : inputs) {
        b.in[0][0] = u;
        call(arglist_block(name), b, VEXIL_JOB_OUTPUTS);
        outputs.push_back(b.out[0][0]);
        call(arglist_block(name), b, VEXIL_JOB_STATE_UPDATE);
    }
    return outputs;
}

TEST(DiscreteIntegrators, RectangleAndTrapezoidSequences) {
    struct Case { const char *name; double h; std::vector<double> z, inputs, expected; };
    // With h = 0.1 and input 1, int_euler shows 0.1 at once. int_trap averages the current and
    // previous inputs, the latter starting at 0: 0.1 * (1 + 0) / 2 = 0.05, then 0.05 + 0.1 = 0.15.
    // In the last case, 2 and 4 give 1.0, then 1.0 + (4 + 2) / 2 = 4.0.
    const Case cases[] = {
        {"int_euler", 0.1, {0.0}, {1, 1, 1}, {0.1, 0.2, 0.30000000000000004}},
        {"int_trap", 0.1, {0.0, 0.0}, {1, 1, 1}, {0.05, 0.15000000000000002, 0.25}},
        {"int_trap", 1.0, {0.0, 0.0}, {2, 4}, {1.0, 4.0}},
    };
    for (const Case &c : cases) {
        BlockData b = integrator({0.0}, c.h, c.z);
        const auto got = run_activations(c.name, b, c.inputs);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-15) << c.name;
    }
}

TEST(DiscreteIntegrators, StateMovesOnlyAtStateUpdate) {
    for (const char *name : {"int_euler", "int_trap"}) {
        BlockData b = integrator({2.0, -1.0}, 0.5, {1.0, 2.0, 0.0, 0.0});
        call(arglist_block(name), b, VEXIL_JOB_OUTPUTS);
        const auto first = b.out[0];
        // A host may ask for outputs repeatedly within one activation, so a second request must
        // give the same values and not integrate twice.
        call(arglist_block(name), b, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(b.out[0], first) << name;
        for (int job : {0, 3, 4, 5, 6}) call(arglist_block(name), b, job);
        EXPECT_EQ(b.z, (std::vector<double>{1.0, 2.0, 0.0, 0.0})) << name;
        call(arglist_block(name), b, VEXIL_JOB_STATE_UPDATE);
        // The update commits exactly the value last shown. The step of 0.5 keeps these sums exact
        // in binary, which allows equality instead of a tolerance.
        EXPECT_EQ(b.z[0], first[0]) << name;
        EXPECT_EQ(b.z[1], first[1]) << name;
    }
    // The trapezoid remembers the input in the second half of z.
    BlockData t = integrator({2.0, -1.0}, 0.5, {1.0, 2.0, 0.0, 0.0});
    call(arglist_block("int_trap"), t, VEXIL_JOB_OUTPUTS);
    call(arglist_block("int_trap"), t, VEXIL_JOB_STATE_UPDATE);
    // 1.0 + 0.5 * (2.0 + 0.0) / 2 = 1.5 and 2.0 + 0.5 * (-1.0 + 0.0) / 2 = 1.75, followed by the
    // two inputs kept for the next step.
    EXPECT_EQ(t.z, (std::vector<double>{1.5, 1.75, 2.0, -1.0}));
}

TEST(DiscreteIntegrators, EmptyInputReadsAndWritesNothing) {
    // No parameters and no states at all: the host hands null arrays.
    for (const char *name : {"int_euler", "int_trap", "nintegr"}) {
        BlockData b;
        b.in = {{}};
        b.outputs({0});
        // There is nothing to assert: the test passes when no call crashes. A block that loaded
        // its step or first state before looking at the input size would dereference null.
        for (int job : {0, 1, 2}) call(arglist_block(name), b, job);
    }
}

// Input and state hold different values, so copying from the wrong array shows up. The derivative
// job must leave the output alone, and jobs 2 to 6 must write neither array, hence the fresh
// markers before the last loop.
TEST(ContinuousIntegrator, DerivativeIsTheInputAndOutputTheState) {
    auto nintegr = arglist_block("nintegr");
    BlockData b;
    b.in = {{3.0, -1.0}};
    b.x = {0.7, 0.2};
    b.xd = {kUntouched, kUntouched};
    b.outputs({2});
    call(nintegr, b, VEXIL_JOB_DERIVATIVES);
    EXPECT_EQ(b.xd, (std::vector<double>{3.0, -1.0}));
    EXPECT_EQ(b.out[0][0], kUntouched);
    call(nintegr, b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.out[0], b.x);
    b.xd = {kUntouched, kUntouched};
    b.outputs({2});
    for (int job : {2, 3, 4, 5, 6}) call(nintegr, b, job);
    EXPECT_EQ(b.xd[0], kUntouched);
    EXPECT_EQ(b.out[0][0], kUntouched);
}

// Builds a one-element systemg whose rate is k * (u - x - g(x)), where g has inner slope a and
// outer slope b_slope.
BlockData first_order(double u, double x, double k, double a, double b_slope) {
    BlockData b;
    b.in = {{u}};
    b.x = {x};
    b.xd = {kUntouched};
    b.rpar = {k, a, b_slope};
    b.outputs({1});
    return b;
}

TEST(ChuaSystems, FirstOrderDerivativeAndOutputs) {
    auto systemg = arglist_block("systemg");
    // Zero slopes remove g and leave the plain lag: 1.0 * (0.75 - 0.25) = 0.5.
    BlockData plain = first_order(0.75, 0.25, 1.0, 0.0, 0.0);
    call(systemg, plain, VEXIL_JOB_DERIVATIVES);
    EXPECT_EQ(plain.xd[0], 0.5);

    // The state 2.0 lies on the outer piece, where g is -13/7, so the rate is 3 * (0 - 2 + 13/7) =
    // -3/7.
    BlockData chua = first_order(0.0, 2.0, 3.0, -8.0 / 7.0, -5.0 / 7.0);
    call(systemg, chua, VEXIL_JOB_DERIVATIVES);
    EXPECT_NEAR(chua.xd[0], (-2.0 + 13.0 / 7.0) * 3.0, 1e-14);
    EXPECT_EQ(chua.out[0][0], kUntouched);
    for (int job : {1, 6}) {
        chua.outputs({1});
        call(systemg, chua, job);
        EXPECT_EQ(chua.out[0][0], 2.0);
    }
    chua.outputs({1});
    chua.xd = {kUntouched};
    for (int job : {2, 3, 4, 5}) call(systemg, chua, job);
    EXPECT_EQ(chua.out[0][0], kUntouched);
    EXPECT_EQ(chua.xd[0], kUntouched);
}

// With u = 1.0, the first rate is 2.0 * (1.0 - 0.5 + 0.25) = 1.5 and the second is -3.0 * 0.5 =
// -1.5. The gain scales only the first rate, and the output is the first state.
TEST(ChuaSystems, SecondOrderDerivativesAndOutputs) {
    auto systemh = arglist_block("systemh");
    BlockData b;
    b.in = {{1.0}};
    b.x = {0.5, 0.25};
    b.xd = {kUntouched, kUntouched};
    b.rpar = {2.0, -3.0};
    b.outputs({1});
    call(systemh, b, VEXIL_JOB_DERIVATIVES);
    EXPECT_EQ(b.xd, (std::vector<double>{1.5, -1.5}));
    for (int job : {1, 6}) {
        b.outputs({1});
        call(systemh, b, job);
        EXPECT_EQ(b.out[0][0], 0.5);
    }
}

// The dimensionless Chua equations with g of inner slope a, outer slope b.
struct ChuaRates { double x, y, z; };
// The absolute values select the piece without a branch. At x = 2 they give 3 - 1 = 2, so g = 2b +
// (a - b); for x within -1..1 they give 2x, so g = a * x.
ChuaRates chua_equations(double x, double y, double z, double alpha, double beta,
                         double a, double b) {
    const double g = b * x + 0.5 * (a - b) * (std::fabs(x + 1.0) - std::fabs(x - 1.0));
    return {alpha * (y - x - g), x - y + z, -beta * y};
}

TEST(ChuaSystems, LoopReproducesTheDimensionlessEquations) {
    // Two elements per block, so the per-element layout of rpar and x is
    // exercised too.  systemg: gains alpha, slopes a, b.  systemh: gain 1,
    // coupling -beta; its states are (y, z) per element.
    const double alpha[] = {15.6, 9.0}, beta[] = {28.0, 14.3};
    const double a = -8.0 / 7.0, b_slope = -5.0 / 7.0;
    // The x values cover the inner piece, both outer pieces and zero. Pairing every state with
    // every other puts the two elements on different pieces in some runs, which exposes mixed-up
    // indices.
    const double states[][3] = {{0.7, 0.0, 0.0}, {-1.8, 0.3, -0.4}, {2.5, -0.2, 1.1},
                                {0.0, 0.1, -0.1}};
    auto systemg = arglist_block("systemg");
    auto systemh = arglist_block("systemh");
    for (const auto &s0 : states) {
        for (const auto &s1 : states) {
            BlockData g, h;
            g.x = {s0[0], s1[0]};
            g.xd = {0.0, 0.0};
            g.rpar = {alpha[0], alpha[1], a, a, b_slope, b_slope};
            h.x = {s0[1], s1[1], s0[2], s1[2]};
            h.xd = {0.0, 0.0, 0.0, 0.0};
            h.rpar = {1.0, 1.0, -beta[0], -beta[1]};
            // Both take their element count from the input size.
            g.in = {{0.0, 0.0}};
            h.in = {{0.0, 0.0}};
            g.outputs({2});
            h.outputs({2});
            // Outputs depend on the states alone, so both are computed first and then crossed over
            // as inputs: systemg receives y and systemh receives x. Asking for derivatives earlier
            // would use the zero placeholder inputs.
            call(systemg, g, VEXIL_JOB_OUTPUTS);
            call(systemh, h, VEXIL_JOB_OUTPUTS);
            g.in = {h.out[0]};
            h.in = {g.out[0]};
            call(systemg, g, VEXIL_JOB_DERIVATIVES);
            call(systemh, h, VEXIL_JOB_DERIVATIVES);
            for (int e = 0; e < 2; ++e) {
                const auto &s = e == 0 ? s0 : s1;
                const ChuaRates r = chua_equations(s[0], s[1], s[2], alpha[e], beta[e], a, b_slope);
                EXPECT_NEAR(g.xd[e], r.x, 1e-12);
                EXPECT_NEAR(h.xd[e], r.y, 1e-12);
                // systemh keeps both y rates before both z rates, so element e has its z rate at 2
                // + e.
                EXPECT_NEAR(h.xd[2 + e], r.z, 1e-12);
            }
        }
    }
}

TEST(Tanh, ScaledValuesAndOverflowLimits) {
    auto tanhblk = arglist_block("tanhblk");
    // (u, G, s, expected)
    struct Case { double u, gain_out, gain_in, expected; };
    // exp(x) overflows a double just above 709, so 709 and 800 lie on either side of that limit.
    // Large and infinite products must settle at plus or minus gain_out instead of turning into
    // NaN, and a zero gain_in must give 0 even for 1e6.
    const Case cases[] = {
        {2.0, 2.0, 0.5, 2.0 * std::tanh(1.0)},
        {-7.0, 3.0, 0.0, 0.0},
        {1e6, 2.0, 0.0, 0.0},
        {800.0, 2.0, 1.0, 2.0},
        {-800.0, 2.0, 1.0, -2.0},
        {1.0, -1.5, 1e300, -1.5},
        {kInf, 4.0, 1.0, 4.0},
        {-kInf, 4.0, 1.0, -4.0},
        {709.0, 1.0, 1.0, 1.0},
        {30.0, 1.0, 1.0, 1.0},
    };
    const int n = sizeof cases / sizeof cases[0];
    BlockData b;
    b.in = {{}};
    for (const Case &c : cases) b.in[0].push_back(c.u);
    for (const Case &c : cases) b.rpar.push_back(c.gain_out);
    for (const Case &c : cases) b.rpar.push_back(c.gain_in);
    for (int job : {1, 2, 6}) {
        b.outputs({n});
        call(tanhblk, b, job);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(b.out[0][i], cases[i].expected, 1e-15) << "u " << cases[i].u;
    }
    // A literal value for 2 * tanh(1) checks the first case without relying on std::tanh.
    EXPECT_NEAR(b.out[0][0], 1.5231883, 1e-7);
}

TEST(IntegerPart, TruncatesAndSaturates) {
    // Fractions are dropped toward zero, so -2.7 gives -2. Values beyond the int range stop at its
    // ends and NaN gives 0; in C++ a bare cast to int would be undefined for these.
    const std::vector<double> u = {2.7, -2.7, 0.999, -0.5, 3e9, -3e9, kInf, std::nan("")};
    const std::vector<double> expected = {2, -2, 0, 0, 2147483647.0, -2147483648.0, 2147483647.0, 0};
    BlockData b;
    b.in = {u};
    for (int job : {1, 4, 9}) {
        b.outputs({static_cast<int>(u.size())});
        call(arglist_block("intblk"), b, job);
        EXPECT_EQ(b.out[0], expected);
    }
}

// Each update adds 1 / rpar[i] to z[i]: three updates take 0.0 to 3/1000 = 0.003 and 1.0 to 1 +
// 3/4 = 1.75. Only the second sum is exact in binary, so the first needs a tolerance.
TEST(ElapsedTime, AccumulatesAtStateUpdateAndShowsAtOutputs) {
    auto time_block = record_block("time");
    BlockData b;
    b.rpar = {1000.0, 4.0};
    b.z = {0.0, 1.0};
    b.outputs({2});
    for (int i = 0; i < 3; ++i) call(time_block, b, VEXIL_JOB_STATE_UPDATE);
    EXPECT_NEAR(b.z[0], 0.003, 1e-15);
    EXPECT_EQ(b.z[1], 1.75);
    EXPECT_EQ(b.out[0][0], kUntouched);
    for (int job : {0, 3, 4, 5}) call(time_block, b, job);
    EXPECT_EQ(b.out[0][0], kUntouched);
    EXPECT_EQ(b.z[1], 1.75);
    for (int job : {1, 6}) {
        b.outputs({2});
        call(time_block, b, job);
        EXPECT_EQ(b.out[0], b.z);
    }
}

}  // namespace
}  // namespace vexil::test
