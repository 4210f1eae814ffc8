// Reading a diagram: a file or a text parsed into a source, which a sweep
// can evaluate once per value of a context variable into the diagram the
// engine runs (diagram.h), with the settings of the command line applied.
// Internal to the simulator.
#ifndef VEXIL_SIM_DIAGRAM_READER_H
#define VEXIL_SIM_DIAGRAM_READER_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagram.h"

namespace vexil::sim {

// A parsed file, kept unevaluated so that a sweep can evaluate it once per
// value of a context variable.
struct DiagramSource {
    std::string file;
    nlohmann::ordered_json json;
};

DiagramSource read_diagram_file(const std::string &path);
DiagramSource diagram_from_text(const std::string &text, const std::string &name);

// "NAME=V" replaces a context variable; "BLOCK.FIELD[K]=V" (FIELD rpar, ipar,
// z or x) replaces one entry after evaluation.  V is an expression of the
// context.
struct Setting {
    std::string target;
    std::string value;
};
Setting parse_setting(const std::string &text);  // throws std::invalid_argument

// Evaluates the source with the given settings applied, checking each
// library block against its layout in the catalogue.
Diagram evaluate(const DiagramSource &source, const std::vector<Setting> &settings = {});
Diagram evaluate(const DiagramSource &source, const std::vector<Setting> &settings,
                 const Catalogue &catalogue);

}  // namespace vexil::sim

#endif
