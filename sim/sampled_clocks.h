// The diagram's sampled clocks as one event source, as Scicos compiles its
// sampled clocks (SampleCLK): at a date where several of them tick, one
// event reaches the blocks of all of them, and the dates are those of
// Scicos' common time base.  Internal to the simulator.
#ifndef VEXIL_SIM_SAMPLED_CLOCKS_H
#define VEXIL_SIM_SAMPLED_CLOCKS_H

#include <cstdint>
#include <vector>

namespace vexil::sim {

// A fraction n/d, d > 0.
struct Ratio {
    std::int64_t n = 0, d = 1;
};

// The first convergent of x's continued fraction within a relative 1e-9
// of x, as Scicos' compiler reads a sampled clock's period and offset;
// none when x is not that ratio exactly (as a double) or its terms grow
// past what the time base can hold.
bool exact_ratio(double x, Ratio &r);

class SampledClocks {
public:
    // One clock: its block, its period (> 0) and first date (>= 0).  Its
    // ticks are at start + k·period.
    void add(int block, double period, double start);
    bool empty() const { return clocks_.empty(); }

    // Lays out the time base once every clock is added.  Periods and first
    // dates that are all ratios of whole numbers share a base of 1/L: a date
    // where two of them tick is one date, written as Scicos writes it (one
    // kind of clock: start + (k·a)/b; several: (whole number)/L).  Otherwise
    // each clock's dates are start + k·period, and clocks tick together where
    // those dates are equal.
    void prepare();

    // The next date at which any clock ticks.
    double next_date() const;
    // The blocks of the clocks ticking at next_date(), in the order added;
    // those clocks move on to their next tick.
    const std::vector<int> &take_ticks();

private:
    struct Clock {
        int block;
        double period, start;
        Ratio period_ratio, start_ratio;
        std::int64_t step = 0, first = 0;  // on the common base
        std::int64_t tick = 0;             // ticks taken
    };
    double date_of(const Clock &c) const;
    bool before(const Clock &a, const Clock &b) const;  // a ticks first
    bool together(const Clock &a, const Clock &b) const;

    std::vector<Clock> clocks_;
    bool common_base_ = false;
    bool one_kind_ = true;  // every clock of one period and first date
    std::int64_t base_ = 1;  // L: the common base is 1/L
    std::vector<int> ticking_;
};

}  // namespace vexil::sim

#endif
