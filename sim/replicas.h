// Replicas: one point of a sweep (or a single run) repeated K times, each
// replica a run of the diagram as written with noise of its own, and the
// replicas combined into one result.
//
// Work item (point, replica) runs with the companion generator jumped to
// the item's stream (vexil_lib_jump) and, where the diagram seeds the
// blocks' shared source (noiseblk), that seed advanced by the replica
// index.  The item's outcome depends on nothing else: not on the thread or
// process that runs it, nor on when it finishes.  Replicas are combined in
// index order: counts, reported states and the values the results read are
// summed (parameters are taken from replica 0), and the results are
// evaluated on the sums, so that a bit-error rate is errors over bits of
// all replicas together.
//
// A stopping rule ("errors >= 200") is evaluated on the combination of
// replicas 0 ... k after each k, in index order; the first k at which it
// holds ends the point with k + 1 replicas, whatever else has run, so the
// answer does not depend on the number of workers or on timing.
#ifndef VEXIL_SIM_REPLICAS_H
#define VEXIL_SIM_REPLICAS_H

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "diagram.h"
#include "engine.h"
#include "intervals.h"

namespace vexil::sim {

struct ReplicaSettings {
    int replicas = 1;   // per point; the most when a stopping rule is given
    std::string until;  // stopping rule on the combined results; empty: all
};

// One point: its diagram (evaluated for the point's value) and how its
// outputs are named.
struct PointWork {
    Diagram diagram;
    std::string label;         // "EbN0dB=4", for messages; empty for a single run
    std::string probe_suffix;  // added to the probes' file names
    std::string graphics_directory;
    // The point's companion streams: items (stream_point, replica).  A
    // plain sweep keeps every point on the diagram's own stream (0).
    unsigned long long stream_point = 0;
};

struct WorkItem {
    int point = 0;
    int replica = 0;
};

struct PointOutcome {
    int replicas_used = 0;
    RunSummary combined;
    bool decided = true;  // false: the job stopped before the point was
};

// What a sweep asks of the hand-out besides its replicas.
struct SweepControl {
    // Rates whose confidence intervals join each point's results (so that
    // a rule may read them), at this level.
    std::vector<RateSpec> rates;
    double confidence = 0.95;
    // A rule on a point's results, in index order: the first point at
    // which it holds is the last point run.
    std::string stop_sweep;
    // This process runs the points p with p % shards == shard only (the
    // sweep-wide rule is then left to the merge).
    int shard = 0, shards = 1;
    // Items finished before (a journal): they are not run again.
    std::vector<std::pair<WorkItem, RunSummary>> restored;
    // Run nothing: only combine what was restored (a merge).
    bool restore_only = false;
    // Called, one call at a time and in the order things happen, with each
    // item that finished well (not restored ones), and each time a point is
    // decided with the points decided so far (as decided_points() gives
    // them) and whether they are all the sweep has.  They must not call back
    // into the scheduler.
    std::function<void(const WorkItem &, const RunSummary &)> item_finished;
    std::function<void(const std::vector<std::pair<int, PointOutcome>> &so_far, bool all)> points_decided;
};

// A work item that failed: the job stops with this message, naming the
// point, the replica and what the run said (the block and its error).
class WorkItemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The diagram of one replica: the point's diagram with the shared source's
// seed advanced by the replica index.
Diagram replica_diagram(const Diagram &diagram, int replica);

// Runs one item on a fresh thread of its own.
RunSummary run_work_item(const PointWork &point, const WorkItem &item, const RunOptions &options);

// Hands out work items and combines their outcomes.  Thread-safe; every
// decision is a function of the outcomes in index order only.
class ReplicaScheduler {
public:
    // Throws DiagramError when the stopping rule cannot be read.
    ReplicaScheduler(const std::vector<PointWork> &points, const ReplicaSettings &settings,
                     SweepControl control = {});

    // The next item to run: the lowest replica index among points still
    // open, then the lowest point; nullopt when nothing is left to hand out
    // (or the job failed).
    std::optional<WorkItem> next();

    // Records an item's outcome.  An outcome that failed stops the job;
    // one that arrives for a point already decided is dropped, never
    // counted.
    void complete(const WorkItem &item, const RunSummary &summary);
    // Records an item that could not run at all (a lost worker).
    void fail(const WorkItem &item, const std::string &why);

    const ReplicaSettings &settings() const { return settings_; }
    bool finished() const;  // every point decided, or the job failed
    int items_total() const;  // the most items the job can take (for progress)
    int items_done() const;
    long long items_handed_out() const;  // by next(), to any worker

    // After finished(): throws WorkItemError for a failed job.  The points
    // beyond the one where the sweep-wide rule held are left out; after an
    // orderly stop, points not decided are marked so.
    std::vector<PointOutcome> outcomes() const;
    // The points decided so far, in index order, that an uninterrupted job
    // keeps too (for a partial table).
    std::vector<std::pair<int, PointOutcome>> decided_points() const;

private:
    // A point's combination is its own: replicas of different points
    // combine at once, each point under its lock (combining_), and only the
    // decisions the job as a whole reads (the hand-out, the sweep-wide
    // rule) take the scheduler's lock (mutex_).
    struct Point {
        // Under mutex_:
        int dispatched = 0;  // replicas handed out
        bool decided = false;
        bool cut = false;  // beyond the sweep-wide rule's point, or another shard's
        // Replicas restored from a journal, in index order, and the first
        // of them the hand-out has not passed: they are not run again.
        std::vector<int> restored;
        std::size_t restored_passed = 0;
        // Under the point's lock (read under mutex_ once decided):
        int combined = 0;  // replicas 0 ... combined-1 are in the combination
        bool closed = false;  // the combination is final (the point is being decided)
        // Replicas finished but not yet combined (one before them is still
        // running): as many as are in flight, never one slot per planned replica.
        std::map<int, RunSummary> arrived;
        RunSummary total;
        std::vector<ResultReference> references;
    };
    std::string combine_arrived(int p);
    void decide(int p);
    void advance_sweep_rule();
    int next_replica(Point &s) const;
    std::vector<std::pair<int, PointOutcome>> decided_locked() const;
    bool rule_holds(const std::string &rule, const Point &point, const Diagram &diagram) const;

    const std::vector<PointWork> &points_;
    ReplicaSettings settings_;
    SweepControl control_;
    std::size_t frontier_ = 0;  // the lowest point the sweep-wide rule has not passed
    mutable std::mutex mutex_;
    std::vector<Point> state_;
    std::vector<std::mutex> combining_;  // one a point
    std::mutex reporting_;               // item_finished one call at a time
    // The hand-out goes round the points still open in index order, one
    // replica index (a level) at a time: a point at the level gets its next
    // replica, one beyond it (replicas restored) waits for the level to
    // reach it.  open_[p] is the open point after p, open_[n] the first;
    // points found decided or handed out in full are unlinked as the round
    // passes them, so that an item costs O(1) amortised, not a scan.
    std::vector<int> open_;
    int round_from_ = 0;       // the round has passed every open point before open_[round_from_]
    int level_ = 0;            // the replica index this round hands out
    int next_level_ = 0;       // the least replica index of the points passed this round
    int done_ = 0;
    long long handed_out_ = 0;
    std::string failure_;
};

// Runs every item on `threads` local threads (0: one per processor).
std::vector<PointOutcome> run_replicas(const std::vector<PointWork> &points,
                                       const ReplicaSettings &settings, int threads,
                                       const RunOptions &options,
                                       const std::function<void(int, int)> &progress = {},
                                       const SweepControl &control = {});
// The same over a scheduler made by the caller.
void run_local_items(ReplicaScheduler &scheduler, const std::vector<PointWork> &points, int threads,
                     const RunOptions &options, const std::function<void(int, int)> &progress);

}  // namespace vexil::sim

#endif
