#include "sweep.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <sstream>
#include <thread>

#include "fresh_thread.h"
#include "mpi_jobs.h"
#include "orderly_stop.h"
#include "setup.h"
#include "vexil_common/integers.h"

namespace vexil::sim {

std::vector<double> parse_values(const std::string &text) {
    auto number = [&](const std::string &s) {
        std::size_t used = 0;
        double v = 0.0;
        try {
            v = std::stod(s, &used);
        } catch (const std::exception &) {
            used = 0;
        }
        // stod stops at the first character it cannot use, so "3x" gives used = 1 against a size
        // of 2 and is refused, as are inf and nan.
        if (used == 0 || used != s.size() || !std::isfinite(v))
            throw std::invalid_argument("\"" + s + "\" in --values is not a number");
        return v;
    };
    std::vector<double> values;
    if (std::count(text.begin(), text.end(), ':') == 2) {
        const std::size_t a = text.find(':'), b = text.rfind(':');
        const double first = number(text.substr(0, a));
        const double step = number(text.substr(a + 1, b - a - 1));
        const double last = number(text.substr(b + 1));
        if (!(step > 0.0) || last < first)
            throw std::invalid_argument("--values A:STEP:B needs STEP > 0 and B >= A");
        // The 1e-9 absorbs rounding in the division: for 0:0.1:0.3 the quotient falls just below
        // 3, and the floor alone would lose the last of the 4 values.
        const double count = std::floor((last - first) / step + 1e-9) + 1.0;
        // Checked while still a double, so that a huge or infinite count is refused before the
        // conversion to int.
        if (count > 100000) throw std::invalid_argument("--values gives more than 100000 runs");
        const int runs = vexil::to_int(count);  // at most 100000
        // Multiplying from the start keeps rounding errors from piling up as repeated addition
        // would.
        for (int i = 0; i < runs; ++i)
            values.push_back(first + static_cast<double>(i) * step);
        return values;
    }
    std::stringstream s(text);
    std::string item;
    while (std::getline(s, item, ',')) values.push_back(number(item));
    if (values.empty()) throw std::invalid_argument("--values is A:STEP:B or a,b,c");
    return values;
}

namespace {

std::string value_suffix(const std::string &variable, double v) {
    std::ostringstream s;
    s.precision(10);
    s << "_" << variable << "_" << v;
    return s.str();
}

}  // namespace

RunOutcome run_diagram(const Diagram &diagram, const ReplicaSettings &replicas, const SweepControl &control,
                       int threads, RunOptions options) {
    RunOutcome outcome;
    if (!replicated(replicas) && !mpi::distributed()) {
        outcome.summary = options.on_calling_thread ? Simulation(diagram, options).run()
                                                    : run_on_fresh_thread(diagram, options);
        if (outcome.summary.ok) add_intervals(outcome.summary.results, control.rates, control.confidence);
        return outcome;
    }
    options.progress = nullptr;
    check_memory_at_once({&diagram, 1}, replicas.replicas, threads);
    std::vector<PointWork> points(1);
    points[0].diagram = diagram;
    points[0].graphics_directory = options.graphics_directory;
    ReplicaScheduler scheduler(points, replicas, control);
    mpi::run_items(scheduler, points, threads, options, {});
    if (mpi::worker()) return outcome;
    const PointOutcome point = scheduler.outcomes().at(0);
    if (!point.decided) {
        outcome.partial = stop::requested() ? stop::reason() : "replicas missing";
        return outcome;
    }
    outcome.summary = point.combined;
    outcome.replicas = point.replicas_used;
    return outcome;
}

bool replicated(const ReplicaSettings &settings) {
    return settings.replicas > 1 || !settings.until.empty();
}

namespace {

std::vector<PointWork> point_work(std::vector<Diagram> diagrams, const SweepOptions &options) {
    const bool replicas = replicated(options.replicas);
    std::vector<PointWork> points;
    for (std::size_t i = 0; i < diagrams.size(); ++i) {
        PointWork p;
        p.diagram = std::move(diagrams[i]);
        const std::string suffix = value_suffix(options.variable, options.values[i]);
        p.label = suffix.substr(1);
        p.label[options.variable.size()] = '=';
        p.probe_suffix = suffix;
        if (replicas) p.stream_point = i;
        if (!options.run.graphics_directory.empty())
            p.graphics_directory = options.run.graphics_directory + "/run" + suffix;
        points.push_back(std::move(p));
    }
    return points;
}

SweepRow row_of(const SweepOptions &options, int point, const PointOutcome &outcome) {
    return SweepRow{options.values[static_cast<std::size_t>(point)], outcome.combined, outcome.replicas_used};
}

// The rows of the points decided so far that the whole sweep keeps too.
SweepTable table_so_far(const std::vector<std::pair<int, PointOutcome>> &decided,
                        const SweepOptions &options, const std::string &why) {
    SweepTable table;
    table.points = static_cast<int>(options.values.size());
    for (const auto &[p, outcome] : decided) table.rows.push_back(row_of(options, p, outcome));
    table.partial = why;
    return table;
}

// The diagram of every point, on the sweep's threads (a diagram's
// evaluation takes about a millisecond, and a sweep's runs wait for them
// all): a malformed diagram stops the sweep with the message of the first
// point, in index order, that gives one.
std::vector<Diagram> evaluate_points(const DiagramSource &source, const SweepOptions &options, int threads) {
    const std::size_t total = options.values.size();
    std::vector<Diagram> diagrams(total);
    std::vector<std::exception_ptr> failures(total);
    std::atomic<std::size_t> next{0}, first_failure{total};
    auto worker = [&] {
        for (std::size_t i; (i = next++) < total && i < first_failure;) {
            std::vector<Setting> settings = options.settings;
            std::ostringstream text;
            text.precision(17);
            text << options.values[i];
            settings.push_back(Setting{options.variable, text.str()});
            try {
                diagrams[i] = evaluate(source, settings);
            } catch (...) {
                failures[i] = std::current_exception();
                for (std::size_t f = first_failure; i < f && !first_failure.compare_exchange_weak(f, i);) {
                }
            }
        }
    };
    std::vector<std::thread> pool;
    for (int k = 1; k < threads; ++k) pool.emplace_back(worker);
    worker();
    for (std::thread &t : pool) t.join();
    for (const std::exception_ptr &failure : failures)
        if (failure) std::rethrow_exception(failure);
    return diagrams;
}

// Points as work items: replicated, or spread over the ranks of an MPI job.
SweepTable run_scheduled_sweep(std::vector<Diagram> diagrams, const SweepOptions &options,
                               const std::function<void(const SweepTable &)> &rows_done,
                               const std::function<void(const SweepTable &)> &dropped) {
    const std::vector<PointWork> points = point_work(std::move(diagrams), options);
    SweepControl control = options.control;
    if (rows_done && !mpi::worker())
        control.points_decided = [&](const std::vector<std::pair<int, PointOutcome>> &so_far, bool all) {
            rows_done(table_so_far(so_far, options, all ? "" : "running"));
        };
    ReplicaScheduler scheduler(points, options.replicas, control);
    if (dropped && !mpi::worker())
        stop::on_drop([&] {
            dropped(table_so_far(scheduler.decided_points(), options, stop::reason() + ", then another signal"));
        });
    mpi::run_items(scheduler, points, options.threads, options.run, options.progress);
    stop::on_drop({});
    SweepTable table;
    table.points = static_cast<int>(points.size());
    if (mpi::worker()) return table;
    const std::vector<PointOutcome> outcomes = scheduler.outcomes();
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        if (outcomes[i].decided) table.rows.push_back(row_of(options, static_cast<int>(i), outcomes[i]));
    // A shard is whole when its own points are (the others are not its).
    const bool whole = options.control.shards > 1
                           ? !stop::requested()
                           : std::all_of(outcomes.begin(), outcomes.end(),
                                         [](const PointOutcome &o) { return o.decided; });
    if (!whole) {
        table = table_so_far(scheduler.decided_points(), options,
                             stop::requested() ? stop::reason()
                                               : "the journals hold part of the items; every shard's is needed");
    } else {
        table.cut = outcomes.size() < points.size();
    }
    return table;
}

}  // namespace

void check_swept_variable(const DiagramSource &source, const std::string &variable) {
    std::string names;
    std::vector<std::string> candidates;
    if (auto c = source.json.find("context"); c != source.json.end() && c->is_object())
        for (auto it = c->begin(); it != c->end(); ++it) {
            if (it.key() == variable) return;
            names += (names.empty() ? "" : ", ") + it.key();
            candidates.push_back(it.key());
        }
    throw DiagramError(source.file + ": --var " + variable + ": no context variable of that name" +
                       (names.empty() ? " (the diagram has no context)" : " (" + names + ")") +
                       did_you_mean(variable, candidates));
}

bool scheduled(const SweepOptions &options) {
    const SweepControl &c = options.control;
    return replicated(options.replicas) || mpi::distributed() || c.shards > 1 || !c.stop_sweep.empty() ||
           c.item_finished || c.restore_only;
}

std::vector<SweepRow> run_sweep(const DiagramSource &source, const SweepOptions &options) {
    return run_sweep_table(source, options).rows;
}

namespace {

// The threads a sweep runs on: the ones asked for, no more than its points.
int sweep_threads(const SweepOptions &options) {
    const int total = static_cast<int>(options.values.size());
    const int threads = options.threads > 0 ? options.threads
                                            : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::min(threads, std::max(total, 1));
}

}  // namespace

SweepPoints prepare_sweep(const DiagramSource &source, const SweepOptions &options) {
    // Under MPI every rank evaluates every point, on one thread unless told.
    const int evaluating = mpi::distributed() && options.threads <= 0 ? 1 : sweep_threads(options);
    SweepPoints points{evaluate_points(source, options, evaluating)};
    check_memory_at_once(points.diagrams, replicated(options.replicas) ? options.replicas.replicas : 1,
                         options.threads);
    return points;
}

SweepTable run_sweep_table(const DiagramSource &source, const SweepOptions &options,
                           const std::function<void(const SweepTable &)> &rows_done,
                           const std::function<void(const SweepTable &)> &dropped) {
    return run_sweep_table(prepare_sweep(source, options), options, rows_done, dropped);
}

SweepTable run_sweep_table(SweepPoints points, const SweepOptions &options,
                           const std::function<void(const SweepTable &)> &rows_done,
                           const std::function<void(const SweepTable &)> &dropped) {
    const int total = static_cast<int>(options.values.size());
    const int threads = sweep_threads(options);
    std::vector<Diagram> diagrams = std::move(points.diagrams);
    if (scheduled(options)) return run_scheduled_sweep(std::move(diagrams), options, rows_done, dropped);
    std::vector<SweepRow> rows(total);
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::mutex mutex;
    std::exception_ptr failure;
    auto worker = [&] {
        for (int i; (i = next++) < total;) {
            RunOptions run = options.run;
            run.probe_suffix = value_suffix(options.variable, options.values[i]);
            if (!run.graphics_directory.empty())
                run.graphics_directory += "/run" + run.probe_suffix;
            try {
                rows[i] = SweepRow{options.values[i], run_on_fresh_thread(diagrams[i], run)};
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!failure) failure = std::current_exception();
                next = total;
            }
            const int finished = ++done;
            if (options.progress) {
                std::lock_guard<std::mutex> lock(mutex);
                options.progress(finished, total);
            }
        }
    };
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k) pool.emplace_back(worker);
    for (std::thread &t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
    SweepTable table;
    table.points = total;
    for (SweepRow &r : rows) {
        if (r.summary.ok) add_intervals(r.summary.results, options.control.rates, options.control.confidence);
        table.rows.push_back(std::move(r));
    }
    return table;
}

}  // namespace vexil::sim
