// The sampled clocks' common time base (sampled_clocks.h).
#include "sampled_clocks.h"

#include <cmath>
#include <numeric>

namespace vexil::sim {
namespace {

// Whole numbers a double holds exactly: past them the base is no base.
constexpr std::int64_t kExactWhole = std::int64_t{1} << 53;

using Wide = __int128;

bool fits(Wide v) { return v >= 0 && v <= kExactWhole; }

}  // namespace

bool exact_ratio(double x, Ratio &r) {
    if (!(x >= 0.0) || !std::isfinite(x)) return false;
    if (x == 0.0) {
        r = Ratio{0, 1};
        return true;
    }
    // Convergents h/k of x's continued fraction; the first one within the
    // tolerance is the one Scicos' compiler takes.
    Wide h0 = 0, h1 = 1, k0 = 1, k1 = 0;
    double y = x;
    for (int term = 0; term < 64; ++term) {
        const double a = std::floor(y);
        if (a > static_cast<double>(kExactWhole)) return false;
        const Wide h = static_cast<Wide>(a) * h1 + h0, k = static_cast<Wide>(a) * k1 + k0;
        if (!fits(h) || !fits(k)) return false;
        h0 = h1, h1 = h, k0 = k1, k1 = k;
        const double q = static_cast<double>(h) / static_cast<double>(k);
        if (std::fabs(x - q) <= 1e-9 * x) {
            if (q != x) return false;  // near a ratio, not one: x's own dates
            r = Ratio{static_cast<std::int64_t>(h), static_cast<std::int64_t>(k)};
            return true;
        }
        const double f = y - a;
        if (f == 0.0) return false;
        y = 1.0 / f;
    }
    return false;
}

void SampledClocks::add(int block, double period, double start) {
    clocks_.push_back(Clock{block, period, start, {}, {}, 0, 0, 0});
}

void SampledClocks::prepare() {
    one_kind_ = true;
    for (const Clock &c : clocks_)
        one_kind_ = one_kind_ && c.period == clocks_.front().period && c.start == clocks_.front().start;
    // L: the least common multiple of every denominator.
    common_base_ = !clocks_.empty();
    Wide base = 1;
    for (Clock &c : clocks_) {
        if (!exact_ratio(c.period, c.period_ratio) || !exact_ratio(c.start, c.start_ratio)) {
            common_base_ = false;
            break;
        }
        for (std::int64_t d : {c.period_ratio.d, c.start_ratio.d}) {
            base = base / std::gcd(static_cast<std::int64_t>(base), d) * d;
            if (!fits(base)) common_base_ = false;
        }
        if (!common_base_) break;
    }
    if (!common_base_) return;
    base_ = static_cast<std::int64_t>(base);
    for (Clock &c : clocks_) {
        const Wide step = static_cast<Wide>(c.period_ratio.n) * (base_ / c.period_ratio.d);
        const Wide first = static_cast<Wide>(c.start_ratio.n) * (base_ / c.start_ratio.d);
        if (!fits(step) || !fits(first)) {
            common_base_ = false;
            return;
        }
        c.step = static_cast<std::int64_t>(step);
        c.first = static_cast<std::int64_t>(first);
    }
}

namespace {

Wide whole_date(std::int64_t first, std::int64_t step, std::int64_t tick) {
    return static_cast<Wide>(first) + static_cast<Wide>(step) * tick;
}

}  // namespace

// One kind of clock: its first date plus k whole periods, each as a
// quotient of whole numbers; several kinds: the tick's place on the base,
// divided by L.
double SampledClocks::date_of(const Clock &c) const {
    if (!common_base_) return c.start + static_cast<double>(c.tick) * c.period;
    if (one_kind_)
        return c.start + static_cast<double>(static_cast<Wide>(c.tick) * c.period_ratio.n) /
                             static_cast<double>(c.period_ratio.d);
    return static_cast<double>(whole_date(c.first, c.step, c.tick)) / static_cast<double>(base_);
}

bool SampledClocks::before(const Clock &a, const Clock &b) const {
    if (common_base_) return whole_date(a.first, a.step, a.tick) < whole_date(b.first, b.step, b.tick);
    return date_of(a) < date_of(b);
}

bool SampledClocks::together(const Clock &a, const Clock &b) const {
    if (common_base_) return whole_date(a.first, a.step, a.tick) == whole_date(b.first, b.step, b.tick);
    return date_of(a) == date_of(b);
}

double SampledClocks::next_date() const {
    const Clock *next = &clocks_.front();
    for (const Clock &c : clocks_)
        if (before(c, *next)) next = &c;
    return date_of(*next);
}

const std::vector<int> &SampledClocks::take_ticks() {
    const Clock *next = &clocks_.front();
    for (const Clock &c : clocks_)
        if (before(c, *next)) next = &c;
    const Clock now = *next;
    ticking_.clear();
    for (Clock &c : clocks_)
        if (together(c, now)) {
            ticking_.push_back(c.block);
            ++c.tick;
        }
    return ticking_;
}

}  // namespace vexil::sim
