// The module libvexil_expressions: muparser behind the one entry that
// loaded_parser.cpp looks up.
#include "expression_parser.h"

extern "C" __attribute__((visibility("default"))) vexil::catalogue::ExpressionParser *
vexil_make_expression_parser() {
    return vexil::catalogue::make_muparser_parser().release();
}
