// The parser linked into the program (expression_parser.h).
#include "expression_parser.h"

namespace vexil::catalogue {

std::unique_ptr<ExpressionParser> make_expression_parser() { return make_muparser_parser(); }

}  // namespace vexil::catalogue
