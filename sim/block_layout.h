// A library block's record as its catalogue entry lays it out: named
// parameters become rpar, ipar, z, x, port sizes and event ports; raw arrays
// (a model pasted as is) are read back through the same layout.  Either way
// every parameter is checked for its entries, its type and its domain, and
// the ports and event ports against what the parameters imply, before
// anything runs.
#ifndef VEXIL_SIM_BLOCK_LAYOUT_H
#define VEXIL_SIM_BLOCK_LAYOUT_H

#include <string>
#include <vector>

#include "catalogue.h"
#include "diagram.h"
#include "diagram_values.h"

namespace vexil::sim {

// Fills a block written as {"block": NAME, "params": {...}} from its entry:
// parameters left out take their defaults.
void build_from_parameters(const BlockEntry &entry, const Json *params, BlockDefinition &b,
                           Evaluator &ev, const Where &w);

// Checks a block's arrays against its entry and completes what the diagram
// left out (port sizes, event outputs, first event dates, feedthrough).
void apply_layout(const BlockEntry &entry, BlockDefinition &b, const std::string &file);

// A text parameter's characters as host character codes; throws
// DiagramError through w for a character the host cannot show.
std::vector<double> text_codes(const std::string &text, const ParameterWhere &w);

// A parameter's value as a diagram writes it (for documentation and the
// default instance of a block): a number, a list, or a text.
Json parameter_json(const ParameterSpec &p, const std::vector<double> &value);

}  // namespace vexil::sim

#endif
