#include "mpi_jobs.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <sstream>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <vexil_common/output_file.h>

#include "orderly_stop.h"
#include "run_identity.h"

#ifdef VEXIL_WITH_MPI
#include <dlfcn.h>

#include <filesystem>

#include "mpi_transport.h"
#endif

namespace vexil::sim::mpi {
namespace {

using Json = nlohmann::json;

// Doubles travel as the integers that hold their bits, because JSON has no NaN or infinity and
// decimal text could change the last digit. For example, 1.0 becomes 4607182418800017408.
// doubles_of is the exact inverse.
Json bits_of(const std::vector<double> &v) {
    Json a = Json::array();
    for (double d : v) {
        std::uint64_t b;
        std::memcpy(&b, &d, sizeof b);
        a.push_back(b);
    }
    return a;
}

std::vector<double> doubles_of(const Json &a) {
    std::vector<double> v;
    for (const Json &e : a) {
        const std::uint64_t b = e.get<std::uint64_t>();
        double d;
        std::memcpy(&d, &b, sizeof d);
        v.push_back(d);
    }
    return v;
}

}  // namespace

std::string encode(const RunSummary &s) {
    Json j;
    j["ok"] = s.ok;
    j["error"] = s.error;
    j["scalars"] = bits_of({s.final_time, s.result_inputs.t_end, s.result_inputs.activations, s.result_inputs.runs});
    j["counts"] = {s.activations, s.events, s.block_calls};
    Json reported = Json::array();
    for (const BlockState &b : s.reported)
        reported.push_back({{"name", b.name}, {"activations", b.activations}, {"z", bits_of(b.z)},
                            {"x", bits_of(b.x)}});
    j["reported"] = reported;
    j["values"] = bits_of(s.result_inputs.values);
    j["probes"] = s.probe_files;
    j["pictures"] = s.pictures;
    j["warnings"] = s.warnings;
    return j.dump();
}

RunSummary decode(const std::string &text) {
    const Json j = Json::parse(text);
    RunSummary s;
    s.ok = j.at("ok").get<bool>();
    s.error = j.at("error").get<std::string>();
    const std::vector<double> scalars = doubles_of(j.at("scalars"));
    s.final_time = scalars.at(0);
    s.result_inputs.t_end = scalars.at(1);
    s.result_inputs.activations = scalars.at(2);
    s.result_inputs.runs = scalars.size() > 3 ? scalars[3] : 1.0;  // one run, in outcomes written before runs were
    s.activations = j.at("counts").at(0).get<long>();
    s.events = j.at("counts").at(1).get<long>();
    s.block_calls = j.at("counts").at(2).get<long>();
    for (const Json &b : j.at("reported"))
        s.reported.push_back(BlockState{b.at("name").get<std::string>(), b.at("activations").get<long>(),
                                        doubles_of(b.at("z")), doubles_of(b.at("x"))});
    s.result_inputs.values = doubles_of(j.at("values"));
    s.probe_files = j.at("probes").get<std::vector<std::string>>();
    s.pictures = j.at("pictures").get<std::vector<std::string>>();
    s.warnings = j.at("warnings").get<std::vector<std::string>>();
    return s;
}

#ifndef VEXIL_WITH_MPI

void agree(const std::string &) {}
void start(int *, char ***) {}
void stop() {}
bool distributed() { return false; }
bool worker() { return false; }
std::vector<PointOutcome> run_replicas(const std::vector<PointWork> &points,
                                       const ReplicaSettings &settings, int threads,
                                       const RunOptions &options,
                                       const std::function<void(int, int)> &progress) {
    return vexil::sim::run_replicas(points, settings, threads, options, progress);
}
void run_items(ReplicaScheduler &scheduler, const std::vector<PointWork> &points, int threads,
               const RunOptions &options, const std::function<void(int, int)> &progress) {
    run_local_items(scheduler, points, threads, options, progress);
}
void set_items_per_request(int) {}

#else

namespace {

bool started = false;
const VexilMpiTransport *mpi = nullptr;  // loaded by start()
int my_rank = 0;
int ranks = 1;

// kReady carries "1" when the rank asks ahead (it still runs an item), ""
// when it has nothing to run; kLater answers a request ahead near the end.
enum Tag { kReady = 1, kResult = 2, kItem = 3, kStop = 4, kLater = 5 };

// What a rank that dies on a signal says before it goes: the item it was
// running.  Written with write(2), the one output a signal handler may use.
char last_words[256];
// Zero means that no item is running, and the handler then writes nothing.
std::size_t last_words_length = 0;

extern "C" void say_last_words(int sig) {
    vexil::remove_output_temporaries();
    if (last_words_length > 0) {
        ssize_t ignored = write(STDERR_FILENO, last_words, last_words_length);
        (void)ignored;
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void note_item(const PointWork &point, const WorkItem &item) {
    // The message is formatted before the run, since snprintf is not allowed in a signal handler.
    // Rank 2 with replica 5 and no label gives "rank 2 died running replica 5". The temporary
    // string lives until the call ends, so its c_str() is valid here.
    const int n = std::snprintf(last_words, sizeof last_words,
                                "vexil-sim: rank %d died running %s%sreplica %d\n", my_rank,
                                point.label.empty() ? "" : ("point " + point.label).c_str(),
                                point.label.empty() ? "" : ", ", item.replica);
    last_words_length = n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Every signal that can be caught and would end a rank: the rank names
// the items it knows of whatever ended it.  SIGINT and SIGTERM, while an
// orderly stop waits for them, never reach a handler.
constexpr int kEndingSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGTRAP,   SIGSYS,
                                  SIGTERM, SIGINT,  SIGHUP,  SIGQUIT, SIGPIPE, SIGALRM,   SIGUSR1,
                                  SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

// Rank 0's items in flight, as far as it knows: handed out to a rank and
// not answered yet, or run by its own threads.  Slots of atomics (a point
// below 0 is free), so that a signal handler can read them.
struct Flight {
    std::atomic<int> point{-1};
    std::atomic<int> replica{0}, rank{0};
};
constexpr int kFlights = 4096;
Flight flights[kFlights];
const std::vector<PointWork> *flight_points = nullptr;

void take_off(const WorkItem &w, int rank) {
    for (Flight &f : flights) {
        int free = -1;
        if (!f.point.compare_exchange_strong(free, -2)) continue;
        f.replica.store(w.replica);
        f.rank.store(rank);
        f.point.store(w.point);
        return;
    }
}

void land(const WorkItem &w) {
    for (Flight &f : flights) {
        int point = w.point;
        if (f.replica.load() == w.replica && f.point.compare_exchange_strong(point, -1)) return;
    }
}

// "vexil-sim: rank 0 died with items in flight: point EbN0dB=2, replica 0
// on rank 1; ...", made and written without allocating.
extern "C" void say_items_in_flight(int sig) {
    vexil::remove_output_temporaries();
    char text[4096];
    std::size_t length = 0;
    auto put = [&](std::string_view part) {
        const std::size_t n = std::min(part.size(), sizeof text - length);
        std::memcpy(text + length, part.data(), n);
        length += n;
    };
    auto put_number = [&](long long value) {
        char digits[24];
        put(std::string_view(digits, static_cast<std::size_t>(std::to_chars(digits, digits + 24, value).ptr - digits)));
    };
    int listed = 0, more = 0;
    for (const Flight &f : flights) {
        const int point = f.point.load();
        if (point < 0) continue;
        if (length + 200 > sizeof text) {
            ++more;
            continue;
        }
        put(listed++ == 0 ? "vexil-sim: rank 0 died with items in flight: " : "; ");
        const std::string &label = (*flight_points)[static_cast<std::size_t>(point)].label;
        if (!label.empty() && label.size() < 100) {
            put("point ");
            put(label);
            put(", ");
        }
        put("replica ");
        put_number(f.replica.load());
        put(" on rank ");
        put_number(f.rank.load());
    }
    if (listed > 0) {
        if (more > 0) {
            put("; and ");
            put_number(more);
            put(" more");
        }
        put("\n");
        ssize_t ignored = write(STDERR_FILENO, text, length);
        (void)ignored;
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// While rank 0 leads, the signals that end it name its items in flight.
class FlightsNamed {
public:
    explicit FlightsNamed(const std::vector<PointWork> &points) {
        flight_points = &points;
        struct sigaction named {};
        named.sa_handler = say_items_in_flight;
        sigemptyset(&named.sa_mask);
        for (std::size_t k = 0; k < std::size(kEndingSignals); ++k) sigaction(kEndingSignals[k], &named, &before_[k]);
    }
    ~FlightsNamed() {
        for (std::size_t k = 0; k < std::size(kEndingSignals); ++k) sigaction(kEndingSignals[k], &before_[k], nullptr);
        for (Flight &f : flights) f.point.store(-1);
    }
    FlightsNamed(const FlightsNamed &) = delete;
    FlightsNamed &operator=(const FlightsNamed &) = delete;

private:
    struct sigaction before_[std::size(kEndingSignals)] {};
};

void send_text(const std::string &text, int to, int tag) {
    mpi->send_chars(text.data(), static_cast<int>(text.size()), to, tag);
}

std::string receive_text(int from, int tag) {
    const VexilMpiEnvelope probe = mpi->probe(from, tag);
    std::string text(static_cast<std::size_t>(probe.count), '\0');
    mpi->receive_chars(text.data(), probe.count, probe.source, probe.tag);
    return text;
}

// Waits until ready() without keeping a core busy: MPI's blocking calls
// poll at full speed, which takes a core from rank 0's own worker threads,
// and from the ranks still at work on a machine with no core to spare.
// Tries that sleep between them, from 20 us doubling to 1 ms, leave the
// core to them; the ranks ask for their next chunk ahead, so that pause
// costs them nothing.
template <typename Ready>
void wait_asleep(Ready ready) {
    auto pause = std::chrono::microseconds{20};
    constexpr auto kLongestPause = std::chrono::microseconds{1000};
    while (!ready()) {
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, kLongestPause);
    }
}

// The next message for this rank, from any rank.
VexilMpiEnvelope next_message() {
    VexilMpiEnvelope envelope{};
    wait_asleep([&] { return mpi->arrived(&envelope) != 0; });
    return envelope;
}

// A chunk of items as it travels: "POINT REPLICA POINT REPLICA ...".
std::string chunk_text(const std::vector<WorkItem> &chunk) {
    std::string text;
    for (const WorkItem &w : chunk) {
        if (!text.empty()) text += ' ';
        text += std::to_string(w.point);
        text += ' ';
        text += std::to_string(w.replica);
    }
    return text;
}

std::deque<WorkItem> chunk_of(const std::string &text) {
    std::deque<WorkItem> chunk;
    std::istringstream in(text);
    for (WorkItem w; in >> w.point >> w.replica;) chunk.push_back(w);
    return chunk;
}

// Ranks 1 ... P-1: ask for a chunk, run its items and answer each as it
// finishes, until told to stop.  The next chunk is asked for as the last
// item of one starts, so that the answer travels while that item runs and
// the rank never waits on rank 0 between items; near the end rank 0 puts
// such a request off, and the rank asks again once it is free.
void serve(const std::vector<PointWork> &points, const RunOptions &options) {
    for (int sig : kEndingSignals) std::signal(sig, say_last_words);
    std::deque<WorkItem> todo;
    bool asked = false;
    auto ask = [&](bool ahead) {
        mpi->send_chars(ahead ? "1" : "", ahead ? 1 : 0, 0, kReady);
        asked = true;
    };
    for (;;) {
        if (todo.empty()) {
            if (!asked) ask(false);
            const VexilMpiEnvelope reply = next_message();  // only rank 0 writes to this one
            std::string text(static_cast<std::size_t>(reply.count), '\0');
            mpi->receive_chars(text.data(), reply.count, 0, reply.tag);
            asked = false;
            if (reply.tag == kStop) return;
            todo = chunk_of(text);  // none when put off (kLater): ask again, free
            continue;
        }
        if (todo.size() == 1 && !asked) ask(true);
        const WorkItem w = todo.front();
        todo.pop_front();
        note_item(points[w.point], w);
        std::string answer;
        try {
            answer = encode(run_work_item(points[w.point], w, options));
        } catch (const std::exception &e) {
            RunSummary failed;
            failed.ok = false;
            failed.error = e.what();
            answer = encode(failed);
        }
        last_words_length = 0;
        // The item travels back with its outcome, and with whether this
        // rank took a signal that asks the job to stop.
        answer = std::to_string(w.point) + " " + std::to_string(w.replica) + " " +
                 (stop::requested() ? "1" : "0") + " " + answer;
        send_text(answer, 0, kResult);
    }
}

int items_per_request = 0;  // 0: sized from the items left

// The most items still to hand out (restored ones and those a stopping
// rule will not need count too).
long long items_left(const ReplicaScheduler &scheduler) {
    return std::max(0LL, scheduler.items_total() - scheduler.items_handed_out());
}

// How many items the next request takes: a share of what is left that
// shrinks as the job nears its end (the last chunks are single items, so
// that no rank is left with a long tail), at most kLargestChunk.  A
// stopping rule decides on replicas in index order, and items beyond its
// decision are dropped: there every request takes one item, so that as
// few as possible run in vain.
int chunk_size(const ReplicaScheduler &scheduler, const ReplicaSettings &settings) {
    if (items_per_request > 0) return items_per_request;
    if (!settings.until.empty()) return 1;
    constexpr long long kLargestChunk = 64;
    return static_cast<int>(std::clamp(items_left(scheduler) / (4LL * ranks), 1LL, kLargestChunk));
}

// Rank 0: hands out chunks of items to the ranks that ask, while local
// threads run items too; returns when every rank has been told to stop and
// every item handed out has come back.
void lead(ReplicaScheduler &scheduler, const ReplicaSettings &settings, const std::vector<PointWork> &points,
          int threads, const RunOptions &options, const std::function<void(int, int)> &progress) {
    std::mutex progress_mutex;
    auto report = [&] {
        if (!progress) return;
        std::lock_guard<std::mutex> lock(progress_mutex);
        progress(scheduler.items_done(), scheduler.items_total());
    };
    const FlightsNamed named(points);
    auto local_worker = [&] {
        while (auto item = scheduler.next()) {
            take_off(*item, 0);
            try {
                scheduler.complete(*item, run_work_item(points[item->point], *item, options));
            } catch (const std::exception &e) {
                scheduler.fail(*item, e.what());
            }
            land(*item);
            report();
        }
    };
    std::vector<std::thread> pool;
    for (int k = 0; k < std::max(threads, 1); ++k) pool.emplace_back(local_worker);

    int serving = ranks - 1;
    long long outstanding = 0;
    while (serving > 0 || outstanding > 0) {
        const VexilMpiEnvelope message = next_message();
        const int from = message.source;
        if (message.tag == kResult) {
            const std::string text = receive_text(from, kResult);
            --outstanding;
            const std::size_t a = text.find(' '), b = text.find(' ', a + 1), c = text.find(' ', b + 1);
            const WorkItem w{std::stoi(text.substr(0, a)), std::stoi(text.substr(a + 1, b - a - 1))};
            land(w);
            if (text.compare(b + 1, c - b - 1, "1") == 0)
                stop::request("rank " + std::to_string(from) + "'s signal");
            try {
                scheduler.complete(w, decode(text.substr(c + 1)));
            } catch (const std::exception &e) {
                scheduler.fail(w, std::string("an unreadable answer: ") + e.what());
            }
            report();
            continue;
        }
        const bool ahead = receive_text(from, kReady) == "1";
        // Near the end a rank that still runs an item waits until it is
        // free: the items left go to the ranks and threads free first, so
        // that none is left with a queue while the others stop.
        if (ahead && items_left(scheduler) <= ranks) {
            mpi->send_chars(nullptr, 0, from, kLater);
            continue;
        }
        std::vector<WorkItem> chunk;
        for (int k = chunk_size(scheduler, settings); k > 0; --k) {
            auto item = scheduler.next();
            if (!item) break;
            chunk.push_back(*item);
        }
        if (chunk.empty()) {
            mpi->send_chars(nullptr, 0, from, kStop);
            --serving;
        } else {
            for (const WorkItem &w : chunk) take_off(w, from);
            send_text(chunk_text(chunk), from, kItem);
            outstanding += static_cast<long long>(chunk.size());
        }
    }
    for (std::thread &t : pool) t.join();
}

}  // namespace

void set_items_per_request(int items) { items_per_request = std::max(items, 0); }

namespace {

// The message-passing module: beside the program's libraries, that is in
// the lib folder next to its bin folder, in the build tree as installed.
// Without it a launched rank cannot take part: it says why and ends.
const VexilMpiTransport *load_transport() {
    const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    std::string why;
    std::vector<std::string> folders{VEXIL_INSTALL_LIBDIR};
    if (folders.front() != "lib") folders.emplace_back("lib");
    for (const std::string &lib : folders) {
        const std::string path = (bin / ".." / lib / VEXIL_MPI_MODULE).string();
        // Global scope, as when the program was linked with MPI: MPI's own
        // components resolve against it.
        void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (module == nullptr) {
            why += std::string(why.empty() ? "" : "; ") + dlerror();
            continue;
        }
        if (auto entry = reinterpret_cast<VexilMpiTransportEntry>(dlsym(module, VEXIL_MPI_ENTRY))) return entry();
        why += std::string(why.empty() ? "" : "; ") + path + " has no " VEXIL_MPI_ENTRY;
    }
    std::fprintf(stderr, "vexil-sim: cannot load MPI under the launcher: %s\n", why.c_str());
    std::exit(1);
}

}  // namespace

void start(int *argc, char ***argv) {
    // Only under a launcher: a plain start must not load MPI at all.
    if (std::getenv("OMPI_COMM_WORLD_SIZE") == nullptr && std::getenv("PMI_SIZE") == nullptr &&
        std::getenv("PMIX_RANK") == nullptr)
        return;
    mpi = load_transport();
    mpi->init(argc, argv, &my_rank, &ranks);
    started = true;
}

void stop() {
    if (!started) return;
    // The ranks done first wait for the others asleep: MPI's end would
    // wait for every rank at full speed.
    if (ranks > 1) {
        mpi->barrier_start();
        wait_asleep([] { return mpi->barrier_reached() != 0; });
    }
    mpi->finalize();
    started = false;
}

// A job of one rank counts as not distributed and takes the single-process path.
bool distributed() { return started && ranks > 1; }
bool worker() { return started && my_rank > 0; }

void agree(const std::string &identity) {
    if (!distributed()) return;
    unsigned long long mine = identity_value(identity), first = mine;
    mpi->broadcast_from_first(&first);
    std::vector<int> all(static_cast<std::size_t>(ranks), 0);
    mpi->gather_everywhere(mine != first ? 1 : 0, all.data());
    std::string which;
    for (int r = 0; r < ranks; ++r)
        if (all[static_cast<std::size_t>(r)] != 0) which += (which.empty() ? "" : ", ") + std::to_string(r);
    if (which.empty()) return;
    throw DiagramError("rank" + std::string(which.find(',') == std::string::npos ? " " : "s ") + which +
                       " read another diagram, other options or another program than rank 0: every rank "
                       "must run the same command on the same files");
}

std::vector<PointOutcome> run_replicas(const std::vector<PointWork> &points,
                                       const ReplicaSettings &settings, int threads,
                                       const RunOptions &options,
                                       const std::function<void(int, int)> &progress) {
    if (!distributed()) return vexil::sim::run_replicas(points, settings, threads, options, progress);
    ReplicaScheduler scheduler(points, settings);
    run_items(scheduler, points, threads, options, progress);
    if (worker()) return {};
    return scheduler.outcomes();
}

void run_items(ReplicaScheduler &scheduler, const std::vector<PointWork> &points, int threads,
               const RunOptions &options, const std::function<void(int, int)> &progress) {
    if (!distributed()) return run_local_items(scheduler, points, threads, options, progress);
    if (worker()) return serve(points, options);
    lead(scheduler, scheduler.settings(), points, threads, options, progress);
}

#endif

}  // namespace vexil::sim::mpi
