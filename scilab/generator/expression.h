// Expressions of the catalogue (muParser syntax over parameter names)
// rewritten as Scilab expressions: names become the interface function's
// variables, `len` becomes `size(..., "*")` (or `length` for text), the
// logical operators become Scilab's, and `c ? a : b` a call of vx_if.
#ifndef VEXIL_SCILAB_EXPRESSION_H
#define VEXIL_SCILAB_EXPRESSION_H

#include <functional>
#include <stdexcept>
#include <string>

namespace vexil::scilab {

struct ExpressionNames {
    // The Scilab variable that holds a parameter; throws for unknown names.
    std::function<std::string(const std::string &)> variable;
    // True for a text parameter (its length is its number of characters).
    std::function<bool(const std::string &)> is_text;
};

// Throws std::runtime_error naming the expression and what is wrong.
std::string to_scilab(const std::string &expression, const ExpressionNames &names);

}  // namespace vexil::scilab

#endif
