#include "intervals.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_gamma.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>

#include "diagram_values.h"

namespace vexil::sim {
namespace {

using Json = nlohmann::ordered_json;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool has_result(const Diagram &d, const std::string &name) {
    return std::any_of(d.results.begin(), d.results.end(),
                       [&](const ResultDefinition &r) { return r.name == name; });
}

std::string result_name(const Json &rate, const char *key, const Diagram &d, const Where &where) {
    auto it = rate.find(key);
    if (it == rate.end() || !it->is_string()) where.sub(key).fail("expected the name of a result");
    const std::string name = it->get<std::string>();
    if (!has_result(d, name)) where.sub(key).fail("no result named '" + name + "'");
    return name;
}

// The continued fraction of the incomplete beta function (modified Lentz),
// which converges quickly below the distribution's mean.  Counts of 10^12
// trials take thousands of terms, not the few hundred of GSL's own.
double beta_fraction(double x, double a, double b) {
    constexpr double kTiny = 1e-300, kEpsilon = 3e-16;
    constexpr int kMostTerms = 10000000;
    double c = 1.0, d = 1.0 - (a + b) * x / (a + 1.0);
    if (std::fabs(d) < kTiny) d = kTiny;
    d = 1.0 / d;
    double h = d;
    // One step of the fraction: h gains the factor of the next term.
    auto step = [&](double term) {
        d = 1.0 + term * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1.0 + term / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1.0 / d;
        h *= d * c;
        return d * c;
    };
    for (int m = 1; m <= kMostTerms; ++m) {
        const double m2 = 2.0 * m;
        step(m * (b - m) * x / ((a - 1.0 + m2) * (a + m2)));
        const double last = step(-(a + m) * (a + b + m) * x / ((a + m2) * (a + 1.0 + m2)));
        if (std::fabs(last - 1.0) < kEpsilon) return h;
    }
    return kNaN;
}

// x^a (1 - x)^b / (a B(a, b)) times the fraction: I_x(a, b) below the
// mean.  The logarithms come from the caller, who has them exactly (1 - x
// would lose the digits of a small complement).
double beta_below_mean(double x, double log_x, double log_complement, double a, double b) {
    gsl_sf_result log_beta;
    if (gsl_sf_lnbeta_e(a, b, &log_beta) != GSL_SUCCESS) return kNaN;
    const double log_front = a * log_x + b * log_complement - log_beta.val - std::log(a);
    return std::exp(log_front) * beta_fraction(x, a, b);
}

// The regularized incomplete beta function I_p(a, b): the chance that a
// Beta(a, b) variable is at most p.
double beta_cdf(double p, double a, double b) {
    if (p <= 0.0) return 0.0;
    if (p >= 1.0) return 1.0;
    if (p > (a + 1.0) / (a + b + 2.0))
        return 1.0 - beta_below_mean(1.0 - p, std::log1p(-p), std::log(p), b, a);
    return beta_below_mean(p, std::log(p), std::log1p(-p), a, b);
}

std::uint64_t bits_of(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double double_of(std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// The least p in [0, 1] with I_p(a, b) >= target, to the last bit: the
// bisection runs over the doubles' bit patterns, which order the positive
// doubles.
double beta_quantile(double target, double a, double b) {
    std::uint64_t low = bits_of(0.0), high = bits_of(1.0);
    while (high - low > 1) {
        const std::uint64_t middle = low + (high - low) / 2;
        const double f = beta_cdf(double_of(middle), a, b);
        if (std::isnan(f)) return kNaN;
        if (f < target) low = middle;
        else high = middle;
    }
    return double_of(high);
}

}  // namespace

std::vector<RateSpec> rate_specs(const DiagramSource &source, const Diagram &diagram) {
    std::vector<RateSpec> rates;
    auto it = source.json.find("rates");
    if (it == source.json.end()) return rates;
    const Where where{source.file, "", "rates"};
    if (!it->is_object()) where.fail("expected { RATE: { \"errors\": NAME, \"trials\": NAME } }");
    for (auto r = it->begin(); r != it->end(); ++r) {
        if (r.key() == "comment") continue;
        const Where w = where.sub(r.key());
        if (!has_result(diagram, r.key())) w.fail("no result named '" + r.key() + "'");
        for (const char *end : {"_low", "_high"})
            if (has_result(diagram, r.key() + end))
                w.fail("the interval's column " + r.key() + end + " is already a result");
        if (!r->is_object()) w.fail("expected { \"errors\": NAME, \"trials\": NAME }");
        for (auto f = r->begin(); f != r->end(); ++f)
            if (f.key() != "errors" && f.key() != "trials" && f.key() != "comment")
                w.sub(f.key()).fail("unknown field (errors, trials)");
        rates.push_back(RateSpec{r.key(), result_name(*r, "errors", diagram, w),
                                 result_name(*r, "trials", diagram, w)});
    }
    return rates;
}

Interval clopper_pearson(double errors, double trials, double level) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { gsl_set_error_handler_off(); });
    const bool counts = errors >= 0.0 && trials > 0.0 && errors <= trials &&
                        errors == std::floor(errors) && trials == std::floor(trials) &&
                        std::isfinite(trials);
    if (!counts || !(level > 0.0 && level < 1.0)) return Interval{kNaN, kNaN};
    const double tail = (1.0 - level) / 2.0;
    // No errors, or nothing but errors: the tail is a power of p, and
    // (1 - p)^n = tail has its root in closed form.
    const double edge = -std::expm1(std::log(tail) / trials);
    const double low = errors == 0.0      ? 0.0
                       : errors == trials ? 1.0 - edge
                                          : beta_quantile(tail, errors, trials - errors + 1.0);
    const double high = errors == trials ? 1.0
                        : errors == 0.0  ? edge
                                         : beta_quantile(1.0 - tail, errors + 1.0, trials - errors);
    return Interval{low, high};
}

void add_intervals(std::vector<std::pair<std::string, double>> &results,
                   const std::vector<RateSpec> &rates, double level) {
    auto value = [&](const std::string &name) {
        for (const auto &[n, v] : results)
            if (n == name) return v;
        return kNaN;
    };
    for (const RateSpec &rate : rates) {
        const Interval interval = clopper_pearson(value(rate.errors), value(rate.trials), level);
        auto at = std::find_if(results.begin(), results.end(),
                               [&](const auto &r) { return r.first == rate.name; });
        if (at == results.end()) continue;  // a run that stopped before its results
        results.insert(at + 1, {{rate.name + "_low", interval.low}, {rate.name + "_high", interval.high}});
    }
}

}  // namespace vexil::sim
