// The ODE solver on its own: states and a derivatives callback, against
// exact solutions, for every method it names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "continuous.h"

namespace vexil::sim::test {
namespace {

class SolverMethods : public ::testing::TestWithParam<std::string> {};

// y0' = y1, y1' = -y0 from (1, 0): the states are (cos t, -sin t).
TEST_P(SolverMethods, FollowTheHarmonicOscillator) {
    SolverSettings s;
    s.method = GetParam();
    s.rtol = 1e-9;
    s.atol = 1e-12;
    s.max_step = GetParam() == "rk4" || GetParam() == "rk2" ? 1e-3 : 0.0;
    ContinuousSolver solver(
        2,
        [](double, const double *y, double *dydt) {
            dydt[0] = y[1];
            dydt[1] = -y[0];
            return true;
        },
        s, 10.0);
    double y[2] = {1.0, 0.0};
    for (double t = 0.0; t < 10.0; t += 1.0) {
        std::string why;
        ASSERT_EQ(solver.integrate(t, t + 1.0, y, &why), ContinuousSolver::Outcome::reached) << why;
    }
    const double tolerance = GetParam() == "rk2" || GetParam() == "rk1imp" ? 2e-3 : 1e-5;
    EXPECT_NEAR(y[0], std::cos(10.0), tolerance);
    EXPECT_NEAR(y[1], -std::sin(10.0), tolerance);
}

INSTANTIATE_TEST_SUITE_P(Every, SolverMethods,
                         ::testing::Values("msbdf", "bsimp", "rk4imp", "rk2imp", "rk8pd", "rkf45",
                                           "rkck", "rk4", "msadams"));

TEST(Solver, StopsWhenTheDerivativesCannotBeHad) {
    int calls = 0;
    ContinuousSolver solver(
        1,
        [&](double t, const double *, double *dydt) {
            ++calls;
            dydt[0] = 1.0;
            return t < 0.5;  // a block reports an error past t = 0.5
        },
        SolverSettings{}, 1.0);
    double y[1] = {0.0};
    std::string why;
    EXPECT_EQ(solver.integrate(0.0, 1.0, y, &why), ContinuousSolver::Outcome::derivatives_failed);
    EXPECT_TRUE(why.empty());
    EXPECT_GT(calls, 0);
}

TEST(Solver, KnowsItsMethodsByName) {
    EXPECT_TRUE(solver_method_known("msbdf"));
    EXPECT_FALSE(solver_method_known("euler"));
    EXPECT_NE(solver_method_names().find("rk8pd"), std::string::npos);
}

}  // namespace
}  // namespace vexil::sim::test
