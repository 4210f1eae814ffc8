// Exact confidence intervals of rates, against computations of their own:
// the binomial tails summed term by term and solved by bisection, and the
// Poisson limit of a rate out of 10^9 and more trials.
#include <gtest/gtest.h>

#include <gsl/gsl_cdf.h>

#include <cmath>
#include <limits>

#include "intervals.h"
#include "sim_support.h"

namespace vexil::sim::test {
namespace {

// P(X >= x) for X binomial(n, p), summed term by term.
double upper_tail(int x, int n, double p) {
    double sum = 0.0;
    for (int k = x; k <= n; ++k)
        sum += std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) +
                        k * std::log(p) + (n - k) * std::log1p(-p));
    return sum;
}

// The p at which a function of p, rising (or falling), crosses target.
template <class F>
double crossing(F f, double target, bool rising) {
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        ((f(mid) < target) == rising ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

TEST(ConfidenceIntervals, MatchTheBinomialTailsSolvedByBisection) {
    const struct {
        int errors, trials;
        double level;
    } cases[] = {{0, 10, 0.95},  {1, 10, 0.95},   {5, 10, 0.95},     {9, 10, 0.95},
                 {10, 10, 0.95}, {0, 1000, 0.95}, {3, 1000, 0.95},   {17, 200, 0.99},
                 {40, 60, 0.80}, {250, 500, 0.999}, {1, 1, 0.5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.errors) + " of " + std::to_string(c.trials));
        const double tail = (1.0 - c.level) / 2.0;
        // P(X >= 0) is 1 at every p: no errors put the lower end at 0.
        const double low = c.errors == 0 ? 0.0
                                         : crossing([&](double p) { return upper_tail(c.errors, c.trials, p); },
                                                    tail, true);
        const double high = crossing([&](double p) { return 1.0 - upper_tail(c.errors + 1, c.trials, p); },
                                     tail, false);
        const Interval i = clopper_pearson(c.errors, c.trials, c.level);
        EXPECT_NEAR(i.low, low, 1e-9 * low);
        EXPECT_NEAR(i.high, high, 1e-9 * high);
    }
}

TEST(ConfidenceIntervals, HugeCountsTendToThePoissonLimit) {
    // x errors of n >> x trials: n times the bounds tends to the Poisson
    // mean's exact bounds (gamma quantiles), within about x/n.
    for (const auto &[x, n] : {std::pair{0.0, 1e12}, {3.0, 1e9}, {500.0, 1e12}, {1e5, 1e13}}) {
        SCOPED_TRACE(std::to_string(x) + " of " + std::to_string(n));
        const Interval i = clopper_pearson(x, n, 0.95);
        const double low = x == 0.0 ? 0.0 : gsl_cdf_gamma_Pinv(0.025, x, 1.0) / n;
        const double high = gsl_cdf_gamma_Pinv(0.975, x + 1.0, 1.0) / n;
        EXPECT_NEAR(i.low, low, 1e-6 * low);
        EXPECT_NEAR(i.high, high, 1e-6 * high);
    }
}

TEST(ConfidenceIntervals, CountsThatAreNoCountsGiveNoInterval) {
    const struct {
        double errors, trials, level;
    } cases[] = {{-1, 10, 0.95}, {11, 10, 0.95}, {2.5, 10, 0.95}, {0, 0, 0.95},
                 {1, std::numeric_limits<double>::infinity(), 0.95}, {std::nan(""), 10, 0.95},
                 {1, 10, 1.0}, {1, 10, 0.0}};
    for (const auto &c : cases) {
        const Interval i = clopper_pearson(c.errors, c.trials, c.level);
        EXPECT_TRUE(std::isnan(i.low) && std::isnan(i.high)) << c.errors << " of " << c.trials;
    }
}

TEST(ConfidenceIntervals, RatesAreDeclaredByTheirResultsAndTheColumnsFollowTheRate) {
    const std::string base = R"({
      "simulation": { "final_time": 1 },
      "blocks": [ { "name": "one", "host": "constant", "value": 1 } ],
      "results": { "errors": "3", "bits": "1000", "ber": "errors/bits", "after": "1" }RATES
    })";
    auto with = [&](const std::string &rates) {
        std::string text = base;
        text.replace(text.find("RATES"), 5, rates);
        return diagram_from_text(text, "rates.json");
    };
    const DiagramSource good = with(R"(, "rates": { "ber": { "errors": "errors", "trials": "bits" } })");
    const std::vector<RateSpec> rates = rate_specs(good, evaluate(good));
    RunSummary s = run_on_fresh_thread(evaluate(good), RunOptions{});
    ASSERT_TRUE(s.ok) << s.error;
    add_intervals(s.results, rates, 0.9);
    ASSERT_EQ(s.results.size(), 6u);
    EXPECT_EQ(s.results[3].first, "ber_low");
    EXPECT_EQ(s.results[4].first, "ber_high");
    EXPECT_EQ(s.results[5].first, "after");
    EXPECT_EQ(s.results[3].second, clopper_pearson(3, 1000, 0.9).low);

    const struct {
        const char *rates, *message;
    } refused[] = {
        {R"(, "rates": { "bre": { "errors": "errors", "trials": "bits" } })", "field 'rates.bre': no result named 'bre'"},
        {R"(, "rates": { "ber": { "errors": "erors", "trials": "bits" } })", "rates.ber.errors': no result named 'erors'"},
        {R"(, "rates": { "ber": { "errors": "errors" } })", "rates.ber.trials': expected the name of a result"},
        {R"(, "rates": { "ber": { "errors": "errors", "trials": "bits", "level": 1 } })", "unknown field (errors, trials)"},
    };
    for (const auto &c : refused) {
        const DiagramSource bad = with(c.rates);
        try {
            rate_specs(bad, evaluate(bad));
            ADD_FAILURE() << "accepted " << c.rates;
        } catch (const DiagramError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace vexil::sim::test
