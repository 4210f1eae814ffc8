// Arithmetic expressions of the catalogue and of diagram files: numbers,
// named variables, the usual functions, plus erf, erfc, floor, ceil and pi,
// and the FFT routines' lengths: fft_work_length(n), the work array the
// mixed-radix routine needs for n values (-1: none will do), and
// radix842_length(n), 1 when the radix-8/4/2 routine takes n values.
#ifndef VEXIL_CATALOGUE_EXPRESSIONS_H
#define VEXIL_CATALOGUE_EXPRESSIONS_H

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexil::catalogue {

class ExpressionParser;

// The parser behind an evaluation is made on the first expression that is
// neither a plain number nor a variable (expression_parser.h): most
// evaluations never need it.
class Expressions {
public:
    Expressions();
    ~Expressions();
    Expressions(const Expressions &) = delete;
    Expressions &operator=(const Expressions &) = delete;

    // Forgets every variable.
    void clear();

    // Defines or redefines a variable visible to later evaluations.
    void set(const std::string &name, double value);
    bool has(const std::string &name) const;
    double get(const std::string &name) const;

    // Evaluates text; throws std::runtime_error with muparser's message
    // (or the loader's, when the parser's module cannot be loaded).
    double evaluate(const std::string &text);

    // The variables in order of first definition.
    const std::vector<std::string> &names() const { return order_; }

private:
    // The parser, made on first use with every variable defined so far.
    ExpressionParser &parser();
    void define(const std::string &name, double *value);

    std::unique_ptr<ExpressionParser> parser_;  // null until needed
    std::map<std::string, double> values_;  // node-based: stable addresses
    std::vector<std::string> order_;
    std::string expression_;  // the one the parser holds
};

bool is_identifier(const std::string &name);

// The first name in `text` that is neither a variable of `expr` nor a
// constant (a word followed by "(" is a function, which the parser checks);
// "" when every name is known.  One pass, no recursion: any length of text.
std::string unknown_name(const std::string &text, const Expressions &expr);

// Whether `text` holds the identifier `name` as a word of its own, not as
// part of a longer name ("bits" in "bits >= 1", not in "nbits").
bool mentions_name(const std::string &text, const std::string &name);

}  // namespace vexil::catalogue

#endif
