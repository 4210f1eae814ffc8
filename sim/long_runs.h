// A sweep and its journal: what the sweep's items depend on (its identity),
// what it asked for (its plan), and how a run starts from a journal left
// before: resumed as it was, extended with more replicas or points, or
// merged from the journals of its shards.
#ifndef VEXIL_SIM_LONG_RUNS_H
#define VEXIL_SIM_LONG_RUNS_H

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagram_reader.h"
#include "journal.h"
#include "sweep.h"

namespace vexil::sim {

// A hash of the diagram's text, the settings, the swept variable, the
// libraries and the layout of the noise streams: everything an item's
// outcome depends on besides its point's value and its replica.
std::string sweep_identity(const DiagramSource &source, const SweepOptions &options);

// The values (exactly), the replicas and the rules, the shard, and the
// command line that made them (for a merge).
nlohmann::json sweep_plan(const SweepOptions &options, const std::vector<std::string> &arguments);

enum class JournalStart { fresh, resume, extend };

// Starts the sweep's journal at `path`: a fresh one, or one read back and
// checked against the diagram and the options, its items restored into
// options.control.  Every item that finishes from then on is appended.
// Throws DiagramError for a journal that belongs to another sweep.
std::unique_ptr<JournalWriter> attach_journal(SweepOptions &options, const DiagramSource &source,
                                              const std::string &path, JournalStart start,
                                              const std::vector<std::string> &arguments);

// The journals of a sweep's shards, checked to belong together; their
// items restored into options.control, nothing left to run.
void restore_shards(SweepOptions &options, const DiagramSource &source,
                    const std::vector<JournalContents> &journals);

// The command line stored in a journal's plan.
std::vector<std::string> plan_arguments(const JournalContents &journal);

}  // namespace vexil::sim

#endif
