// The fuzzer reports each kind of fault it watches for, with the case that
// replays it, and stays silent on a sound block: run on a small library of
// blocks with one known fault each.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// Exit code of the fuzzer and everything it printed. A status of -1 means it did not exit by
// itself, for example because a signal ended it, so it can match neither the 1 nor the 0 that the
// tests expect.
struct Outcome {
    int status;
    std::string output;
};

Outcome fuzz(const std::string &block) {
    // The sizes of the run are fixed here and the tests rely on them: --cases 60 is what the sound
    // block's "60 cases" line repeats. The closing 2>&1 merges the error stream into the pipe, so
    // a finding is seen whichever stream carries it.
    const std::string command = std::string(VEXIL_FUZZ_PROGRAM) + " --library " +
                                VEXIL_FAULTY_BLOCKS + " --catalogue " + VEXIL_FAULTY_DIR +
                                " --cases 60 --export " + block + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    // Reads until end of file before pclose waits, since a child with more output than the pipe
    // holds would otherwise block.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(Fuzzer, ReportsEachFaultWithItsReplay) {
    const struct {
        const char *block;
        const char *finding;
    } cases[] = {
        {"keeps_memory", "kept 16 bytes of host scratch memory after the call"},
        {"false_exhaustion", "reported -16 without a failed allocation"},
        {"ignores_exhaustion", "went on without reporting -16 when the host had no memory"},
        {"writes_then_refuses", "wrote z while reporting error -1"},
        {"counts_in_parameters", "wrote what the host owns: rpar"},
        {"throws", "let an exception out of the call"},
        {"never_returns", "call still running after 2 s"},
    };
    // EXPECT rather than ASSERT lets the remaining blocks run after a failure, and the trace names
    // the block that failed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.block);
        const Outcome o = fuzz(c.block);
        EXPECT_EQ(o.status, 1) << o.output;
        EXPECT_NE(o.output.find(std::string("FINDING ") + c.finding + ": job 1"), std::string::npos)
            << o.output;
        // No --seed is passed above, so the 1 expected here is the program's own default. The text
        // stops before the case number, which leaves the case that finds the fault free to change.
        EXPECT_NE(o.output.find(std::string("replay: vexil_fuzz --export ") + c.block + " --seed 1 --case "),
                  std::string::npos)
            << o.output;
        EXPECT_NE(o.output.find("record: {\"form\":\"record\""), std::string::npos) << o.output;
    }
}

TEST(Fuzzer, SilentOnASoundBlock) {
    const Outcome o = fuzz("sound");
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_EQ(o.output.find("FINDING"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("sound: 60 cases"), std::string::npos) << o.output;
}

}  // namespace
