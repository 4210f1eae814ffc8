// vexil_fuzz: hostile records for every export of libvexil_c.
//
// For each export of the catalogue, a seeded series of cases: a record (the
// default the catalogue lays out, one near it or otherwise fitting, one
// whose values address beyond its counts, one cut below its layout, or
// anything at all), a sequence of jobs as a host would run them, and now
// and then the k-th host or C++ heap allocation of the case failing.  Every
// call is watched: the sanitizers catch what it touches outside its arrays;
// the program checks that it returns within two seconds, gives back its
// scratch memory, leaves what the host owns alone, reports -16 exactly when
// an allocation failed, and writes nothing once it has reported an error
// (README.md lists every check).  A finding prints the export, the job, the
// seed, the case and the record, and the command that replays it.
//
//   vexil_fuzz [--family NAME]... [--export NAME]... [--skip NAME,...]
//              [--seed S] [--cases N] [--case C] [--catalogue DIR] [--library PATH]
//
// --library and --catalogue fuzz another library of blocks (the fuzzer's
// own test gives it blocks with known faults).
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "block_harness.h"
#include "catalogue_list.h"
#include "default_records.h"
#include "exact_call.h"
#include "hostile_record.h"
#include "plain_exports.h"
#include "watched_host.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace vexil::fuzz {
namespace {

struct Options {
    std::string catalogue = VEXIL_CATALOGUE_DIR;
    std::string library;  // empty: libvexil_c.so
    std::set<std::string> families, exports, skip;
    uint64_t seed = 1;
    long cases = 400;
    long only_case = -1;  // run cases 0 ... only_case (a replay)
};

// ---- what is being called, for a report written while the process dies

std::string g_case_context;        // export, seed, case, record, jobs
std::atomic<int> g_job{0}, g_call_index{0};
std::atomic<int64_t> g_call_started{0};  // steady-clock ns, 0 between calls
constexpr int64_t kHangNs = 2'000'000'000;
constexpr int kFindingsStatus = 10, kHangStatus = 11;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Allocates nothing: it may run inside a dying block call, whose heap the
// case may be making fail.
void write_context(const char *what) {
    char head[512];
    const int n = std::snprintf(head, sizeof head, "\nFINDING %s: job %d (call %d of the case)\n",
                                what, g_job.load(), g_call_index.load());
    (void)!write(2, head, static_cast<size_t>(std::min<int>(n, sizeof head - 1)));
    (void)!write(2, g_case_context.data(), g_case_context.size());
    (void)!write(2, "\n", 1);
}

#if defined(__SANITIZE_ADDRESS__)
void on_sanitizer_death() { write_context("sanitizer report above"); }
#endif

[[maybe_unused]] void on_fatal_signal(int sig) {
    write_context(strsignal(sig));
    signal(sig, SIG_DFL);
    raise(sig);
}

// A call that runs past the limit never ends as far as a host can tell:
// report it and stop the program, since the call cannot be taken back.
void watchdog() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int64_t started = g_call_started.load();
        if (started != 0 && now_ns() - started > kHangNs) {
            write_context("call still running after 2 s");
            _exit(kHangStatus);
        }
    }
}

// Some blocks write a diagnostic line to standard error at every call, in
// formats of their own; thousands of them would bury the findings.  The
// child's standard error comes through a pipe, and the parent passes on
// everything but those lines.
bool block_diagnostic(const std::string &line) {
    static const char *const formats[] = {"gain : nu=", "z: nu=", "flag=", "stockbit y=",
                                          "u[0]="};
    for (const char *f : formats)
        if (line.rfind(f, 0) == 0) return true;
    return false;
}

void pass_on_child_output(int from) {
    FILE *in = fdopen(from, "r");
    char *line = nullptr;
    size_t capacity = 0;
    for (ssize_t n; (n = getline(&line, &capacity, in)) > 0;)
        if (!block_diagnostic(std::string(line, static_cast<size_t>(n))))
            (void)!write(2, line, static_cast<size_t>(n));
    std::free(line);
    std::fclose(in);
}

uint64_t mix(uint64_t a, uint64_t b) {
    uint64_t z = a + 0x9E3779B97F4A7C15ull * (b + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t name_hash(const std::string &s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char ch : s) h = (h ^ ch) * 1099511628211ull;
    return h;
}

// ---- one case

struct Findings {
    long count = 0;
    int printed = 0;
};

struct Case {
    const Export *what = nullptr;
    long index = 0;
    Kind kind = Kind::fitting;
    Record record;
    std::vector<int> jobs;
    long fail_from = 0;  // host scratch allocations
    int fail_count = 0;
    long heap_fail_from = 0;  // the C++ heap of the block and its kernels
    int heap_fail_count = 0;
};

std::string replay_line(const Case &k, uint64_t run_seed) {
    std::string s = "  replay: vexil_fuzz --export ";
    s += k.what->name;
    s += " --seed ";
    s += std::to_string(run_seed);
    s += " --case ";
    s += std::to_string(k.index);
    return s;
}

// " allocations A to B fail" for an injected failure, else nothing.
std::string failing_range(const char *which, long from, int count) {
    if (from <= 0) return {};
    std::string s = ", ";
    s += which;
    s += " allocations ";
    s += std::to_string(from);
    s += " to ";
    s += std::to_string(from + count - 1);
    s += " fail";
    return s;
}

std::string case_context(const Case &k, uint64_t run_seed, const std::string &record_text) {
    std::string s = "  export ";
    s += k.what->name;
    s += " (";
    s += k.what->form;
    s += "), seed ";
    s += std::to_string(run_seed);
    s += ", case ";
    s += std::to_string(k.index);
    s += " (";
    s += kind_name(k.kind);
    s += ")\n";
    s += replay_line(k, run_seed);
    s += "\n  jobs: [";
    for (size_t i = 0; i < k.jobs.size(); ++i) {
        if (i) s += ',';
        s += std::to_string(k.jobs[i]);
    }
    s += ']';
    s += failing_range("host", k.fail_from, k.fail_count);
    s += failing_range("heap", k.heap_fail_from, k.heap_fail_count);
    s += "\n  record: ";
    s += record_text;
    return s;
}

void report(Findings &f, const std::string &what) {
    ++f.count;
    if (f.printed++ < 8) write_context(what.c_str());
}

std::vector<int> host_jobs(Choices &c, const Record &r) {
    std::vector<int> jobs;
    if (!c.one_in(10)) jobs.push_back(4);
    if (c.one_in(2)) jobs.push_back(6);
    const int rounds = c.between(1, 4);
    for (int i = 0; i < rounds; ++i) {
        if (!r.x.empty() && c.one_in(2)) jobs.push_back(0);
        jobs.push_back(1);
        if (!r.evout.empty() || c.one_in(4)) jobs.push_back(3);
        jobs.push_back(2);
    }
    if (c.one_in(2)) jobs.push_back(5);
    if (c.one_in(8)) {  // a job code no block acts on
        static const std::vector<int> odd = {-1, 7, 9, 100, -2147483647 - 1};
        jobs.insert(jobs.begin() + static_cast<long>(c.below(jobs.size() + 1)), c.pick(odd));
    }
    return jobs;
}

bool same_bytes(const std::vector<double> &a, const std::vector<double> &b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// What a refusing call must have left alone.
struct Snapshot {
    std::vector<double> z, x, evout;
    std::vector<std::vector<double>> out;
    explicit Snapshot(const Record &r) : z(r.z), x(r.x), evout(r.evout), out(r.out) {}
    std::string changed(const Record &r, bool outputs_may_change) const {
        std::string s;
        if (!same_bytes(z, r.z)) s += " z";
        if (!same_bytes(x, r.x)) s += " x";
        if (!same_bytes(evout, r.evout)) s += " event dates";
        if (!outputs_may_change)
            for (size_t i = 0; i < out.size(); ++i)
                if (!same_bytes(out[i], r.out[i])) s += " output " + std::to_string(i + 1);
        return s;
    }
};

// Runs the case's jobs; true when the block accepted every call.
bool run_block_case(void *fn, Case &k, uint64_t run_seed, Findings &f) {
    start_case();
    fail_allocations_from(k.fail_from, k.fail_count);
    fail_heap_from(k.heap_fail_from, k.heap_fail_count);
    g_case_context = case_context(k, run_seed, describe(k.record));
    Record r = k.record;
    WorkSlot work;
    bool accepted = true;
    double t = 0.0;
    for (size_t i = 0; i < k.jobs.size(); ++i) {
        const int job = k.jobs[i];
        g_job = job;
        g_call_index = static_cast<int>(i + 1);
        if (job == 1) t += 1.0;
        if (!r.evout.empty() && job == 3)
            std::fill(r.evout.begin(), r.evout.end(), r.form == Form::record ? -1.0 : -1e300);
        const Snapshot before(r);
        take_call_watch();
        g_call_started = now_ns();
        bool escaped = false;
        HostOwnedChanges host_owned;
        try {
            host_owned = call_exact(fn, r, job, t, work);
        } catch (...) {
            escaped = true;
        }
        g_call_started = 0;
        if (escaped) report(f, "let an exception out of the call");
        if (!host_owned.empty()) report(f, "wrote what the host owns: " + host_owned);
        const CallWatch w = take_call_watch();

        if (bytes_held() != 0) {
            report(f, "kept " + std::to_string(bytes_held()) +
                          " bytes of host scratch memory after the call");
            release_all();
        }
        for (int size : w.bad_sizes)
            report(f, "asked the host for " + std::to_string(size) + " bytes");
        if (w.foreign_frees > 0) report(f, "gave back memory the host never handed out");
        if (w.failed_host_allocations > 0 &&
            std::find(w.errors.begin(), w.errors.end(), VEXIL_ERROR_MEMORY) == w.errors.end())
            report(f, "went on without reporting -16 when the host had no memory");
        if (w.errors.empty()) continue;
        accepted = false;
        if (w.errors.size() > 1)
            report(f, "reported " + std::to_string(w.errors.size()) + " errors in one call");
        const int code = w.errors.front();
        if (code == VEXIL_ERROR_MEMORY && w.failed_allocations == 0)
            report(f, "reported -16 without a failed allocation");
        // The FFT block's outputs hold the copies of its inputs when its
        // scratch area cannot be had; nothing else may change on an error.
        const bool copies_made = code == VEXIL_ERROR_MEMORY && k.what->name == "fftcmplx";
        const std::string changed = before.changed(r, copies_made);
        if (!changed.empty())
            report(f, "wrote" + changed + " while reporting error " + std::to_string(code));
    }
    return accepted && k.fail_from == 0 && k.heap_fail_from == 0;
}

Case make_case(const Export &e, long index,
               const std::vector<Record> &corpus, const std::optional<Record> &layout_default,
               Choices &c) {
    Case k;
    k.what = &e;
    k.index = index;
    const Form form = e.form == "arglist" ? Form::arglist : Form::record;
    const uint64_t roll = c.below(100);
    if (corpus.empty()) {
        k.kind = roll < 80 ? Kind::fitting : Kind::anything;
    } else {
        k.kind = roll < 30   ? Kind::fitting
                 : roll < 60 ? Kind::beyond_counts
                 : roll < 85 ? Kind::below_layout
                             : Kind::anything;
    }
    if (layout_default && (index == 0 || (k.kind == Kind::fitting && c.one_in(2))))
        k.kind = Kind::layout_default;
    switch (k.kind) {
        case Kind::layout_default:
            if (index == 0) {  // the default as it stands, nothing failing
                k.record = *layout_default;
                k.jobs = host_jobs(c, k.record);
                return k;
            }
            k.record = near_default(c, *layout_default);
            break;
        case Kind::fitting: k.record = fitting_record(c, form); break;
        case Kind::beyond_counts: k.record = beyond_counts(c, c.pick(corpus)); break;
        case Kind::below_layout: k.record = below_layout(c, c.pick(corpus)); break;
        case Kind::anything: k.record = anything(c, form); break;
    }
    if (c.one_in(4)) {
        k.fail_from = c.between(1, 3);
        k.fail_count = c.one_in(2) ? 1 : 3;
    }
    if (c.one_in(6)) {
        k.heap_fail_from = c.between(1, 3);
        k.heap_fail_count = c.one_in(2) ? 1 : 1000;
    }
    k.jobs = host_jobs(c, k.record);
    return k;
}

long campaign(const Export &e, const Options &o) {
    void *fn = nullptr;
    if (o.library.empty()) {
        fn = vexil::test::vexil_c().symbol(e.name.c_str());
    } else if (void *lib = dlopen(o.library.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        fn = dlsym(lib, e.name.c_str());
    }
    if (fn == nullptr) {
        std::fprintf(stderr, "vexil_fuzz: no function %s\n", e.name.c_str());
        return 1;
    }
    const uint64_t export_seed = mix(o.seed, name_hash(e.name));
    const long last = o.only_case >= 0 ? o.only_case : o.cases - 1;
    Findings f;
    std::vector<Record> corpus;
    const std::optional<Record> layout_default =
        e.kind == "block" ? default_record(o.catalogue, e.name) : std::nullopt;
    bool default_accepted = false;
    for (long i = 0; i <= last; ++i) {
        Choices c(mix(export_seed, static_cast<uint64_t>(i)));
        if (e.kind != "block") {
            Case k;
            k.what = &e;
            k.index = i;
            k.kind = Kind::anything;
            const Announce announce = [&](const std::string &args) {
                g_case_context = case_context(k, o.seed, args);
                g_job = 0;
                g_call_index = 1;
                g_call_started = now_ns();
            };
            if (!call_plain(e.name, fn, c, announce)) {
                report(f, "the fuzzer has no way to call this " + e.kind);
                return f.count;
            }
            g_call_started = 0;
            continue;
        }
        Case k = make_case(e, i, corpus, layout_default, c);
        const bool accepted = run_block_case(fn, k, o.seed, f);
        if (k.kind == Kind::layout_default && i == 0) default_accepted = accepted;
        // Records the block accepted are the ones worth mutating: their
        // values reach past the first checks.
        if (accepted) {
            if (corpus.size() < 64)
                corpus.push_back(k.record);
            else
                corpus[c.below(corpus.size())] = k.record;
        }
    }
    std::string summary = e.name;
    summary += ": ";
    summary += std::to_string(last + 1);
    summary += " cases, ";
    summary += std::to_string(corpus.size());
    summary += " accepted records kept, ";
    summary += std::to_string(f.count);
    summary += " findings";
    if (layout_default)
        summary += default_accepted ? "; layout default accepted" : "; layout default REFUSED";
    summary += '\n';
    (void)!write(2, summary.data(), summary.size());
    return f.count;
}

std::set<std::string> split(const std::string &s) {
    std::set<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        const size_t comma = s.find(',', start);
        const std::string item = s.substr(start, comma == std::string::npos ? comma : comma - start);
        if (!item.empty()) out.insert(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

Options parse(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vexil_fuzz: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--family") {
            for (auto &s : split(value())) o.families.insert(s);
        } else if (a == "--export") {
            for (auto &s : split(value())) o.exports.insert(s);
        } else if (a == "--skip") {
            for (auto &s : split(value())) o.skip.insert(s);
        } else if (a == "--seed") {
            o.seed = std::stoull(value());
        } else if (a == "--cases") {
            o.cases = std::stol(value());
        } else if (a == "--case") {
            o.only_case = std::stol(value());
        } else if (a == "--catalogue") {
            o.catalogue = value();
        } else if (a == "--library") {
            o.library = value();
        } else {
            std::fprintf(stderr,
                         "usage: vexil_fuzz [--family F] [--export NAME] [--skip A,B] "
                         "[--seed S] [--cases N] [--case C] [--catalogue DIR] "
                         "[--library PATH]\n");
            std::exit(2);
        }
    }
    return o;
}

}  // namespace
}  // namespace vexil::fuzz

// Runs one export's campaign in a child process: a crash or a hang ends
// that export only, the others still run, and every export starts from a
// fresh process (random sources, host state and module storage as a replay
// finds them).  Returns a line for the summary, empty when clean.
static std::string campaign_in_child(const vexil::fuzz::Export &e,
                                     const vexil::fuzz::Options &o) {
    using namespace vexil::fuzz;
    std::fflush(nullptr);
    int output[2];
    if (pipe(output) != 0) return e.name + ": cannot make a pipe";
    const pid_t child = fork();
    if (child < 0) return e.name + ": cannot fork";
    if (child == 0) {
        close(output[0]);
        dup2(output[1], 2);
        close(output[1]);
        std::thread(watchdog).detach();
        const long n = campaign(e, o);
        std::fflush(nullptr);
        // exit, not _exit: the leak checker runs at exit.
        std::exit(n == 0 ? 0 : kFindingsStatus);
    }
    close(output[1]);
    pass_on_child_output(output[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    if (WIFSIGNALED(status)) return e.name + ": died of " + strsignal(WTERMSIG(status));
    const int code = WEXITSTATUS(status);
    if (code == kFindingsStatus) return e.name + ": findings (above)";
    if (code == kHangStatus) return e.name + ": a call hung (above)";
    return e.name + ": stopped with status " + std::to_string(code) +
           " (sanitizer or leak report above)";
}

int main(int argc, char **argv) {
    using namespace vexil::fuzz;
    const Options o = parse(argc, argv);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(on_sanitizer_death);
    // GCC links the undefined-behaviour sanitizer as a runtime of its own,
    // with its own death callback.
    if (void *ubsan = dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD))
        if (void *set = dlsym(ubsan, "__sanitizer_set_death_callback"))
            reinterpret_cast<void (*)(void (*)())>(set)(on_sanitizer_death);
#else
    // Without a sanitizer, a crash still names its case.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) signal(sig, on_fatal_signal);
#endif

    const auto all = read_catalogue(o.catalogue);
    std::vector<std::string> failed;
    long run = 0;
    for (const auto &e : all) {
        if (!o.families.empty() && !o.families.count(e.family)) continue;
        if (!o.exports.empty() && !o.exports.count(e.name)) continue;
        if (o.skip.count(e.name)) {
            std::fprintf(stderr, "%-16s skipped\n", e.name.c_str());
            continue;
        }
        const std::string outcome = campaign_in_child(e, o);
        if (!outcome.empty()) failed.push_back(outcome);
        ++run;
    }
    if (run == 0) {
        std::fprintf(stderr, "vexil_fuzz: no export selected\n");
        return 2;
    }
    std::fprintf(stderr, "vexil_fuzz: %ld exports, %zu with findings\n", run, failed.size());
    for (auto &f : failed) std::fprintf(stderr, "  %s\n", f.c_str());
    return failed.empty() ? 0 : 1;
}
