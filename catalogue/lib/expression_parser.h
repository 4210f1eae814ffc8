// The parser behind Expressions (expressions.h): muparser, which brings
// the OpenMP runtime with it.  Most diagrams only ever evaluate plain
// numbers and names, which Expressions answers itself, so the parser is
// made on the first expression that needs it.  make_expression_parser()
// comes from one of two libraries, picked by the program that links the
// catalogue: one with muparser linked in, or one that loads the module
// libvexil_expressions (muparser_parser.cpp behind parser_module.cpp) on
// the first call, so that a program that never parses never maps muparser.
// Internal to the catalogue's reader.
#ifndef VEXIL_CATALOGUE_EXPRESSION_PARSER_H
#define VEXIL_CATALOGUE_EXPRESSION_PARSER_H

#include <cstddef>
#include <memory>
#include <string>

namespace vexil::catalogue {

// One parser with its variables and its compiled expression.  Failures
// come back as false with the parser's message: no exception crosses the
// module's boundary.
class ExpressionParser {
public:
    virtual ~ExpressionParser() = default;
    // The parser reads *value at each evaluation.
    virtual bool define_variable(const std::string &name, double *value, std::string &message) = 0;
    virtual void clear_variables() = 0;
    // Compiles text for the evaluations that follow (a syntax error may
    // only show at the first).
    virtual bool set_expression(const std::string &text, std::string &message) = 0;
    virtual bool evaluate(double &value, std::string &message) = 0;
};

// The longest name the parser takes (muparser's limit, checked where it is
// built).
inline constexpr std::size_t kLongestParserName = 100;

// A new parser knowing the catalogue's functions and constants; throws
// std::runtime_error when its module cannot be loaded.
std::unique_ptr<ExpressionParser> make_expression_parser();

// The muparser parser itself (muparser_parser.cpp).
std::unique_ptr<ExpressionParser> make_muparser_parser();

// The module's one entry: a parser the caller owns.
inline constexpr const char *kExpressionModule = "libvexil_expressions.so";
inline constexpr const char *kExpressionModuleEntry = "vexil_make_expression_parser";
using ExpressionModuleEntry = ExpressionParser *(*)();

}  // namespace vexil::catalogue

#endif
