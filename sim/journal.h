// The journal of a long run: one line for every finished work item (point,
// replica) with its outcome exactly as the combination needs it, appended
// and synced as the item finishes, so that a run stopped at any moment can
// be resumed, extended or merged with its shards into the files of one
// uninterrupted run.
//
// Lines, each a JSON object:
//   {"vexil-sim journal":1,"identity":"<hash>"}      first: what the items depend on
//   {"plan":{...}}                                    the sweep asked for (the last one holds)
//   {"item":[POINT,REPLICA],"outcome":{...}}          a finished item
// A last line cut short (the program ended as it wrote) is left out.
#ifndef VEXIL_SIM_JOURNAL_H
#define VEXIL_SIM_JOURNAL_H

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine.h"
#include "replicas.h"

namespace vexil::sim {

struct JournalRecord {
    WorkItem item;
    RunSummary outcome;
};

struct JournalContents {
    std::string identity;
    nlohmann::json plan;
    std::vector<JournalRecord> records;
    std::size_t whole_bytes = 0;  // the length up to the last whole line
};

// Throws std::runtime_error naming the file: absent, unreadable, not a
// journal.
JournalContents read_journal(const std::string &path);

class JournalWriter {
public:
    // A new journal (any earlier one at the path is replaced).
    JournalWriter(const std::string &path, const std::string &identity, const nlohmann::json &plan);
    // Continues a journal read before: a cut last line is cut off, and the
    // plan is appended when it changed.
    JournalWriter(const std::string &path, const JournalContents &read, const nlohmann::json &plan);
    ~JournalWriter();
    JournalWriter(const JournalWriter &) = delete;
    JournalWriter &operator=(const JournalWriter &) = delete;

    // Appends the item and syncs; throws std::runtime_error with the
    // system's reason.
    void append(const WorkItem &item, const RunSummary &outcome);
    const std::string &path() const { return path_; }

private:
    void write_line(const std::string &line);
    std::string path_;
    int fd_ = -1;
};

}  // namespace vexil::sim

#endif
