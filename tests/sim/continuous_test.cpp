// Continuous states: integrated between events by the chosen method, with
// the blocks' outputs at the event dates taken from the states there.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "sim_support.h"

namespace vexil::sim::test {
namespace {

TEST(Continuous, OscillatorMatchesCosineWithEveryKindOfMethod) {
    // x0' = x1, x1' = -x0 from (1, 0): x0 = cos t, sampled every 0.5 by a probe.
    for (const char *method : {"msbdf", "bsimp", "rk4imp", "rk8pd", "rkf45", "msadams"}) {
        SCOPED_TRACE(method);
        const RunSummary s = run_json(std::string(R"({
          "simulation": {"final_time": 10, "solver": {"method": ")") + method + R"(",
                         "rtol": 1e-10, "atol": 1e-12}},
          "blocks": [
            {"name": "osc", "function": "fake_oscillator", "form": "arglist", "x": [1, 0],
             "out": [1], "feedthrough": false},
            {"name": "clk", "host": "clock", "period": 0.5},
            {"name": "p", "host": "probe", "file": "osc.csv", "event_inputs": 1}
          ],
          "links": [{"from": "osc:1", "to": "p:1"}],
          "event_links": [{"from": "clk:1", "to": "p:1"}],
          "report": ["osc"]
        })");
        ASSERT_TRUE(s.ok) << s.error;
        ASSERT_EQ(s.reported.size(), 1u);
        EXPECT_NEAR(s.reported[0].x[0], std::cos(10.0), 1e-6);
        EXPECT_NEAR(s.reported[0].x[1], -std::sin(10.0), 1e-6);
        const auto rows = read_csv(s.probe_files.at(0));
        ASSERT_EQ(rows.size(), 20u);  // the tick at the final time is not run
        for (const auto &r : rows) EXPECT_NEAR(r[1], std::cos(r[0]), 1e-6) << "t = " << r[0];
    }
}

TEST(Continuous, FeedbackThroughHostGainGivesExponentialDecay) {
    // x' = -x through a gain block, which is called while integrating.
    const RunSummary s = run_json(R"({
      "simulation": {"final_time": 2, "solver": {"rtol": 1e-10, "atol": 1e-12}},
      "blocks": [
        {"name": "i", "function": "fake_integrator", "form": "arglist", "x": [1], "in": [1],
         "out": [1], "feedthrough": false},
        {"name": "k", "host": "gain", "gain": -1}
      ],
      "links": [{"from": "i:1", "to": "k:1"}, {"from": "k:1", "to": "i:1"}],
      "report": ["i"]
    })");
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_NEAR(s.reported[0].x[0], std::exp(-2.0), 1e-8);
    EXPECT_EQ(s.final_time, 2.0);
}

TEST(Continuous, StepFromAnEventRestartsTheSolver) {
    // The delay shows 1 from t = 2 on, so x = max(0, t - 2): 1 at t = 3.
    const RunSummary s = run_json(R"({
      "simulation": {"final_time": 3, "solver": {"rtol": 1e-10, "atol": 1e-12}},
      "blocks": [
        {"name": "clk", "host": "clock", "period": 1, "start": 1},
        {"name": "one", "host": "constant", "value": 1},
        {"name": "step", "host": "delay", "initial": 0, "event_inputs": 1},
        {"name": "i", "function": "fake_integrator", "form": "arglist", "x": [0], "in": [1],
         "out": [1], "feedthrough": false}
      ],
      "links": [{"from": "one:1", "to": "step:1"}, {"from": "step:1", "to": "i:1"}],
      "event_links": [{"from": "clk:1", "to": "step:1"}],
      "report": ["i"]
    })");
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_NEAR(s.reported[0].x[0], 1.0, 1e-8);
}

}  // namespace
}  // namespace vexil::sim::test
