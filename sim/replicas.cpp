#include "replicas.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <thread>

#include "expressions.h"
#include "fresh_thread.h"
#include "orderly_stop.h"
#include "vexil_common/integers.h"

namespace vexil::sim {
namespace {

// The one block that seeds the blocks' shared random source (from its
// first integer parameter, at job 6).
constexpr const char *kSharedSourceSeeder = "noiseblk";

// Adds only what accumulates. Fields left alone here, such as final_time, keep replica 0's values,
// because absorb() starts the total as a copy of that replica. The results are not added either:
// absorb() evaluates them again from the summed inputs.
void add_summary(RunSummary &total, const RunSummary &s,
                 const std::vector<ResultReference> &references) {
    total.activations += s.activations;
    total.events += s.events;
    total.block_calls += s.block_calls;
    // Blocks are paired by position, not by name, so the replicas must report the same blocks in
    // the same order.
    for (std::size_t i = 0; i < total.reported.size() && i < s.reported.size(); ++i) {
        BlockState &t = total.reported[i];
        const BlockState &r = s.reported[i];
        t.activations += r.activations;
        for (std::size_t k = 0; k < t.z.size() && k < r.z.size(); ++k) t.z[k] += r.z[k];
        for (std::size_t k = 0; k < t.x.size() && k < r.x.size(); ++k) t.x[k] += r.x[k];
    }
    combine_into(total.result_inputs, s.result_inputs, references);
    total.probe_files.insert(total.probe_files.end(), s.probe_files.begin(), s.probe_files.end());
    total.pictures.insert(total.pictures.end(), s.pictures.begin(), s.pictures.end());
    // A warning that every replica repeats is listed once, whereas probe files and pictures are
    // all kept.
    for (const std::string &w : s.warnings)
        if (std::find(total.warnings.begin(), total.warnings.end(), w) == total.warnings.end())
            total.warnings.push_back(w);
}

// Gives "point EbN0dB=4, replica 2" for a labelled point and "replica 2" for a single run.
std::string item_name(const PointWork &point, const WorkItem &item) {
    std::string name = point.label.empty() ? "" : "point " + point.label + ", ";
    return name + "replica " + std::to_string(item.replica);
}

}  // namespace

Diagram replica_diagram(const Diagram &diagram, int replica) {
    Diagram d = diagram;
    if (replica == 0) return d;
    // Replica 3 of a block seeded with 100 gets 103. The sum is taken on unsigned words, so a seed
    // near the top of the int range wraps instead of overflowing.
    for (BlockDefinition &b : d.blocks)
        if (!b.host && b.function == kSharedSourceSeeder && !b.ipar.empty())
            b.ipar[0] = vexil::as_int(vexil::as_word(b.ipar[0]) + static_cast<uint32_t>(replica));
    return d;
}

RunSummary run_work_item(const PointWork &point, const WorkItem &item, const RunOptions &options) {
    // The workers share one options object, so the item's changes go into a copy.
    RunOptions run = options;
    run.stream.point = point.stream_point;
    run.stream.replica = static_cast<unsigned long long>(item.replica);
    run.probe_suffix = point.probe_suffix;
    run.graphics_directory = point.graphics_directory;
    if (item.replica > 0) {
        // One replica's pictures show the point; the others' probes keep
        // files of their own.
        run.probe_suffix += "_replica" + std::to_string(item.replica);
        run.graphics_directory.clear();
    }
    return run_on_fresh_thread(replica_diagram(point.diagram, item.replica), run);
}

ReplicaScheduler::ReplicaScheduler(const std::vector<PointWork> &points,
                                   const ReplicaSettings &settings, SweepControl control)
    : points_(points), settings_(settings), control_(std::move(control)), state_(points.size()),
      combining_(points.size()) {
    if (settings_.replicas < 1) throw DiagramError("--replicas: at least 1 replica a point");
    for (std::size_t p = 0; p < points.size(); ++p) {
        state_[p].references = result_references(points[p].diagram);
        if (control_.shards > 1 && static_cast<int>(p % static_cast<std::size_t>(control_.shards)) != control_.shard)
            state_[p].cut = state_[p].decided = true;
    }
    for (const auto &[option, rule] : {std::pair{"--until", settings_.until}, {"--stop-sweep", control_.stop_sweep}}) {
        if (rule.empty() || points.empty()) continue;
        // Every name the rule may read, at 0: what it names must exist.
        Expressions expr;
        const Diagram &d = points.front().diagram;
        for (const auto &[name, value] : d.context) expr.set(name, value);
        for (const ResultDefinition &r : d.results) expr.set(r.name, 0.0);
        for (const RateSpec &rate : control_.rates)
            for (const char *end : {"_low", "_high"}) expr.set(rate.name + end, 0.0);
        if (const std::string name = unknown_name(rule, expr); !name.empty()) {
            std::string names;
            for (const std::string &known : expr.names()) names += (names.empty() ? "" : ", ") + known;
            throw DiagramError(std::string(option) + " \"" + rule + "\": unknown name '" + name + "' (it may read " +
                               names + ")" + did_you_mean(name, expr.names()));
        }
        try {
            expr.evaluate(rule);
        } catch (const std::exception &e) {
            throw DiagramError(std::string(option) + " \"" + rule + "\": " + e.what());
        }
    }
    if (control_.shards > 1) control_.stop_sweep.clear();  // the merge applies it
    // Items finished before: in place, as if they had just arrived.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto &[item, summary] : control_.restored) {
        if (item.point < 0 || item.point >= static_cast<int>(state_.size()) || item.replica < 0 ||
            item.replica >= settings_.replicas)
            continue;  // beyond this plan (an extension made it larger before)
        Point &s = state_[static_cast<std::size_t>(item.point)];
        if (!s.cut) s.arrived[item.replica] = std::move(summary);
    }
    control_.restored.clear();
    for (Point &s : state_)
        for (const auto &[replica, outcome] : s.arrived) s.restored.push_back(replica);  // in index order
    for (std::size_t p = 0; p < state_.size() && failure_.empty(); ++p) {
        if (state_[p].cut) continue;
        if (std::string error = combine_arrived(static_cast<int>(p)); !error.empty()) failure_ = error;
        else if (state_[p].closed) decide(static_cast<int>(p));
    }
    // Every point open, in index order; the first round starts at level 0.
    const int n = static_cast<int>(state_.size());
    open_.resize(state_.size() + 1);
    for (int p = 0; p < n; ++p) open_[static_cast<std::size_t>(p)] = p + 1;
    open_[state_.size()] = n > 0 ? 0 : n;
    round_from_ = n;
    next_level_ = std::numeric_limits<int>::max();
}

// The point's next replica to hand out: replicas restored from a journal
// are not run again.
int ReplicaScheduler::next_replica(Point &s) const {
    while (s.dispatched < settings_.replicas && s.restored_passed < s.restored.size() &&
           s.restored[s.restored_passed] <= s.dispatched) {
        if (s.restored[s.restored_passed] == s.dispatched) ++s.dispatched;
        ++s.restored_passed;
    }
    return s.dispatched;
}

// The lowest replica index among open points, then the lowest point: the
// round of the current level goes on from where the last item left it.
std::optional<WorkItem> ReplicaScheduler::next() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_.empty() || control_.restore_only || stop::requested()) return std::nullopt;
    const int end = static_cast<int>(state_.size());
    for (;;) {
        const int p = open_[static_cast<std::size_t>(round_from_)];
        if (p == end) {  // the round is over
            if (open_[static_cast<std::size_t>(end)] == end) return std::nullopt;
            level_ = next_level_;
            next_level_ = std::numeric_limits<int>::max();
            round_from_ = end;
            continue;
        }
        Point &s = state_[static_cast<std::size_t>(p)];
        const int replica = next_replica(s);
        if (s.decided || replica >= settings_.replicas) {
            open_[static_cast<std::size_t>(round_from_)] = open_[static_cast<std::size_t>(p)];
            continue;
        }
        round_from_ = p;
        if (replica > level_) {
            next_level_ = std::min(next_level_, replica);
            continue;
        }
        ++s.dispatched;
        ++handed_out_;
        next_level_ = std::min(next_level_, replica + 1);
        return WorkItem{p, replica};
    }
}

bool ReplicaScheduler::rule_holds(const std::string &rule, const Point &point,
                                  const Diagram &diagram) const {
    if (rule.empty()) return false;
    Expressions expr;
    for (const auto &[name, value] : diagram.context) expr.set(name, value);
    for (const auto &[name, value] : point.total.results) expr.set(name, value);
    return expr.evaluate(rule) != 0.0;
}

// Passes the points decided in index order; the first at which the
// sweep-wide rule holds cuts every point after it.
void ReplicaScheduler::advance_sweep_rule() {
    while (frontier_ < state_.size() && state_[frontier_].decided) {
        const Point &s = state_[frontier_];
        bool holds = false;
        try {
            holds = !s.cut && s.total.ok && rule_holds(control_.stop_sweep, s, points_[frontier_].diagram);
        } catch (const std::exception &e) {
            failure_ = std::string("--stop-sweep: ") + e.what();
            return;
        }
        ++frontier_;
        if (holds)
            for (std::size_t q = frontier_; q < state_.size(); ++q) state_[q].cut = state_[q].decided = true;
    }
}

// Takes the replicas that have arrived in index order into the point's
// combination, closing it as soon as its rule holds; the caller holds the
// point's lock.  Returns what went wrong, or nothing.
std::string ReplicaScheduler::combine_arrived(int p) {
    Point &s = state_[static_cast<std::size_t>(p)];
    const Diagram &diagram = points_[static_cast<std::size_t>(p)].diagram;
    for (auto next = s.arrived.find(s.combined); !s.closed && s.combined < settings_.replicas &&
                                                 next != s.arrived.end();
         next = s.arrived.find(s.combined)) {
        if (s.combined == 0) s.total = std::move(next->second);
        else add_summary(s.total, next->second, s.references);
        s.arrived.erase(next);
        ++s.combined;
        try {
            s.total.results = evaluate_results(diagram, s.references, s.total.result_inputs, &s.total.warnings);
            add_intervals(s.total.results, control_.rates, control_.confidence);
            if (rule_holds(settings_.until, s, diagram) || s.combined == settings_.replicas) s.closed = true;
        } catch (const std::exception &e) {
            return e.what();
        }
    }
    return "";
}

// A point whose combination closed is decided: the sweep-wide rule passes
// it, and the callback hears of it.  The caller holds the scheduler's lock.
void ReplicaScheduler::decide(int p) {
    Point &s = state_[static_cast<std::size_t>(p)];
    if (s.cut) return;  // the sweep-wide rule ended the sweep before it
    s.decided = true;
    advance_sweep_rule();
    if (control_.points_decided && failure_.empty())
        control_.points_decided(decided_locked(), std::all_of(state_.begin(), state_.end(),
                                                              [](const Point &q) { return q.decided; }));
}

void ReplicaScheduler::complete(const WorkItem &item, const RunSummary &summary) {
    const auto p = static_cast<std::size_t>(item.point);
    Point &s = state_[p];
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        if (s.decided || !failure_.empty()) return;
        if (!summary.ok) {
            if (settings_.replicas == 1 && settings_.until.empty()) {
                // A point of one run (a plain sweep spread over ranks): its
                // error is its row, as in one process, and the other points
                // keep theirs.
                {
                    std::lock_guard<std::mutex> point(combining_[p]);
                    s.total = summary;
                    s.combined = 1;
                    s.closed = true;
                }
                decide(item.point);
                return;
            }
            failure_ = item_name(points_[p], item) + ": " + summary.error;
            return;
        }
    }
    if (control_.item_finished) {
        std::lock_guard<std::mutex> lock(reporting_);
        control_.item_finished(item, summary);
    }
    std::string error;
    {
        std::lock_guard<std::mutex> point(combining_[p]);
        if (s.closed) return;  // decided while this item ran: dropped
        s.arrived[item.replica] = summary;
        error = combine_arrived(item.point);
        if (error.empty() && !s.closed) return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!error.empty()) {
        if (failure_.empty()) failure_ = error;
        return;
    }
    decide(item.point);
}

void ReplicaScheduler::fail(const WorkItem &item, const std::string &why) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    if (failure_.empty()) failure_ = item_name(points_[item.point], item) + ": " + why;
}

bool ReplicaScheduler::finished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_.empty()) return true;
    return std::all_of(state_.begin(), state_.end(), [](const Point &s) { return s.decided; });
}

int ReplicaScheduler::items_total() const {
    const long long most = static_cast<long long>(state_.size()) * settings_.replicas;
    return static_cast<int>(std::min<long long>(most, std::numeric_limits<int>::max()));
}

long long ReplicaScheduler::items_handed_out() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handed_out_;
}

int ReplicaScheduler::items_done() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

std::vector<PointOutcome> ReplicaScheduler::outcomes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_.empty()) throw WorkItemError(failure_);
    std::vector<PointOutcome> out;
    for (const Point &s : state_) {
        if (s.cut && control_.shards == 1) break;
        out.push_back(PointOutcome{s.combined, s.total, s.decided && !s.cut});
    }
    return out;
}

std::vector<std::pair<int, PointOutcome>> ReplicaScheduler::decided_points() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return decided_locked();
}

std::vector<std::pair<int, PointOutcome>> ReplicaScheduler::decided_locked() const {
    std::vector<std::pair<int, PointOutcome>> out;
    for (std::size_t p = 0; p < state_.size(); ++p) {
        const Point &s = state_[p];
        // Beyond the rule's frontier a decided point may still be cut.
        if (!control_.stop_sweep.empty() && p >= frontier_) break;
        if (s.decided && !s.cut) out.emplace_back(static_cast<int>(p), PointOutcome{s.combined, s.total, true});
    }
    return out;
}

std::vector<PointOutcome> run_replicas(const std::vector<PointWork> &points,
                                       const ReplicaSettings &settings, int threads,
                                       const RunOptions &options,
                                       const std::function<void(int, int)> &progress,
                                       const SweepControl &control) {
    ReplicaScheduler scheduler(points, settings, control);
    run_local_items(scheduler, points, threads, options, progress);
    return scheduler.outcomes();
}

void run_local_items(ReplicaScheduler &scheduler, const std::vector<PointWork> &points, int threads,
                     const RunOptions &options, const std::function<void(int, int)> &progress) {
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, std::max(scheduler.items_total(), 1));
    std::mutex progress_mutex;
    auto worker = [&] {
        while (auto item = scheduler.next()) {
            try {
                scheduler.complete(*item, run_work_item(points[item->point], *item, options));
            } catch (const std::exception &e) {
                scheduler.fail(*item, e.what());
            }
            if (progress) {
                std::lock_guard<std::mutex> lock(progress_mutex);
                progress(scheduler.items_done(), scheduler.items_total());
            }
        }
    };
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k) pool.emplace_back(worker);
    for (std::thread &t : pool) t.join();
}

}  // namespace vexil::sim
