// Long sweeps as a user runs them, each run a process of its own: stopped by
// a signal or the wall time at any moment and resumed, split into shards and
// merged, extended, rewritten as rows finish — and always the files of one
// uninterrupted run, byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

// A QPSK link of 32 symbols a frame; its bit-error rate declared as errors
// over bits.  Swept over the noise's deviation, the errors reach 0 at the
// small deviations, where the sweep-wide rule ends the sweep.
const char *kLink = R"({
  "context": { "N": 32, "frames": 2000, "sigma": 0.5 },
  "simulation": { "final_time": "frames", "seed": 3 },
  "blocks": [
    { "name": "clk", "host": "clock", "period": 1 },
    { "name": "src", "block": "genint", "params": { "n": "N", "bits": 2, "format": 1 } },
    { "name": "mod", "block": "modpsk", "params": { "n": "N", "phases": 4 } },
    { "name": "chan", "block": "awgn", "params": { "n": "N", "deviation": "sigma", "mean": 0 } },
    { "name": "dem", "block": "demodpsk", "params": { "n": "N", "phases": 4 } },
    { "name": "ber", "block": "teb2", "params": { "n": "N", "bits": 2, "delay": 0 } }
  ],
  "links": [
    { "from": "src:1", "to": "mod:1" }, { "from": "mod:1", "to": "chan:1" }, { "from": "mod:2", "to": "chan:2" },
    { "from": "chan:1", "to": "dem:1" }, { "from": "chan:2", "to": "dem:2" },
    { "from": "src:1", "to": "ber:1" }, { "from": "dem:1", "to": "ber:2" }
  ],
  "event_links": [ { "from": "clk:1", "to": "src:1" }, { "from": "clk:1", "to": "ber:1" } ],
  "rates": { "ber": { "errors": "errors", "trials": "bits" } },
  "results": { "errors": "ber.z[0]", "bits": "2*N*ber.z[1]", "ber": "errors/bits" }
})";

// Replicas, a stopping rule per point and one across the sweep.
const std::vector<std::string> kSweep = {"sweep", "link.json", "--var", "sigma", "--values",
                                         "0.8,0.6,0.5,0.4,0.3,0.2,0.1,0.05", "--replicas", "6",
                                         "--until", "errors >= 2000", "--stop-sweep", "errors == 0",
                                         "--threads", "2", "--plot", "link.svg"};
const char *kTable = "link_sweep.csv";
const char *kJournal = "link_sweep.journal";

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of its own holding the diagram (as `text`), for one scenario.
fs::path folder(const std::string &name, const std::string &text = kLink) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("long-runs-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "link.json") << text;
    return dir;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string> &more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// vexil-sim started in `dir`, its output in DIR/out.txt and DIR/err.txt.
pid_t start(const fs::path &dir, const std::vector<std::string> &args, const std::string &tag = "") {
    const pid_t child = fork();
    if (child != 0) return child;
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (!freopen(("out" + tag + ".txt").c_str(), "w", stdout) || !freopen(("err" + tag + ".txt").c_str(), "w", stderr))
        _exit(126);
    std::vector<char *> argv{const_cast<char *>(VEXIL_SIM_PROGRAM)};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(VEXIL_SIM_PROGRAM, argv.data());
    _exit(127);
}

int finish(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int run(const fs::path &dir, const std::vector<std::string> &args, const std::string &tag = "") {
    return finish(start(dir, args, tag));
}

int items_in(const fs::path &journal) {
    const std::string text = read_file(journal);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 2;  // the identity and the plan
}

// The files of a sweep, to compare with another run's.
struct Files {
    std::string table, picture, printed;
};

Files files_of(const fs::path &dir) {
    return Files{read_file(dir / kTable), read_file(dir / "link.svg"), read_file(dir / "out.txt")};
}

void expect_same(const Files &got, const Files &whole) {
    EXPECT_EQ(got.table, whole.table);
    EXPECT_TRUE(got.picture == whole.picture) << "the pictures differ";
    EXPECT_EQ(got.printed, whole.printed);
}

// The uninterrupted run a scenario must reproduce (in a folder of the
// test's own: the tests may run at once).
Files whole_sweep() {
    const fs::path dir = folder(std::string("whole-") +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    EXPECT_EQ(run(dir, kSweep), 0) << read_file(dir / "err.txt");
    return files_of(dir);
}

TEST(LongRuns, TheWholeSweepStopsAtTheFirstPointWithoutErrors) {
    const Files whole = whole_sweep();
    EXPECT_EQ(whole.table.rfind("sigma,replicas,errors,bits,ber,ber_low,ber_high,activations,error\n", 0), 0u)
        << whole.table;
    // 0.8 ... 0.2 have errors; 0.1 is the first without, 0.05 is not run.
    EXPECT_EQ(std::count(whole.table.begin(), whole.table.end(), '\n'), 1 + 7) << whole.table;
    EXPECT_NE(whole.table.rfind("\n0.1"), std::string::npos) << whole.table;
    EXPECT_NE(whole.table.find(",0,"), std::string::npos) << "no point without errors: " << whole.table;
}

// Stopped at a moment chosen at random (by the items done, so that the
// moment falls inside the run on any machine), the sweep writes what is
// complete marked as partial, exits 3, and resumes to the uninterrupted
// files.
TEST(LongRuns, AStoppedSweepResumesToTheUninterruptedFiles) {
    const Files whole = whole_sweep();
    std::mt19937 random(std::random_device{}());
    const struct {
        const char *name;
        std::vector<int> signals;  // sent one after the other
    } stops[] = {{"term", {SIGTERM}}, {"int", {SIGINT}}, {"term-twice", {SIGTERM, SIGTERM}}};
    for (const auto &stop : stops) {
        SCOPED_TRACE(stop.name);
        const fs::path dir = folder(std::string("stopped-") + stop.name);
        const int moment = std::uniform_int_distribution<int>(1, 20)(random);
        const pid_t child = start(dir, kSweep);
        while (items_in(dir / kJournal) < moment && waitpid(child, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int sig : stop.signals) kill(child, sig);
        const int status = finish(child);
        if (status == 0) {  // finished before the signal came
            expect_same(files_of(dir), whole);
            continue;
        }
        EXPECT_EQ(status, 3) << read_file(dir / "err.txt");
        const std::string partial = read_file(dir / kTable);
        EXPECT_EQ(partial.rfind("# partial: ", 0), 0u) << partial;
        EXPECT_NE(read_file(dir / "out.txt").find("partial: "), std::string::npos);
        EXPECT_EQ(run(dir, with(kSweep, {"--resume"})), 0) << read_file(dir / "err.txt");
        expect_same(files_of(dir), whole);
    }
    const fs::path dir = folder("walltime");
    const int status = run(dir, with(kSweep, {"--max-walltime", "0.2s"}));
    if (status != 0) {
        EXPECT_EQ(status, 3) << read_file(dir / "err.txt");
        EXPECT_NE(read_file(dir / "err.txt").find("the wall-time limit"), std::string::npos);
        EXPECT_EQ(run(dir, with(kSweep, {"--resume"})), 0) << read_file(dir / "err.txt");
    }
    expect_same(files_of(dir), whole);
}

// A single run of replicas has its journal too: stopped, it says so and
// exits 3; resumed, it prints what the uninterrupted run prints.
TEST(LongRuns, AStoppedRunOfReplicasResumesToTheUninterruptedSummary) {
    const std::vector<std::string> replicas = {"run", "link.json", "--set", "sigma=0.3", "--replicas", "100",
                                               "--until", "errors >= 40000", "--threads", "2"};
    const fs::path whole = folder("run-whole");
    ASSERT_EQ(run(whole, replicas), 0) << read_file(whole / "err.txt");
    const fs::path dir = folder("run-stopped");
    std::mt19937 random(std::random_device{}());
    const int moment = std::uniform_int_distribution<int>(1, 12)(random);
    const pid_t child = start(dir, replicas);
    while (items_in(dir / "link_run_sigma_0.3.journal") < moment && waitpid(child, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(child, SIGTERM);
    const int status = finish(child);
    if (status != 0) {
        EXPECT_EQ(status, 3);
        EXPECT_NE(read_file(dir / "err.txt").find("partial: the run stopped (SIGTERM)"), std::string::npos)
            << read_file(dir / "err.txt");
        EXPECT_EQ(read_file(dir / "out.txt"), "") << "a summary that looks whole";
        EXPECT_EQ(run(dir, with(replicas, {"--resume"})), 0) << read_file(dir / "err.txt");
    }
    EXPECT_EQ(read_file(dir / "out.txt"), read_file(whole / "out.txt"));
}

TEST(LongRuns, ThreeShardsAsSeparateProcessesMergeIntoTheWholeSweep) {
    const Files whole = whole_sweep();
    const fs::path dir = folder("shards");
    std::vector<pid_t> shards;
    for (const char *shard : {"1/3", "2/3", "3/3"})
        shards.push_back(start(dir, with(kSweep, {"--shard", shard}), std::string("-") + shard[0]));
    for (pid_t p : shards) EXPECT_EQ(finish(p), 0);
    const std::vector<std::string> journals = {"link_sweep.shard1of3.journal", "link_sweep.shard2of3.journal",
                                               "link_sweep.shard3of3.journal"};
    EXPECT_EQ(run(dir, with({"merge"}, journals)), 0) << read_file(dir / "err.txt");
    expect_same(files_of(dir), whole);

    // Without the third shard the merge is partial, and says so.
    EXPECT_EQ(run(dir, {"merge", journals[0], journals[1]}), 3);
    EXPECT_EQ(read_file(dir / kTable).rfind("# partial: ", 0), 0u);
    EXPECT_NE(read_file(dir / "err.txt").find("every shard's is needed"), std::string::npos);
}

TEST(LongRuns, ExtendingAddsPointsAndReplicasAsIfTheyHadBeenAskedForAtFirst) {
    const Files whole = whole_sweep();
    const fs::path dir = folder("extend");
    auto asked = [](const std::string &values, const std::string &replicas) {
        std::vector<std::string> args = kSweep;
        *(std::find(args.begin(), args.end(), "--values") + 1) = values;
        *(std::find(args.begin(), args.end(), "--replicas") + 1) = replicas;
        return args;
    };
    ASSERT_EQ(run(dir, asked("0.8,0.6,0.5", "2")), 0) << read_file(dir / "err.txt");
    ASSERT_EQ(run(dir, with(asked("0.8,0.6,0.5", "6"), {"--extend"})), 0) << read_file(dir / "err.txt");
    ASSERT_EQ(run(dir, with(kSweep, {"--extend"})), 0) << read_file(dir / "err.txt");
    expect_same(files_of(dir), whole);
}

TEST(LongRuns, AJournalOfAnotherSweepIsRefused) {
    const fs::path dir = folder("refused");
    std::vector<std::string> short_sweep = kSweep;
    *(std::find(short_sweep.begin(), short_sweep.end(), "--values") + 1) = "0.8,0.6";
    ASSERT_EQ(run(dir, short_sweep), 0) << read_file(dir / "err.txt");
    const std::string journal = read_file(dir / kJournal);
    std::string changed = kLink;
    changed.replace(changed.find("\"seed\": 3"), 9, "\"seed\": 4");
    const struct {
        const char *name;
        std::string diagram;
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {"a changed diagram", changed, with(short_sweep, {"--resume"}), "belongs to another diagram or other settings"},
        {"other values", kLink, with(kSweep, {"--resume"}), "--resume continues the same sweep"},
        {"values changed, not added", kLink,
         with(with(kSweep, {"--extend"}), {"--values", "0.7,0.6,0.5"}), "--extend adds points after"},
        {"no journal", kLink, with(with(short_sweep, {"--csv", "other.csv"}), {"--resume"}), "cannot read it"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "link.json") << c.diagram;
        EXPECT_EQ(run(dir, c.args), 2);
        EXPECT_NE(read_file(dir / "err.txt").find(c.message), std::string::npos) << read_file(dir / "err.txt");
        EXPECT_EQ(read_file(dir / kJournal), journal) << "the journal was touched";
    }
}

// Whatever the moment, the table's file holds a whole table: marked
// partial while the sweep runs, with whole rows of every column.
TEST(LongRuns, AReaderPollingTheFolderNeverSeesAPartialFile) {
    const Files whole = whole_sweep();
    const fs::path dir = folder("rows-as-done");
    const pid_t child = start(dir, with(kSweep, {"--rows-as-done"}));
    std::vector<std::string> seen;
    int polls = 0;
    for (bool running = true; running; ++polls) {
        running = waitpid(child, nullptr, WNOHANG) == 0;
        const std::string text = read_file(dir / kTable);
        if (!text.empty() && (seen.empty() || seen.back() != text)) seen.push_back(text);
    }
    ASSERT_GT(polls, 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), whole.table);
    for (const std::string &text : seen) {
        SCOPED_TRACE(text);
        ASSERT_EQ(text.back(), '\n');
        std::istringstream lines(text);
        std::string line;
        std::getline(lines, line);
        const bool partial = line.rfind("# partial: ", 0) == 0;
        if (partial) std::getline(lines, line);
        const auto columns = std::count(line.begin(), line.end(), ',');
        int rows = 0;
        while (std::getline(lines, line)) {
            EXPECT_EQ(std::count(line.begin(), line.end(), ','), columns) << line;
            ++rows;
        }
        if (partial) {
            EXPECT_LT(rows, 7);
        }
    }
}

TEST(LongRuns, ProgressAsJsonIsOneLinePerFinishedItem) {
    const fs::path dir = folder("progress");
    ASSERT_EQ(run(dir, with(kSweep, {"--progress", "json"})), 0) << read_file(dir / "err.txt");
    std::istringstream lines(read_file(dir / "err.txt"));
    std::vector<std::pair<int, int>> items;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] != '{') continue;  // messages (and a sanitizer's report of suppressions)
        const auto j = nlohmann::json::parse(line);
        items.emplace_back(j.at("point").get<int>(), j.at("replica").get<int>());
        EXPECT_EQ(j.at("finished").get<int>(), static_cast<int>(items.size()));
        EXPECT_EQ(j.at("planned").get<int>(), 8 * 6);
    }
    EXPECT_EQ(static_cast<int>(items.size()), items_in(dir / kJournal));
}

}  // namespace
