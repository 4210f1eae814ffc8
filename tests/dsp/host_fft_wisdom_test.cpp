// The host's FFT plans from the wisdom shipped beside it: the same bits in
// every process, every length of fft842_ planned from it, FFTW's estimate
// with a note where it is missing or does not apply, and no crossing with
// the plans of FFTW's other users in the process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fftw3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "dft_reference.h"
#include "vexil_host_control.hpp"
#include "vexil_host_fft.h"

extern char **environ;

namespace vexil::test {
namespace {

constexpr const char *kWisdomVariable = "VEXIL_FFT_WISDOM";

std::vector<int> every_radix842_length() {
    std::vector<int> lengths;
    for (int n = 2; n <= 1 << 15; n *= 2) lengths.push_back(n);
    return lengths;
}

// fft842_ here, laid out as host_fft_bytes writes it: per length, direct
// then inverse, real parts then imaginary ones.
std::vector<double> transforms_here(const std::vector<int> &lengths) {
    std::vector<double> all;
    for (int n : lengths)
        for (int inv : {0, 1}) {
            ComplexVector x = test_signal(n);
            int length = n, direction = inv, ierr = -1;
            fft842_(&direction, &length, x.re.data(), x.im.data(), &ierr);
            EXPECT_EQ(ierr, 0) << "n " << n;
            all.insert(all.end(), x.re.begin(), x.re.end());
            all.insert(all.end(), x.im.begin(), x.im.end());
        }
    return all;
}

struct FreshProcess {
    std::vector<double> values;  // what it wrote, empty when it failed
    std::string errors;          // its standard error
};

std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// host_fft_bytes (or `program`, which writes what it writes) started
// afresh (its own load of the host, its own import of the wisdom) on
// `lengths`, with VEXIL_FFT_WISDOM set to `wisdom`, or left as it is when
// null.
FreshProcess run_fresh(const std::vector<int> &lengths, const char *wisdom,
                       const char *program = VEXIL_HOST_FFT_BYTES) {
    std::vector<std::string> args{program};
    size_t count = 0;
    for (int n : lengths) {
        args.push_back(std::to_string(n));
        count += 4 * static_cast<size_t>(n);
    }
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "VEXIL_FFT_WISDOM=", 17) != 0 || wisdom == nullptr) env.emplace_back(*e);
    if (wisdom != nullptr) env.push_back(std::string(kWisdomVariable) + "=" + wisdom);
    std::vector<char *> argv, envp;
    for (std::string &a : args) argv.push_back(a.data());
    for (std::string &e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    std::string error_path = testing::TempDir() + "host_fft_bytes_XXXXXX";
    const int error_file = mkstemp(error_path.data());
    int out[2];
    if (error_file < 0 || pipe(out) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(error_file, STDERR_FILENO);
        close(out[0]);
        // A child that blocks (on a wisdom file that never ends, say) is
        // ended rather than holding the suite; the alarm outlives execve.
        alarm(120);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(error_file);
    std::vector<double> values(count);
    char *into = reinterpret_cast<char *>(values.data());
    size_t got = 0;
    for (ssize_t r; got < count * sizeof(double) &&
                    (r = read(out[0], into + got, count * sizeof(double) - got)) > 0;)
        got += static_cast<size_t>(r);
    close(out[0]);
    int status = -1;
    if (child > 0) waitpid(child, &status, 0);
    FreshProcess result{values, read_file(error_path)};
    std::remove(error_path.c_str());
    if (child < 0 || got != count * sizeof(double) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        result.values.clear();
    return result;
}

TEST(HostFftWisdom, EveryProcessGetsTheSameBits) {
    // Two processes that start afresh and this one, which has planned other
    // shapes before, on every length of fft842_.
    const std::vector<int> lengths = every_radix842_length();
    const std::vector<double> here = transforms_here(lengths);
    for (int run = 0; run < 2; ++run) {
        const FreshProcess fresh = run_fresh(lengths, nullptr);
        ASSERT_EQ(fresh.values.size(), here.size()) << "run " << run << ": " << fresh.errors;
        size_t at = 0;
        for (int n : lengths)
            for (int inv : {0, 1}) {
                EXPECT_EQ(std::memcmp(fresh.values.data() + at, here.data() + at, 2 * n * sizeof(double)), 0)
                    << "run " << run << " n " << n << " inv " << inv;
                at += 2 * static_cast<size_t>(n);
            }
    }
}

// The heading of wisdom made here: FFTW's version and a digest of the
// codelets it has on this CPU (its vector ones among them), which wisdom
// must match to be read at all.
std::string wisdom_heading_here() {
    const std::vector<double> text = doubles_from_a_child(64, [](double *out) {
        fftw_forget_wisdom();
        char *wisdom = fftw_export_wisdom_to_string();
        const std::string all = wisdom;
        std::free(wisdom);
        const std::string heading = all.substr(0, all.find('\n'));
        std::memset(out, 0, 64 * sizeof(double));
        std::memcpy(out, heading.data(), std::min(heading.size(), 64 * sizeof(double) - 1));
    });
    return text.empty() ? "" : std::string(reinterpret_cast<const char *>(text.data()));
}

std::string first_line(const std::string &text) { return text.substr(0, text.find('\n')); }

TEST(HostFftWisdom, EveryRadix842LengthIsPlannedFromTheShippedWisdom) {
    const std::string heading = first_line(read_file(VEXIL_HOST_FFT_WISDOM_FILE));
    const std::string here = wisdom_heading_here();
    ASSERT_FALSE(here.empty());
    if (heading != here)
        GTEST_SKIP() << "the shipped wisdom was made where FFTW has other codelets (" << heading
                     << "; here " << here << ")";
    transforms_here(every_radix842_length());
    EXPECT_EQ(vexil::host::fft_plan_note(), "");
}

// Direct and inverse bins of fft842_ against the direct DFT, sampled.
void expect_transforms(const std::vector<double> &values, const std::vector<int> &lengths,
                       const std::string &what) {
    size_t at = 0;
    for (int n : lengths) {
        const ComplexVector x = test_signal(n);
        for (int sign : {-1, 1}) {
            for (long k : {0L, 1L, 37L % n, static_cast<long>(n) - 1}) {
                double re, im;
                dft_bin(x, k, sign, re, im);
                EXPECT_NEAR(values[at + static_cast<size_t>(k)], re, 1e-9) << what << " n " << n << " bin " << k;
                EXPECT_NEAR(values[at + static_cast<size_t>(n + k)], im, 1e-9) << what << " n " << n << " bin " << k;
            }
            at += 2 * static_cast<size_t>(n);
        }
    }
}

TEST(HostFftWisdom, WithoutUsableWisdomTheEstimatePlansAndSaysWhyOnce) {
    const std::string folder = testing::TempDir();
    const std::string garbage = folder + "garbage.wisdom", empty = folder + "empty.wisdom";
    std::ofstream(garbage) << "(no wisdom here\n";
    // The heading alone: wisdom FFTW reads here, with no plan.
    std::ofstream(empty) << wisdom_heading_here() << "\n)\n";
    struct Case { std::string wisdom, note; };
    const Case cases[] = {
        {"", ""},  // asked for none: no note
        {folder + "absent.wisdom", "there is no wisdom file " + folder + "absent.wisdom"},
        {garbage, "FFTW cannot use the wisdom in " + garbage +
                      " (made by another FFTW, or where FFTW has other vector codelets)"},
        {empty, "the wisdom in " + empty + " has no plan for 64 values that runs on this machine"},
    };
    const std::vector<int> lengths{64, 8192};
    std::vector<double> first;
    for (const Case &c : cases) {
        const FreshProcess fresh = run_fresh(lengths, c.wisdom.c_str());
        ASSERT_FALSE(fresh.values.empty()) << c.wisdom << ": " << fresh.errors;
        expect_transforms(fresh.values, lengths, c.wisdom);
        const std::string said =
            c.note.empty() ? ""
                           : "vexil host: FFT plans come from FFTW's estimate, slower than measured ones: " +
                                 c.note + "\n";
        EXPECT_EQ(fresh.errors, said) << c.wisdom;
        // Every one of them is the estimate's plan.
        if (first.empty()) first = fresh.values;
        EXPECT_EQ(std::memcmp(fresh.values.data(), first.data(), first.size() * sizeof(double)), 0) << c.wisdom;
    }
}

TEST(HostFftWisdom, ThreadsPlanningAtOnceBesideTheCompanionGetTheSameBits) {
    // The host's first plans, its wisdom import and the companion's
    // convolution plans meet on eight threads of a fresh process; every
    // host thread must get the bits of a process that plans alone.
    const std::vector<int> lengths = every_radix842_length();
    const FreshProcess alone = run_fresh(lengths, nullptr);
    ASSERT_FALSE(alone.values.empty()) << alone.errors;
    for (int run = 0; run < 3; ++run) {
        const FreshProcess crowded = run_fresh(lengths, nullptr, VEXIL_HOST_FFT_THREADS);
        ASSERT_EQ(crowded.values.size(), alone.values.size()) << "run " << run << ": " << crowded.errors;
        EXPECT_EQ(std::memcmp(crowded.values.data(), alone.values.data(), alone.values.size() * sizeof(double)), 0)
            << "run " << run;
        EXPECT_EQ(crowded.errors, alone.errors) << "run " << run;
    }
}

// The wisdom is read on the first plan only: a process that makes no FFT
// leaves the file alone.  The file is a FIFO holding one byte, which this
// process keeps open both ways so that opening it never waits: the byte is
// still there after the run.  (FFTW reads wisdom until the end of the
// file, so a process that reads this one waits for an end that never
// comes while it is open here.)
TEST(HostFftWisdom, AProcessThatPlansNothingLeavesTheWisdomUnread) {
    const std::string fifo = testing::TempDir() + "host_fft_wisdom_fifo";
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const int both_ways = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(both_ways, 0) << std::strerror(errno);
    ASSERT_EQ(write(both_ways, "x", 1), 1);
    const FreshProcess fresh = run_fresh({}, fifo.c_str());
    char left = 0;
    EXPECT_EQ(read(both_ways, &left, 1), 1);
    EXPECT_EQ(fresh.errors, "");
    close(both_ways);
    std::remove(fifo.c_str());
}

// The host's wisdom is FFTW's, in the process's one planner: a program or
// the companion planning the same transform with FFTW's estimate (the
// companion adds FFTW_CONSERVE_MEMORY) must get the plan it gets in a
// process that never imported it.  Both sides run in children that forget
// what this process planned before, one of them importing the host's
// wisdom again.
TEST(HostFftWisdom, OtherPlannersGetTheirOwnPlans) {
    const int n = 8192;
    const ComplexVector x = test_signal(n);
    for (unsigned flags : {FFTW_ESTIMATE | FFTW_CONSERVE_MEMORY, unsigned{FFTW_ESTIMATE}})
        for (int sign : {FFTW_FORWARD, FFTW_BACKWARD}) {
            const auto transform = [&](bool with_host_wisdom) {
                return doubles_from_a_child(2 * n, [&](double *out) {
                    fftw_forget_wisdom();
                    if (with_host_wisdom && fftw_import_wisdom_from_filename(VEXIL_HOST_FFT_WISDOM_FILE) == 0)
                        _exit(1);
                    fftw_complex *in = fftw_alloc_complex(n), *result = fftw_alloc_complex(n);
                    fftw_plan plan = fftw_plan_dft_1d(n, in, result, sign, flags);
                    for (int j = 0; j < n; ++j) {
                        in[j][0] = x.re[static_cast<size_t>(j)];
                        in[j][1] = x.im[static_cast<size_t>(j)];
                    }
                    fftw_execute(plan);
                    std::memcpy(out, result, 2 * n * sizeof(double));
                });
            };
            const std::vector<double> with = transform(true), without = transform(false);
            ASSERT_EQ(with.size(), 2u * n);
            ASSERT_EQ(without.size(), 2u * n);
            EXPECT_EQ(std::memcmp(with.data(), without.data(), 2 * n * sizeof(double)), 0)
                << "flags " << flags << " sign " << sign;
        }
}

}  // namespace
}  // namespace vexil::test
