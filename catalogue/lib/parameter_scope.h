// The values of a block's parameters while its layout is worked out, and
// the evaluation of the catalogue's expressions over them: scalars by
// value, and for a parameter p the functions len(p), sum(p), max(p) and
// min(p) (docs/catalogue.md, "Expressions").
#ifndef VEXIL_CATALOGUE_PARAMETER_SCOPE_H
#define VEXIL_CATALOGUE_PARAMETER_SCOPE_H

#include <map>
#include <string>
#include <vector>

#include "catalogue.h"
#include "expressions.h"

namespace vexil::catalogue {

class ParameterScope {
public:
    // Gives p the value v (a scalar: one entry).
    void set(const ParameterSpec &p, const std::vector<double> &v);
    // Starts over for another block, keeping the parser: building one is
    // most of what a small block's layout costs.
    void clear();
    // The parameter's own name stands for one entry while its domain is checked.
    void set_entry(const std::string &name, double v) { expr_.set(name, v); }

    // Throws std::runtime_error naming the expression.
    double evaluate(const std::string &text);

private:
    struct Stats {
        double len = 0, sum = 0, max = 0, min = 0;
        bool used = false;  // some expression reads a function of it
        double of(const std::string &fn) const;
    };

    static std::string stat_name(const std::string &fn, const std::string &name);
    // len(p) and the like become variables, defined when first used.
    std::string substitute(const std::string &text);

    Expressions expr_;
    std::map<std::string, Stats> stats_;
    // The last text evaluated and what substitute() made of it: a domain
    // checked entry by entry over a long vector is replaced once.
    std::string substituted_from_, substituted_;
    bool substitution_known_ = false;
};

}  // namespace vexil::catalogue

#endif
