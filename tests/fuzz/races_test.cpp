// Blocks called from eight threads at once give, on every thread, what they
// give on one: a sweep runs simulations side by side, so nothing a block
// keeps between calls may be shared between threads.  Built under
// ThreadSanitizer (VEXIL_TSAN), which then also reports any unguarded access
// to shared memory.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "block_harness.h"
#include "catalogue_list.h"
#include "default_records.h"
#include "exact_call.h"
#include "hostile_record.h"
#include "vexil.h"
#include "vexil_host_control.hpp"

namespace {

using vexil::fuzz::Record;

constexpr int kThreads = 8;
const std::vector<int> kJobs = {4, 6, 1, 3, 2, 1, 3, 2, 1, 3, 2, 5};

struct Subject {
    std::string name;
    void *function;
    Record record;
};

// Runs the jobs on a record; true when the block reported no error.  The
// host state is the calling thread's own.
bool run_jobs(void *function, Record &r) {
    vexil::host::reset();
    vexil::fuzz::WorkSlot work;
    double t = 0.0;
    for (int job : kJobs) {
        if (job == 1) t += 1.0;
        vexil::host::set_time(t);
        vexil::fuzz::call_exact(function, r, job, t, work);
    }
    return vexil::host::error_codes().empty();
}

// Every block with its default record as the catalogue lays it out; a
// block the catalogue gives no layout is named on the output, not raced.
// No block has been called yet when this returns.
std::vector<Subject> blocks_with_default_records() {
    std::vector<Subject> subjects;
    for (const auto &e : vexil::fuzz::read_catalogue(VEXIL_CATALOGUE_DIR)) {
        if (e.kind != "block") continue;
        void *fn = vexil::test::vexil_c().symbol(e.name.c_str());
        if (auto r = vexil::fuzz::default_record(VEXIL_CATALOGUE_DIR, e.name))
            subjects.push_back({e.name, fn, *r});
        else
            std::printf("%s: no default record in the catalogue, not raced\n", e.name.c_str());
    }
    return subjects;
}

bool same(const std::vector<double> &a, const std::vector<double> &b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Runs every subject in order, several times, on the calling thread;
// returns the records as left after each run, and adds the blocks that
// refused their record to `refused`.
std::vector<Record> run_all(const std::vector<Subject> &subjects,
                            std::set<std::string> *refused = nullptr) {
    std::vector<Record> results;
    for (int pass = 0; pass < 8; ++pass)
        for (const auto &s : subjects) {
            Record r = s.record;
            if (!run_jobs(s.function, r) && refused) refused->insert(s.name);
            results.push_back(std::move(r));
        }
    return results;
}

std::string differences(const std::vector<Subject> &subjects, const std::vector<Record> &want,
                        const std::vector<Record> &got) {
    std::string s;
    for (size_t i = 0; i < want.size(); ++i) {
        bool equal = same(want[i].z, got[i].z) && same(want[i].x, got[i].x) &&
                     same(want[i].evout, got[i].evout) && want[i].out.size() == got[i].out.size();
        for (size_t p = 0; equal && p < want[i].out.size(); ++p)
            equal = same(want[i].out[p], got[i].out[p]);
        if (!equal) s += " " + subjects[i % subjects.size()].name;
    }
    return s;
}

// The eight threads start before any block has run in the process, so the
// tables blocks build on first use are built while the others run too.
TEST(Races, EveryBlockOnEightThreadsGivesItsOneThreadResults) {
    const auto subjects = blocks_with_default_records();
    ASSERT_FALSE(subjects.empty());
    std::vector<std::vector<Record>> results(kThreads);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] { results[static_cast<size_t>(k)] = run_all(subjects); });
    for (auto &t : threads) t.join();

    std::vector<Record> reference;
    std::set<std::string> refused;
    std::thread([&] { reference = run_all(subjects, &refused); }).join();
    for (auto &name : refused) std::printf("%s refuses its default record\n", name.c_str());
    for (int k = 0; k < kThreads; ++k)
        EXPECT_EQ(differences(subjects, reference, results[static_cast<size_t>(k)]), "")
            << "thread " << k << " differs from one thread in these blocks";
}

// Lengths whose factorisations differ in every working value: powers of
// four, odd squares, large primes, many distinct factors, n = 0 and 1.
TEST(Races, FactorisationOnEightThreadsGivesItsOneThreadResults) {
    const std::vector<int> lengths = {16,   1000,    60,      7,      9 * 25 * 49, 2 * 3 * 5 * 7 * 11,
                                      4096, 1 << 20, 1000003, 0,      1,           -360,
                                      243,  65536,   30030,   510510, 97 * 97,     2048 * 3};
    const auto factorisation = vexil::test::library_routine<decltype(&d)>("d");
    auto factorise = [factorisation](int n) {
        int size = n, lw = -7, ierr = -7;
        factorisation(&size, &lw, &ierr);
        return std::make_pair(lw, ierr);
    };
    std::vector<std::pair<int, int>> reference;
    for (int n : lengths) reference.push_back(factorise(n));

    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
            for (int round = 0; round < 2000; ++round)
                for (size_t i = 0; i < lengths.size(); ++i) {
                    // Each thread walks the table from its own place, so that
                    // neighbours factorise different lengths at once.
                    const size_t j = (i + static_cast<size_t>(k) * 5) % lengths.size();
                    if (factorise(lengths[j]) != reference[j]) ++mismatches[static_cast<size_t>(k)];
                }
        });
    for (auto &t : threads) t.join();
    for (int k = 0; k < kThreads; ++k) EXPECT_EQ(mismatches[static_cast<size_t>(k)], 0) << "thread " << k;
}

// The simulator, with the race tests' suppressions when it is built under
// ThreadSanitizer (the variable is ignored otherwise).
std::string run_program(const std::string &arguments, int &status) {
    std::string command = "TSAN_OPTIONS=\"${TSAN_OPTIONS:-halt_on_error=1} suppressions=";
    command += VEXIL_FUZZ_DIR;
    command += "/tsan.supp\" ";
    command += VEXIL_SIM_PROGRAM;
    command += " ";
    command += arguments;
    command += " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int raw = pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

std::string file_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the sweep of an FFT diagram on one and on eight threads; returns
// the two tables.
void sweep_tables(const std::string &diagram, std::string (&tables)[2]) {
    const int thread_counts[2] = {1, 8};
    for (int i = 0; i < 2; ++i) {
        const std::string csv = ::testing::TempDir() + "/fft_sweep_" +
                                std::to_string(thread_counts[i]) + ".csv";
        int status = -1;
        const std::string output =
            run_program("sweep " + diagram + " --var A --values 1:1:16 --threads " +
                            std::to_string(thread_counts[i]) + " --csv " + csv,
                        status);
        ASSERT_EQ(status, 0) << output;
        tables[i] = file_text(csv);
    }
}

const std::string kFftDiagram = std::string(VEXIL_FUZZ_DIR) + "/fft_sweep.json";

// The simulator's sweep of an FFT diagram: sixteen runs on eight threads
// give the table that one thread gives, to the last digit, and the inverse
// gives the ramp back.
TEST(Races, FftSweepOnEightThreadsGivesItsOneThreadTable) {
    std::string tables[2];
    sweep_tables(kFftDiagram, tables);
    EXPECT_NE(tables[0].find("\n16,1048576,"), std::string::npos) << tables[0];
    EXPECT_EQ(tables[1], tables[0]);
}

// The same for a short transform, the length a host would measure plans
// for: the host plans by FFTW's estimate unless asked otherwise, so two
// processes (the sweep on one thread and on eight) choose the same
// algorithm and give the same bits.
TEST(Races, ShortFftSweepOnEightThreadsGivesItsOneThreadTable) {
    std::string text = file_text(kFftDiagram);
    const std::string length = "\"n\": 131072";
    ASSERT_NE(text.find(length), std::string::npos);
    text.replace(text.find(length), length.size(), "\"n\": 64");
    const std::string diagram = ::testing::TempDir() + "/fft_sweep_64.json";
    std::ofstream(diagram) << text;
    std::string tables[2];
    sweep_tables(diagram, tables);
    EXPECT_EQ(tables[1], tables[0]);
}

// A long sweep's bookkeeping on eight threads: the journal appended and the
// table rewritten as points are decided, from whichever thread finishes an
// item, an orderly stop asked by the wall time while items run, and the
// resume give the table of one thread's uninterrupted sweep.
TEST(Races, ALongSweepStoppedAndResumedOnEightThreadsGivesItsOneThreadTable) {
    const std::string qpsk = std::string(VEXIL_FUZZ_DIR) + "/../../examples/qpsk_ber.json";
    const std::string sweep = "sweep " + qpsk +
                              " --var EbN0dB --values 0:2:12 --set frames=40 --replicas 6 --until 'errors >= 400'"
                              " --stop-sweep 'errors == 0' --rows-as-done --progress json --out " +
                              ::testing::TempDir();
    int status = -1;
    const std::string one = ::testing::TempDir() + "/long_sweep_1.csv";
    std::string output = run_program(sweep + " --threads 1 --csv " + one, status);
    ASSERT_EQ(status, 0) << output;
    const std::string eight = ::testing::TempDir() + "/long_sweep_8.csv";
    output = run_program(sweep + " --threads 8 --max-walltime 0.3s --csv " + eight, status);
    if (status != 0) {
        ASSERT_EQ(status, 3) << output;
        output = run_program(sweep + " --threads 8 --resume --csv " + eight, status);
        ASSERT_EQ(status, 0) << output;
    }
    EXPECT_EQ(file_text(eight), file_text(one));
}

}  // namespace
