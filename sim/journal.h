// The journal of a long run: one line for every finished work item (point,
// replica) with its outcome exactly as the combination needs it, appended
// as the item finishes, so that a run stopped at any moment can be resumed,
// extended or merged with its shards into the files of one uninterrupted
// run.  A line is in the file (the system's, whatever becomes of the
// process) when append() returns; a thread of the writer syncs it to the
// disk soon after, one sync for every line written while the one before
// ran, so that many workers finishing at once never queue behind the disk.
//
// Lines, each a JSON object:
//   {"vexil-sim journal":1,"identity":"<hash>"}      first: what the items depend on
//   {"plan":{...}}                                    the sweep asked for (the last one holds)
//   {"item":[POINT,REPLICA],"outcome":{...}}          a finished item
// A last line cut short (the program ended as it wrote) is left out.
#ifndef VEXIL_SIM_JOURNAL_H
#define VEXIL_SIM_JOURNAL_H

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

    // Appends the item; throws std::runtime_error with the system's reason
    // when the write, or the sync of a line before, failed.
    void append(const WorkItem &item, const RunSummary &outcome);
    // Syncs every line appended and stops the syncing thread; throws the
    // reason of a failed write or sync.  The destructor does the same and
    // says a failure on stderr.
    void finish();
    const std::string &path() const { return path_; }

private:
    void write_line(const std::string &line);
    void write_all(const std::string &line);
    void keep_synced();
    void stop_syncing();
    std::string path_;
    int fd_ = -1;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t written_ = 0, synced_ = 0;  // lines appended, lines known on the disk
    bool stopping_ = false;
    std::string failure_;  // the first failed write or sync
    std::thread syncer_;
};

}  // namespace vexil::sim

#endif
