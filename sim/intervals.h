// Confidence intervals of the rates a diagram declares as errors over
// trials, in its "rates" object:
//   "rates": { "ber": { "errors": "errors", "trials": "bits" } }
// (each name a result of the diagram).  The interval is Clopper and
// Pearson's exact one: the rates p at which seeing as many errors, or as
// few, still has a chance of at least (1 - level)/2.  It is written beside
// its rate as the results NAME_low and NAME_high, so that the table, the
// CSV, the JSON and the plot's bars all carry it.
#ifndef VEXIL_SIM_INTERVALS_H
#define VEXIL_SIM_INTERVALS_H

#include <string>
#include <utility>
#include <vector>

#include "diagram.h"
#include "diagram_reader.h"

namespace vexil::sim {

struct RateSpec {
    std::string name;    // the rate's result (for the columns' names)
    std::string errors;  // results counting the errors and the trials
    std::string trials;
};

// The diagram's "rates" object, checked against its results; throws
// DiagramError naming the field.
std::vector<RateSpec> rate_specs(const DiagramSource &source, const Diagram &diagram);

struct Interval {
    double low, high;
};

// The exact interval at `level` (0 < level < 1) for `errors` of `trials`;
// NaN at both ends unless 0 <= errors <= trials, trials > 0, both whole.
Interval clopper_pearson(double errors, double trials, double level);

// The results with NAME_low and NAME_high inserted after each rate NAME.
void add_intervals(std::vector<std::pair<std::string, double>> &results,
                   const std::vector<RateSpec> &rates, double level);

}  // namespace vexil::sim

#endif
