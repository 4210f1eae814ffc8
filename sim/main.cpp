// vexil-sim: runs block diagrams of libvexil_c from the command line.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <vexil_common/output_file.h>

#include "block_docs.h"
#include "catalogue.h"
#include "diagram.h"
#include "diagram_reader.h"
#include "engine.h"
#include "fresh_thread.h"
#include "host_kinds.h"
#include "intervals.h"
#include "journal.h"
#include "long_runs.h"
#include "mpi_jobs.h"
#include "orderly_stop.h"
#include "plot.h"
#include "progress.h"
#include "report.h"
#include "run_identity.h"
#include "setup.h"
#include "sweep.h"

// Fontconfig, under cairo's text in the scope pictures, keeps its
// configuration for the life of the process; a leak checker (sanitizer
// builds) is told so.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions() {
    // LeakSanitizer's runtime finds this hook by its name, hence the C linkage and the default
    // visibility. Each line of the returned text is one rule, and leaks whose stack passes through
    // a module matching the pattern are dropped.
    return "leak:libfontconfig.so\n";
}

namespace {

using namespace vexil::sim;

const char kHelp[] = R"(vexil-sim: runs a block diagram of libvexil_c.

Usage:
  vexil-sim run DIAGRAM [options]
      Runs one simulation and prints a summary: final time, activations,
      block errors, the final states of the blocks the diagram reports and
      the diagram's results.
  vexil-sim sweep DIAGRAM --var NAME --values A:STEP:B [options]
      Runs one simulation per value of the context variable NAME, on
      parallel threads, prints a table of the results and writes it as CSV.
  vexil-sim merge JOURNAL...
      Makes the table, CSV and plot of a sweep from the journals of its
      shards (--shard), as one process would have.
  vexil-sim check DIAGRAM [options]
      Checks the diagram, every block against its layout, and prints the
      order of the blocks' output jobs.
  vexil-sim blocks [FAMILY]
      Lists the palette (or one family of it) with a line for each export.
  vexil-sim describe BLOCK
      Prints a block's parameters (name, slot, meaning, unit, default,
      domain), ports, events and states, and an example.
  vexil-sim docs [FILE]
      Writes the palette's reference (docs/blocks.md) to FILE or stdout.
  vexil-sim plot TABLE.csv... [--label L]... [--y NAME]... [--out FILE]
      Draws sweep tables in one figure (FILE .svg or .png, default
      plot.svg): each table's rates, or the columns NAME, against its
      first column, with their intervals as bars; --label names the
      tables in order (default: their file names); --title, --x-label
      and --y-label name the figure.
  vexil-sim --help

Options:
  --set NAME=V             replace a context variable (V is an expression)
  --set BLOCK.rpar[K]=V    replace one parameter or initial state entry
                           (fields rpar, ipar, z, x; K counts from 0)
  --out DIR                folder for probes' CSV files, the sweep table and
                           scope pictures (default: the current folder;
                           pictures are drawn only with --out)
  --json                   print the summary as JSON (a sweep: one per run)
  --report BLOCK           also show this block's final states (run; may be
                           repeated)
  --values A:STEP:B        values of the swept variable, B included; or a,b,c
  --threads N              parallel runs (default: one per CPU)
  --chunk N                under mpirun, the items a rank takes per request
                           (default: sized from the items left)
  --replicas K             run K replicas of the diagram (of each point of a
                           sweep), each with noise of its own, on parallel
                           threads, and combine them: counts and reported
                           states summed, results evaluated on the sums
  --until EXPR             stop adding replicas to a point once EXPR, an
                           expression of the diagram's results, holds on the
                           replicas so far (in index order); K is then the
                           most (default 1000)
  --max-replicas N         the most replicas a point takes with --until
  --confidence LEVEL       the level of the exact intervals of the rates the
                           diagram declares (its "rates"), 0 < LEVEL < 1
                           (default 0.95): columns RATE_low and RATE_high
  --plot FILE              draw the sweep's results against the swept
                           variable into FILE (.svg or .png), as the
                           diagram's "plot" says (sim/README.md)
  --csv FILE               the sweep table's file (default
                           DIR/NAME_sweep.csv, with the --set values after
                           _sweep: NAME_sweep_frames_10.csv)
  --stop-sweep EXPR        end the sweep at the first point, in index order,
                           where EXPR holds on its results ("errors == 0")
  --resume                 continue a stopped sweep (or run of replicas)
                           from its journal (NAME_sweep.journal beside the
                           table, NAME_run.journal)
  --extend                 add replicas or points (after the values) to a
                           sweep from its journal
  --max-walltime D         stop in order after D (3h50m, 90m, 1:30:00):
                           items running finish, the complete points are
                           written as a partial table, exit status 3
  --shard I/N              run only the points p with p mod N = I-1, into a
                           journal of their own, for vexil-sim merge
  --rows-as-done           rewrite the table's CSV as each point is done
  --progress json          one JSON line per finished item on stderr
  --library PATH           also look for block functions in this library
                           (searched before libvexil_c.so; may be repeated)

Example, the bit-error rate of a QPSK link against Eb/N0, beside theory:
  vexil-sim sweep examples/qpsk_ber.json --var EbN0dB --values 0:1:8

The diagram format is described in sim/README.md.  Exit status: 0 on
success, 1 when the run stopped on an error, 2 for a bad command or diagram,
3 when a sweep stopped before its work was done (a signal, --max-walltime).
)";

struct Arguments {
    std::vector<std::string> words;  // as given
    std::string command, diagram, out, csv, variable, values, plot;
    std::vector<std::string> settings, libraries, report;
    bool json = false;
    int threads = 0;
    ReplicaSettings replicas;
    double confidence = 0.95;
    // Long runs (README, "Long runs").
    std::string stop_sweep, progress;
    bool resume = false, extend = false, rows_as_done = false;
    int shard = 0, shards = 1;  // shard counted from 0 here, from 1 on the command line
    double walltime = 0.0;
    std::vector<std::string> journals;  // merge
    // The command line without what only steers this process (for a
    // journal's plan, so that a merge can make the same sweep).
    std::vector<std::string> plan;
};

// A level strictly between 0 and 1.
double level_number(const std::string &option, const std::string &v) {
    double level = 0.0;
    try {
        std::size_t used = 0;
        level = std::stod(v, &used);
        if (used != v.size()) level = 0.0;
    } catch (const std::exception &) {
        level = 0.0;
    }
    if (!(level > 0.0 && level < 1.0)) {
        std::cerr << "vexil-sim: " << option << " needs a level between 0 and 1 (0.95), not '" << v
                  << "'\n(vexil-sim --help shows how to use it)\n";
        std::exit(2);
    }
    return level;
}

// Ends the program with status 2 unless the whole text is a number of at least 1. Callers can
// therefore use 0 for "not given", as parse_arguments does with its two replica counts.
int positive_number(const std::string &option, const std::string &v) {
    int n = 0;
    try {
        std::size_t used = 0;
        n = std::stoi(v, &used);
        // std::stoi stops at the first character it cannot use, so "12x" yields 12 with used at 2
        // of 3 characters. Comparing the lengths turns that into 0, which is refused below like a
        // real 0. Text without digits and numbers too large for an int throw and end up as 0 too.
        if (used != v.size()) n = 0;
    } catch (const std::exception &) {
        n = 0;
    }
    if (n < 1) {
        std::cerr << "vexil-sim: " << option << " needs a positive number, not '" << v
                  << "'\n(vexil-sim --help shows how to use it)\n";
        std::exit(2);
    }
    return n;
}

// A message quoting a name or an expression of a hundred thousand
// characters shows its start and its length instead.
std::string abridged(const std::string &message) {
    constexpr std::size_t kLongest = 200, kShown = 60;
    std::string text;
    std::size_t i = 0;
    while (i < message.size()) {
        std::size_t end = message.find_first_of(" \n", i);
        if (end == std::string::npos) end = message.size();
        if (end - i > kLongest)
            text += message.substr(i, kShown) + "... (" + std::to_string(end - i) + " characters)";
        else
            text += message.substr(i, end - i);
        if (end < message.size()) text += message[end];
        i = end + 1;
    }
    return text;
}

// Never returns, so callers need no return or else after it, and code below a call may rely on the
// condition that was checked.
[[noreturn]] void usage_error(const std::string &message) {
    std::cerr << "vexil-sim: " << message << "\n(vexil-sim --help shows how to use it)\n";
    std::exit(2);
}

// "--shard I/N", I from 1 to N.
void parse_shard(Arguments &a, const std::string &v) {
    const std::size_t slash = v.find('/');
    int i = 0, n = 0;
    try {
        std::size_t used_i = 0, used_n = 0;
        if (slash != std::string::npos) {
            i = std::stoi(v.substr(0, slash), &used_i);
            n = std::stoi(v.substr(slash + 1), &used_n);
            if (used_i != slash || used_n != v.size() - slash - 1) n = 0;
        }
    } catch (const std::exception &) {
        n = 0;
    }
    if (n < 1 || i < 1 || i > n) usage_error("--shard I/N needs 1 <= I <= N, not '" + v + "'");
    a.shard = i - 1;
    a.shards = n;
}

Arguments parse_arguments(const std::vector<std::string> &args) {
    Arguments a;
    a.words = args;
    if (args.empty()) usage_error("no command given");
    for (const std::string &s : args)
        if (s == "--help" || s == "-h" || s == "help") {
            std::cout << kHelp;
            std::exit(0);
        }
    a.command = args[0];
    int replicas = 0, max_replicas = 0;
    if (a.command != "run" && a.command != "sweep" && a.command != "check" && a.command != "merge")
        usage_error("unknown command '" + a.command + "' (run, sweep, check, merge, blocks, describe, docs)");
    // What only steers this process stays out of the plan a journal keeps.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &s = args[i];
        if (s == "--resume" || s == "--extend" || s == "--rows-as-done") continue;
        if (s == "--threads" || s == "--chunk" || s == "--shard" || s == "--max-walltime" || s == "--progress") {
            ++i;
            continue;
        }
        a.plan.push_back(s);
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &s = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) usage_error(s + " needs a value");
            return args[++i];
        };
        if (s == "--set") a.settings.push_back(value());
        else if (s == "--out") a.out = value();
        else if (s == "--csv") a.csv = value();
        else if (s == "--var") a.variable = value();
        else if (s == "--values") a.values = value();
        else if (s == "--library") a.libraries.push_back(value());
        else if (s == "--report") a.report.push_back(value());
        else if (s == "--json") a.json = true;
        else if (s == "--threads") a.threads = positive_number(s, value());
        else if (s == "--chunk") mpi::set_items_per_request(positive_number(s, value()));
        else if (s == "--replicas") replicas = positive_number(s, value());
        else if (s == "--max-replicas") max_replicas = positive_number(s, value());
        else if (s == "--until") a.replicas.until = value();
        else if (s == "--confidence") a.confidence = level_number(s, value());
        else if (s == "--stop-sweep") a.stop_sweep = value();
        else if (s == "--resume") a.resume = true;
        else if (s == "--extend") a.extend = true;
        else if (s == "--rows-as-done") a.rows_as_done = true;
        else if (s == "--progress") a.progress = value();
        else if (s == "--shard") parse_shard(a, value());
        else if (s == "--max-walltime") {
            try {
                a.walltime = stop::parse_duration(value());
            } catch (const std::invalid_argument &e) {
                usage_error(e.what());
            }
        }
        else if (s == "--plot") a.plot = value();
        else if (!s.empty() && s[0] == '-') usage_error("unknown option " + s);
        else if (a.command == "merge") a.journals.push_back(s);
        else if (a.diagram.empty()) a.diagram = s;
        else usage_error("more than one diagram: '" + a.diagram + "' and '" + s + "'");
    }
    if (a.command == "merge") {
        if (a.journals.empty()) usage_error("merge needs the journals of a sweep's shards");
        return a;
    }
    if (a.diagram.empty()) usage_error(a.command + " needs a diagram file");
    if (a.resume && a.extend) usage_error("--resume or --extend, not both");
    if (!a.progress.empty() && a.progress != "json") usage_error("--progress takes json");
    if (a.command != "sweep" && (!a.stop_sweep.empty() || a.rows_as_done || a.shards > 1))
        usage_error("--stop-sweep, --rows-as-done and --shard go with sweep");
    if (a.command != "sweep" && (a.resume || a.extend || a.walltime > 0.0) &&
        !(a.command == "run" && (a.replicas.replicas > 1 || !a.replicas.until.empty())))
        usage_error("--resume, --extend and --max-walltime go with a sweep or a run of replicas");
    constexpr int kDefaultMostReplicas = 1000;
    if (max_replicas > 0 && a.replicas.until.empty()) usage_error("--max-replicas goes with --until");
    if (!a.plot.empty() && a.command != "sweep") usage_error("--plot goes with sweep");
    a.replicas.replicas = max_replicas > 0 ? max_replicas
                          : replicas > 0   ? replicas
                          : a.replicas.until.empty() ? 1 : kDefaultMostReplicas;
    if (a.command == "sweep" && (a.variable.empty() || a.values.empty()))
        usage_error("sweep needs --var NAME and --values A:STEP:B");
    return a;
}

// Progress lines and the escape codes that erase them go to stderr only when it is a terminal, so
// a log file stays free of them.
bool on_terminal() { return isatty(STDERR_FILENO) == 1; }

// The progress line (on a terminal) and the JSON lines (--progress json).
Progress &progress() {
    static Progress meter(on_terminal(), false);
    return meter;
}
Progress &json_progress() {
    static Progress meter(false, true);
    return meter;
}

void clear_progress() { progress().clear(); }

RunOptions run_options(const Arguments &a) {
    RunOptions o;
    o.libraries = a.libraries;
    o.output_directory = a.out.empty() ? "." : a.out;
    o.graphics_directory = a.out;
    // Always: off a terminal the line is not drawn, but a plan far beyond a
    // day is still warned of (in a batch job's log).
    o.progress = [](double t, double tf) { progress().time(t, tf); };
    return o;
}

// A file the run cannot write is found before the run, not after it.
void check_output_file(const std::string &path) {
    if (const std::string error = vexil::prepare_output_file(path); !error.empty()) throw std::runtime_error(error);
}

bool has_probes(const Diagram &diagram) {
    for (const BlockDefinition &b : diagram.blocks)
        if (b.host != nullptr && std::strcmp(b.host->name, "probe") == 0) return true;
    return false;
}

// The output folder, created and shown writable before any work, and held
// for the run when it writes there, so that two runs into one folder never
// mix their files: the second is refused.  Under MPI rank 0 holds it for
// the job.  The shards of one sweep write files of their own (their
// journals, their points' probes) and each holds a lock of its own, so that
// a job array's shards share the folder.
void prepare_output_folder(const Arguments &a, bool writes_there, vexil::FolderLock &lock) {
    const std::string dir = a.out.empty() ? "." : a.out;
    if (!writes_there || mpi::worker()) return;
    if (std::string error = vexil::prepare_output_folder(dir); !error.empty()) throw std::runtime_error(error);
    const std::string name = a.shards > 1 ? ".vexil-sim.shard" + std::to_string(a.shard + 1) + "of" +
                                                std::to_string(a.shards) + ".lock"
                                          : ".vexil-sim.lock";
    if (std::string error = lock.acquire(dir, name); !error.empty()) throw std::runtime_error(error);
}

SweepControl interval_control(const Arguments &a, const DiagramSource &source, const Diagram &diagram) {
    SweepControl control;
    control.rates = rate_specs(source, diagram);
    control.confidence = a.confidence;
    return control;
}

std::string settings_suffix(const std::vector<std::string> &settings);

// The journal's appending, then a JSON line for the item (--progress json).
std::function<void(const WorkItem &, const RunSummary &)> with_json_progress(
    std::function<void(const WorkItem &, const RunSummary &)> append, int planned) {
    return [append = std::move(append), planned](const WorkItem &item, const RunSummary &outcome) {
        append(item, outcome);
        json_progress().item_finished(item, planned);
    };
}

// Beside the probes: NAME_run.journal (with the --set values, as a sweep's
// table has them).
std::string run_journal_path(const Arguments &a) {
    const std::string dir = a.out.empty() ? "." : a.out;
    return (std::filesystem::path(dir) / (std::filesystem::path(a.diagram).stem().string() + "_run" +
                                          settings_suffix(a.settings) + ".journal"))
        .string();
}

JournalStart journal_start(const Arguments &a, const std::string &journal) {
    const JournalStart start = a.resume ? JournalStart::resume : a.extend ? JournalStart::extend : JournalStart::fresh;
    if (start == JournalStart::fresh && std::filesystem::exists(journal))
        std::cerr << "vexil-sim: " << journal << " is started afresh (--resume would have continued it)\n";
    return start;
}

int run_command(const Arguments &a, const DiagramSource &source, const std::vector<Setting> &settings) {
    Diagram diagram = evaluate(source, settings);
    for (const std::string &name : a.report) {
        if (diagram.find_block(name) < 0)
            throw DiagramError(diagram.file + ": --report " + name + ": no block of that name");
        diagram.report.push_back(name);
    }
    const SweepControl control = interval_control(a, source, diagram);
    if (a.command == "check") {
        Simulation sim(diagram, run_options(a));
        std::cout << diagram.file << ": ok; output jobs in this order:";
        for (const std::string &name : sim.data_order()) std::cout << " " << name;
        std::cout << "\n";
        return 0;
    }
    // Refused before the folder, the lock or the journal are touched.
    if (replicated(a.replicas) || mpi::distributed())
        check_memory_at_once({&diagram, 1}, a.replicas.replicas, a.threads);
    vexil::FolderLock lock;
    prepare_output_folder(a, !a.out.empty() || has_probes(diagram), lock);
    // Replicas keep a journal, as a sweep's points do.
    SweepControl journalled = control;
    std::unique_ptr<JournalWriter> writer;
    std::string journal;
    if (replicated(a.replicas) || mpi::distributed()) {
        if (!mpi::worker()) {
            SweepOptions one;
            one.replicas = a.replicas;
            one.settings = settings;
            one.run.libraries = a.libraries;
            one.control = control;
            journal = run_journal_path(a);
            writer = attach_journal(one, source, journal, journal_start(a, journal), a.plan);
            journalled = one.control;
            if (a.progress == "json") journalled.item_finished = with_json_progress(journalled.item_finished, a.replicas.replicas);
        }
        stop::watch(a.walltime);
    } else {
        stop::release_signals();
    }
    // The process's one run, on this thread: it has run no block yet.
    RunOptions options = run_options(a);
    options.on_calling_thread = true;
    const RunOutcome outcome = run_diagram(diagram, a.replicas, journalled, a.threads, options);
    if (writer) writer->finish();  // every item on the disk, or the reason it is not
    if (mpi::worker()) return 0;
    if (!outcome.partial.empty()) {
        clear_progress();
        std::cerr << "vexil-sim: partial: the run stopped (" << outcome.partial << ") before its replicas were "
                  << "decided; --resume continues from " << journal << "\n";
        return stop::kPartialStatus;
    }
    const RunSummary &s = outcome.summary;
    const int replicas = outcome.replicas;
    clear_progress();
    if (replicas != 1 && !a.json) std::cout << "replicas: " << replicas << "\n";
    if (a.json) {
        nlohmann::ordered_json j = summary_json(diagram, s);
        if (replicas != 1) j["replicas"] = replicas;
        std::cout << j.dump(2) << "\n";
    } else {
        print_summary(std::cout, diagram, s);
    }
    if (!s.ok) std::cerr << "vexil-sim: " << s.error << "\n";
    return s.ok ? 0 : 1;
}

// "_frames_10_mod.ipar_0_4" for --set frames=10 --set mod.ipar[0]=4: sweeps
// of one diagram under other settings do not overwrite each other's table.
std::string settings_suffix(const std::vector<std::string> &settings) {
    std::string suffix;
    for (const std::string &text : settings) {
        std::string part = "_";
        // Letters, digits, dots and hyphens stay, and every other character becomes one
        // underscore, so frames=10 gives _frames_10. The cast is needed because std::isalnum is
        // undefined for negative char values.
        for (char c : text) part += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ? c : '_';
        while (part.size() > 1 && part.back() == '_') part.pop_back();
        suffix += part;
    }
    return suffix;
}

std::string sweep_csv_path(const Arguments &a) {
    if (!a.csv.empty()) return a.csv;
    const std::string dir = a.out.empty() ? "." : a.out;
    return (std::filesystem::path(dir) /
            (std::filesystem::path(a.diagram).stem().string() + "_sweep" + settings_suffix(a.settings) + ".csv"))
        .string();
}

// Beside the table: NAME_sweep.journal, or NAME_sweep.shard2of3.journal.
std::string journal_path(const Arguments &a) {
    std::filesystem::path p(sweep_csv_path(a));
    std::string name = p.stem().string();
    if (a.shards > 1) name += ".shard" + std::to_string(a.shard + 1) + "of" + std::to_string(a.shards);
    return (p.parent_path() / (name + ".journal")).string();
}

// Whether the sweep keeps a journal: whenever it can be long or stopped.
bool keeps_journal(const Arguments &a) {
    return replicated(a.replicas) || mpi::distributed() || !a.stop_sweep.empty() || a.resume || a.extend ||
           a.rows_as_done || a.shards > 1 || a.walltime > 0.0 || !a.progress.empty();
}

// "partial: 2 of 6 points (SIGTERM); ..." for a table that is not whole.
std::string partial_note(const SweepTable &t, const std::string &journal) {
    if (t.partial.empty()) return "";
    std::string note = "partial: " + std::to_string(t.rows.size()) + " of " + std::to_string(t.points) + " points";
    if (t.partial == "running") return note + " so far (running)";
    note += " (stopped: " + t.partial + ")";
    if (!journal.empty()) note += "; --resume continues from " + journal;
    return note;
}

// Prints the table and writes its CSV and picture; the exit status.
int report_sweep(const Arguments &a, const Diagram &diagram, const PlotSpec &plot, const std::string &csv,
                 const SweepTable &table, const std::string &note) {
    const std::vector<SweepRow> &rows = table.rows;
    if (a.json) {
        nlohmann::ordered_json runs = nlohmann::ordered_json::array();
        for (const SweepRow &r : rows) {
            nlohmann::ordered_json run = summary_json(diagram, r.summary);
            run[a.variable] = r.value;
            if (r.replicas != 1) run["replicas"] = r.replicas;
            runs.push_back(run);
        }
        // A partial sweep is no list of runs that looks whole.
        if (note.empty()) std::cout << runs.dump(2) << "\n";
        else std::cout << nlohmann::ordered_json{{"partial", note}, {"runs", runs}}.dump(2) << "\n";
    } else {
        print_sweep_table(std::cout, a.variable, rows, note);
    }
    write_sweep_csv(csv, a.variable, rows, note);
    if (!a.json) std::cout << "table written to " << csv << "\n";
    if (!a.plot.empty()) {
        write_sweep_plot(a.plot, a.variable, rows, plot, !note.empty());
        if (!a.json) std::cout << "plot drawn in " << a.plot << "\n";
    }
    std::cout.flush();
    if (table.cut && !rows.empty())
        std::cerr << "vexil-sim: --stop-sweep held at " << a.variable << " = " << rows.back().value
                  << ": the later points were not run\n";
    if (!note.empty()) {
        std::cerr << "vexil-sim: " << note << "\n";
        return stop::kPartialStatus;
    }
    bool ok = true;
    for (const SweepRow &r : rows)
        if (!r.summary.ok) {
            std::cerr << "vexil-sim: " << a.variable << " = " << r.value << ": " << r.summary.error << "\n";
            ok = false;
        }
    return ok ? 0 : 1;
}

int sweep_command(const Arguments &a, const DiagramSource &source, const std::vector<Setting> &settings,
                  const std::vector<JournalContents> *merged = nullptr) {
    check_swept_variable(source, a.variable);
    SweepOptions o;
    o.variable = a.variable;
    try {
        o.values = parse_values(a.values);
    } catch (const std::invalid_argument &e) {
        usage_error(e.what());
    }
    o.threads = a.threads;
    o.replicas = a.replicas;
    o.settings = settings;
    o.run = run_options(a);
    o.run.progress = nullptr;  // one line for the whole sweep instead
    o.progress = [](int done, int total) { progress().items(done, total); };
    // What to draw is checked before the runs, not after them.
    const Diagram first = evaluate(source, settings);
    const PlotSpec plot = a.plot.empty() ? PlotSpec{} : plot_spec(source, first);
    o.control = interval_control(a, source, first);
    o.control.stop_sweep = a.stop_sweep;
    o.control.shard = a.shard;
    o.control.shards = a.shards;
    // Every point evaluated and the runs shown to fit before any file is
    // created or truncated: a refused sweep leaves a journal to resume.
    SweepPoints points = prepare_sweep(source, o);
    vexil::FolderLock lock;
    prepare_output_folder(a, a.csv.empty() || !a.out.empty() || has_probes(first), lock);
    const std::string csv = sweep_csv_path(a);
    const bool speaks = !mpi::worker();
    if (speaks) {
        check_output_file(csv);
        if (!a.plot.empty()) check_output_file(a.plot);
    }
    std::string journal;
    std::unique_ptr<JournalWriter> writer;
    if (merged) {
        restore_shards(o, source, *merged);
    } else if (keeps_journal(a) && speaks) {
        journal = journal_path(a);
        writer = attach_journal(o, source, journal, journal_start(a, journal), a.plan);
        if (a.progress == "json")
            o.control.item_finished = with_json_progress(o.control.item_finished,
                                                         static_cast<int>(o.values.size()) * a.replicas.replicas);
    }
    if (keeps_journal(a) || merged) stop::watch(a.walltime);
    else stop::release_signals();
    const bool shard = a.shards > 1;
    std::function<void(const SweepTable &)> rows_done;
    if (a.rows_as_done && !shard)
        rows_done = [&](const SweepTable &t) { write_sweep_csv(csv, a.variable, t.rows, partial_note(t, journal)); };
    // The table, its CSV and its picture: at the end, or at once when a
    // second signal drops the items still running.
    auto report = [&](const SweepTable &table) {
        clear_progress();
        if (shard) {
            std::cout << "shard " << a.shard + 1 << " of " << a.shards << ": items written to " << journal
                      << "; vexil-sim merge with the other shards' journals gives the sweep's table" << std::endl;
            if (table.partial.empty()) return 0;
            std::cerr << "vexil-sim: shard stopped (" << table.partial << "); --resume continues it\n";
            return stop::kPartialStatus;
        }
        return report_sweep(a, first, plot, csv, table, partial_note(table, journal));
    };
    const SweepTable table = run_sweep_table(std::move(points), o, rows_done, [&](const SweepTable &t) { report(t); });
    if (writer) writer->finish();
    if (!speaks) return table.partial.empty() ? 0 : stop::kPartialStatus;  // rank 0 reports
    return report(table);
}

// blocks, describe, docs: the catalogue for people, no diagram involved.
int catalogue_command(const std::vector<std::string> &args) {
    const std::string &command = args[0];
    if (args.size() > 2) usage_error(command + " takes at most one argument");
    const std::string argument = args.size() > 1 ? args[1] : "";
    try {
        if (command == "blocks") {
            std::cout << palette_listing(palette(), argument);
        } else if (command == "describe") {
            if (argument.empty()) usage_error("describe needs a block name");
            std::cout << block_description(palette(), argument);
        } else if (argument.empty()) {
            std::cout << blocks_markdown(palette());
        } else {
            if (const std::string error = vexil::write_whole_file(argument, blocks_markdown(palette()));
                !error.empty())
                throw std::runtime_error(error);
        }
    } catch (const std::invalid_argument &e) {
        std::cerr << "vexil-sim: " << e.what() << "\n";
        return 2;
    } catch (const std::exception &e) {
        std::cerr << "vexil-sim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

// Declared here because main calls it. The unnamed namespace after main is the same one reopened,
// so the definition there belongs to this declaration.
int run_program(const Arguments &a);

// plot: sweep tables drawn together, no diagram involved.
int plot_command(const std::vector<std::string> &args) {
    std::vector<std::string> files, labels, only;
    std::string out = "plot.svg", title, x_label, y_label;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &s = args[i];
        auto value = [&]() -> const std::string & {
            if (i + 1 >= args.size()) usage_error(s + " needs a value");
            return args[++i];
        };
        if (s == "--label") labels.push_back(value());
        else if (s == "--y") only.push_back(value());
        else if (s == "--out") out = value();
        else if (s == "--title") title = value();
        else if (s == "--x-label") x_label = value();
        else if (s == "--y-label") y_label = value();
        else if (s.rfind("--", 0) == 0) usage_error("unknown option " + s + " for plot");
        else files.push_back(s);
    }
    if (files.empty()) usage_error("plot needs at least one table (a sweep's CSV file)");
    if (labels.size() > files.size()) usage_error("more labels than tables");
    try {
        Figure figure = figure_of_tables(files, labels, only);
        if (!title.empty()) figure.title = title;
        if (!x_label.empty()) figure.x_label = x_label;
        figure.y_label = y_label;
        write_figure(out, figure);
        std::cout << "plot drawn in " << out << "\n";
    } catch (const std::exception &e) {
        std::cerr << "vexil-sim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

// A summary or table that did not reach a full disk or a closed pipe is a
// failure, not a success.
int standard_output_written(int status) {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "vexil-sim: cannot write the standard output: %s\n",
                 errno != 0 ? std::strerror(errno) : "write error");
    return status != 0 ? status : 1;
}

// The sweep whose shards wrote these journals, made from their items alone.
int merge_command(const Arguments &m) {
    if (mpi::distributed()) usage_error("merge runs as one process");
    std::vector<JournalContents> journals;
    for (const std::string &path : m.journals) {
        try {
            journals.push_back(read_journal(path));
        } catch (const std::runtime_error &e) {
            throw DiagramError(e.what());
        }
    }
    Arguments a = parse_arguments(plan_arguments(journals.front()));
    if (a.command != "sweep") throw DiagramError("journal " + m.journals.front() + " is not a sweep's");
    a.shard = 0;
    a.shards = 1;
    std::vector<Setting> settings;
    for (const std::string &s : a.settings) settings.push_back(parse_setting(s));
    return sweep_command(a, read_diagram_file(a.diagram), settings, &journals);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && (std::strcmp(argv[1], "blocks") == 0 || std::strcmp(argv[1], "describe") == 0 ||
                     std::strcmp(argv[1], "docs") == 0))
        return standard_output_written(catalogue_command(std::vector<std::string>(argv + 1, argv + argc)));
    if (argc > 1 && std::strcmp(argv[1], "plot") == 0)
        return standard_output_written(plot_command(std::vector<std::string>(argv + 1, argv + argc)));
    vexil::remove_output_temporaries_on_signals();
    // Before any thread starts (MPI's too): SIGINT and SIGTERM go to the
    // one thread that waits for them, or act as always (orderly_stop.h).
    stop::block_signals();
    mpi::start(&argc, &argv);
    // The other ranks of an MPI job run work items; rank 0 alone speaks.
    if (mpi::worker()) std::cout.setstate(std::ios::failbit);
    const Arguments a = parse_arguments(std::vector<std::string>(argv + 1, argv + argc));
    progress();  // their clocks start with the work
    json_progress();
    int status = run_program(a);
    mpi::stop();
    return standard_output_written(status);
}

namespace {

// What every rank of an MPI job must share: the command line, the diagram
// as read, and the program itself.
std::string job_identity(const Arguments &a, const std::string &diagram) {
    std::string identity;
    for (const std::string &word : a.words) identity += word + '\0';
    identity += diagram + '\0';
    return identity + program_identity();
}

int run_program(const Arguments &a) {
    const bool speaks = !mpi::worker();
    try {
        std::vector<Setting> settings;
        for (const std::string &s : a.settings) {
            try {
                settings.push_back(parse_setting(s));
            } catch (const std::invalid_argument &e) {
                usage_error(abridged(e.what()));
            }
        }
        if (a.command == "merge") return merge_command(a);
        // Every rank of an MPI job reads the file; they must have read the
        // same one, under the same options, with the same program.
        DiagramSource source;
        std::string unreadable;
        try {
            source = read_diagram_file(a.diagram);
        } catch (const DiagramError &e) {
            unreadable = e.what();
        }
        if (mpi::distributed()) mpi::agree(job_identity(a, unreadable.empty() ? source.json.dump() : unreadable));
        if (!unreadable.empty()) throw DiagramError(unreadable);
        if (a.command == "check") stop::release_signals();  // run and sweep choose (orderly_stop.h)
        return a.command == "sweep" ? sweep_command(a, source, settings) : run_command(a, source, settings);
    } catch (const DiagramError &e) {
        clear_progress();
        if (speaks) std::cerr << "vexil-sim: " << abridged(e.what()) << "\n";
        return 2;
    } catch (const WorkItemError &e) {
        // One work item failed: the job stops, and no table is printed as
        // if it were complete.
        clear_progress();
        if (speaks) std::cerr << "vexil-sim: " << abridged(e.what()) << "\n";
        return 1;
    } catch (const std::exception &e) {
        clear_progress();
        if (speaks) std::cerr << "vexil-sim: " << abridged(e.what()) << "\n";
        return 1;
    }
}

}  // namespace
