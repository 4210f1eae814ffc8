// What a run tells its user: the summary as text or JSON, and a sweep's
// table on the terminal and as CSV.
#ifndef VEXIL_SIM_REPORT_H
#define VEXIL_SIM_REPORT_H

#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine.h"
#include "sweep.h"

namespace vexil::sim {

void print_summary(std::ostream &out, const Diagram &diagram, const RunSummary &summary);
nlohmann::ordered_json summary_json(const Diagram &diagram, const RunSummary &summary);

// A table that is not whole says so first, in `partial` ("partial: 2 of 6
// points ..."): a line of its own on the terminal, a first line "# ..." in
// the CSV, so that no reader takes it for the whole sweep.
void print_sweep_table(std::ostream &out, const std::string &variable,
                       const std::vector<SweepRow> &rows, const std::string &partial = "");
// Writes the table whole or not at all (the earlier file kept); throws
// std::runtime_error with the system's reason when it cannot.
void write_sweep_csv(const std::string &path, const std::string &variable,
                     const std::vector<SweepRow> &rows, const std::string &partial = "");

}  // namespace vexil::sim

#endif
