// Files that are whole or absent: the writer every output goes through,
// and the program under a full device, a file-size limit, a folder it may
// not write, a SIGTERM mid-run and a second run into the same folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <vexil_common/output_file.h>

namespace {

namespace fs = std::filesystem;

std::string fresh_folder(const std::string &name) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("outputs-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_plain(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

// Everything in a folder but the lock file: what a run left behind.
std::vector<std::string> left_in(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().filename() != ".vexil-sim.lock") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OutputFile, RefusalsCarryTheSystemsReasonAndLeaveNoTemporary) {
    const std::string dir = fresh_folder("refusals");
    const struct {
        std::string path, reason;
    } cases[] = {
        {"/dev/full", "cannot write /dev/full: No space left on device"},
        {dir + "/missing/t.csv", "No such file or directory"},
        {dir, "Is a directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        vexil::OutputFile f(c.path);
        f.write("x,y\n1,2\n");
        EXPECT_FALSE(f.commit());
        EXPECT_NE(f.error().find(c.reason), std::string::npos) << f.error();
        EXPECT_EQ(vexil::write_whole_file(c.path, "x\n"), f.error());
    }
    EXPECT_TRUE(left_in(dir).empty());
}

TEST(OutputFile, TheEarlierFileStaysUntilTheNewOneIsWhole) {
    const std::string dir = fresh_folder("replace");
    const std::string path = dir + "/t.csv";
    write_plain(path, "old\n");
    {
        vexil::OutputFile f(path);
        ASSERT_TRUE(f.write("new, half"));
        EXPECT_EQ(read_file(path), "old\n");  // nothing under the final name yet
        f.discard();
    }
    EXPECT_EQ(read_file(path), "old\n");
    {
        vexil::OutputFile abandoned(path);  // dropped without a commit
        abandoned.write(std::string(200000, 'x'));
    }
    EXPECT_EQ(read_file(path), "old\n");
    EXPECT_EQ(left_in(dir), std::vector<std::string>{"t.csv"});

    // A link is followed: the file it names is replaced and the link stays.
    const std::string target = dir + "/target.csv", link = dir + "/link.csv";
    write_plain(target, "old\n");
    fs::create_symlink(target, link);
    EXPECT_EQ(vexil::write_whole_file(link, "new\n"), "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(target), "new\n");
    // A file made new gets the mode any created file gets.
    const mode_t mask = umask(022);
    umask(mask);
    EXPECT_EQ(vexil::write_whole_file(dir + "/fresh.csv", "a\n"), "");
    struct stat st {};
    ASSERT_EQ(stat((dir + "/fresh.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(OutputFile, AFolderIsHeldByOneHolderAtATime) {
    const std::string dir = fresh_folder("lock");
    vexil::FolderLock first, second;
    EXPECT_EQ(first.acquire(dir, ".lock"), "");
    EXPECT_NE(second.acquire(dir, ".lock").find("is in use by another run"), std::string::npos);
    first.release();
    EXPECT_EQ(second.acquire(dir, ".lock"), "");
    write_plain(dir + "/t.csv", "x");
    EXPECT_NE(vexil::prepare_output_folder(dir + "/t.csv/sub").find("Not a directory"), std::string::npos);
    EXPECT_EQ(vexil::prepare_output_folder(dir + "/a/b"), "");
    EXPECT_TRUE(fs::is_directory(dir + "/a/b"));
}

// ---- the program -----------------------------------------------------------

struct Outcome {
    int status;  // exit status, or 128 + the signal that ended it
    std::string output;
};

Outcome shell(const std::string &command) {
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), output};
}

const std::string kProgram = VEXIL_SIM_PROGRAM;

std::string sweep_of(const std::string &out, const std::string &values) {
    return kProgram + " sweep " + VEXIL_SOURCE_DIR "/examples/qpsk_ber.json --var EbN0dB --set frames=1 --values " +
           values + " --out " + out;
}

// A ramp probed at every tick of a clock, for `tf` ticks.
std::string probe_diagram(const std::string &dir) {
    const std::string path = dir + "/probed.json";
    write_plain(path, R"({
      "context": {"tf": 100},
      "simulation": {"final_time": "tf"},
      "blocks": [{"name": "clk", "host": "clock", "period": 1},
                 {"name": "r", "host": "ramp", "initial": [0, 0, 0, 0]},
                 {"name": "p", "host": "probe", "file": "trace.csv", "event_inputs": 1}],
      "links": [{"from": "r:1", "to": "p:1"}],
      "event_links": [{"from": "clk:1", "to": "p:1"}]})");
    return path;
}

// Under a file-size limit every write past it fails (EFBIG), as on a full
// disk: the table and the probe rewritten keep their earlier contents.
TEST(Outputs, AFailedRewriteKeepsTheEarlierFilesAndSaysWhy) {
    const std::string out = fresh_folder("limit");
    ASSERT_EQ(shell(sweep_of(out, "0,1")).status, 0);
    const std::string csv = out + "/qpsk_ber_sweep_frames_1.csv";
    const std::string before = read_file(csv);
    ASSERT_NE(before.find("EbN0dB"), std::string::npos);
    const std::string limited = "bash -c \"trap '' XFSZ; ulimit -f 1; exec ";
    const Outcome big = shell(limited + sweep_of(out, "0:0.1:8") + "\"");
    EXPECT_EQ(big.status, 1);
    EXPECT_NE(big.output.find("cannot write " + csv + ": File too large"), std::string::npos) << big.output;
    EXPECT_EQ(read_file(csv), before);

    const std::string diagram = probe_diagram(out);
    ASSERT_EQ(shell(kProgram + " run " + diagram + " --out " + out).status, 0);
    const std::string probe = read_file(out + "/trace.csv");
    const Outcome cut = shell(limited + kProgram + " run " + diagram + " --set tf=100000 --out " + out + "\"");
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.output.find("probe 'p': cannot write " + out + "/trace.csv: File too large"), std::string::npos)
        << cut.output;
    EXPECT_EQ(read_file(out + "/trace.csv"), probe);
    EXPECT_EQ(left_in(out), (std::vector<std::string>{"probed.json", "qpsk_ber_sweep_frames_1.csv", "trace.csv"}));
}

// A sweep's figure rewritten under a file-size limit: the earlier picture
// stays, the failure names the file asked for, and nothing else is left.
TEST(Outputs, AFailedPlotKeepsTheEarlierPicture) {
    const std::string out = fresh_folder("plot-limit");
    write_plain(out + "/t.csv", "x,ber\n0,0.1\n1,0.01\n2,0.001\n");
    const std::string limited = "bash -c \"trap '' XFSZ; ulimit -f 1; exec ";
    for (const std::string name : {"fig.svg", "fig.png"}) {
        SCOPED_TRACE(name);
        const std::string figure = out + "/" + name;
        write_plain(figure, "earlier");
        const Outcome o = shell(limited + kProgram + " plot " + out + "/t.csv --out " + figure + "\"");
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.output.find("cannot write " + figure + ": File too large"), std::string::npos) << o.output;
        EXPECT_EQ(read_file(figure), "earlier");
    }
    EXPECT_EQ(left_in(out), (std::vector<std::string>{"fig.png", "fig.svg", "t.csv"}));
}

// The swept values in the table read back as the doubles that ran, written
// as short as that allows (0.1, not 0.10000000000000001).
TEST(Outputs, SweptValuesAreInTheirShortestRoundTripForm) {
    const std::string out = fresh_folder("values");
    ASSERT_EQ(shell(sweep_of(out, "0.1,0.7,1e-7")).status, 0);
    std::istringstream table(read_file(out + "/qpsk_ber_sweep_frames_1.csv"));
    std::string line;
    std::vector<std::string> values;
    std::getline(table, line);  // the header
    while (std::getline(table, line)) values.push_back(line.substr(0, line.find(',')));
    EXPECT_EQ(values, (std::vector<std::string>{"0.1", "0.7", "1e-07"}));
}

TEST(Outputs, AFullDeviceOrAnUnwritableFolderIsAFailureBeforeAnyWork) {
    const std::string out = fresh_folder("refused");
    const Outcome full = shell(sweep_of(out, "0,1") + " --csv /dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.output.find("cannot write /dev/full: No space left on device"), std::string::npos) << full.output;
    const Outcome stdout_full = shell("{ " + kProgram + " run " + probe_diagram(out) + " --out " + out + " >/dev/full; }");
    EXPECT_EQ(stdout_full.status, 1);
    EXPECT_NE(stdout_full.output.find("cannot write the standard output: No space left on device"),
              std::string::npos)
        << stdout_full.output;

    write_plain(out + "/file", "x");
    const Outcome under_file = shell(sweep_of(out + "/file/sub", "0,1"));
    EXPECT_EQ(under_file.status, 1);
    EXPECT_NE(under_file.output.find("Not a directory"), std::string::npos) << under_file.output;
    EXPECT_EQ(under_file.output.find("EbN0dB"), std::string::npos) << "no point ran";

    // A folder the user may not write; root may write anywhere, so the
    // program runs as nobody there.
    const std::string locked = out + "/locked";
    fs::create_directories(locked);
    fs::permissions(out, fs::perms::all);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string as_user = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    // A checkout in a folder only its owner may enter (mktemp -d) keeps
    // nobody from loading the program at all: nothing to learn there.
    if (shell(as_user + kProgram + " --help >/dev/null").status != 0)
        GTEST_SKIP() << "the program cannot be run as nobody from " << kProgram;
    const Outcome denied = shell(as_user + sweep_of(locked, "0,1"));
    EXPECT_EQ(denied.status, 1);
    EXPECT_NE(denied.output.find("cannot write in the folder " + locked + ": Permission denied"), std::string::npos)
        << denied.output;
    EXPECT_EQ(denied.output.find("EbN0dB"), std::string::npos) << "no point ran";
    const Outcome csv_denied = shell(as_user + sweep_of(out, "0,1") + " --csv " + locked + "/t.csv");
    EXPECT_EQ(csv_denied.status, 1);
    EXPECT_NE(csv_denied.output.find("Permission denied"), std::string::npos) << csv_denied.output;
}

// Waits (a bounded number of short sleeps) until the run has started a
// temporary of `prefix` (its probe's by default), so that it is mid-write.
bool wait_for_temporary(const std::string &dir, const std::string &prefix = ".trace.csv.tmp-") {
    for (int tries = 0; tries < 2000; ++tries) {
        for (const auto &e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(prefix, 0) == 0) return true;
        usleep(5000);
    }
    return false;
}

pid_t start_program(const std::vector<std::string> &args) {
    const pid_t child = fork();
    if (child != 0) return child;
    std::vector<char *> argv{const_cast<char *>(kProgram.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(kProgram.c_str(), argv.data());
    _exit(127);
}

// The pictures are written by the host's renderer, a module of its own
// loaded when the first one is drawn: a signal while it writes one (a large
// window of many points, redrawn while the run goes on) removes that
// temporary too.
TEST(Outputs, ASignalWhileAPictureIsWrittenLeavesNoTemporary) {
    const std::string out = fresh_folder("picture");
    const std::string diagram = out + "/scope.json";
    write_plain(diagram, R"({
      "context": {"points": 200000},
      "simulation": {"final_time": 1e9},
      "blocks": [{"name": "clk", "host": "clock", "period": 1},
                 {"name": "r", "host": "ramp", "initial": [0]},
                 {"name": "scope", "block": "memoscope",
                  "params": {"window": 1, "points": "points", "width": 4096, "height": 4096,
                             "xmax": "points", "ymax": "points",
                             "abscissae": {"from": 0, "to": "points - 1", "count": "points"}}}],
      "links": [{"from": "r:1", "to": "scope:1"}],
      "event_links": [{"from": "clk:1", "to": "scope:1"}]})");
    const pid_t run = start_program({"run", diagram, "--out", out});
    ASSERT_GT(run, 0);
    const bool writing = wait_for_temporary(out, ".window-1.");
    kill(run, SIGTERM);
    int status = 0;
    waitpid(run, &status, 0);
    ASSERT_TRUE(writing) << "no picture was started";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(left_in(out), std::vector<std::string>{"scope.json"});
}

// One long run into a folder: a second run into it is refused, the first
// ended by SIGTERM mid-write leaves neither a cut probe nor a temporary, and
// the folder is free again afterwards.
TEST(Outputs, TwoRunsNeverMixAndATerminatedRunLeavesNothingHalf) {
    const std::string out = fresh_folder("concurrent");
    const std::string diagram = probe_diagram(out);
    const pid_t first = start_program({"run", diagram, "--set", "tf=1e9", "--out", out});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(wait_for_temporary(out));
    const Outcome second = shell(kProgram + " run " + diagram + " --out " + out);
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.output.find("the folder " + out + " is in use by another run"), std::string::npos)
        << second.output;
    kill(first, SIGTERM);
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(left_in(out), std::vector<std::string>{"probed.json"});

    const Outcome after = shell(kProgram + " run " + diagram + " --out " + out);
    EXPECT_EQ(after.status, 0) << after.output;
    std::istringstream rows(read_file(out + "/trace.csv"));
    std::string line;
    int lines = 0;
    while (std::getline(rows, line)) {
        ++lines;
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 4) << line;
    }
    EXPECT_EQ(lines, 101);  // the header and t = 0 ... 99
}

// The temporary of `prefix` in `dir`, or "".
std::string temporary_in(const std::string &dir, const std::string &prefix) {
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(prefix, 0) == 0) return e.path().string();
    return "";
}

void age(const std::string &path) { fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(1)); }

// A run killed outright (or a power cut) leaves its temporaries behind; the
// next run that takes the folder removes those whose writer is gone, and
// none that a writer still holds, nor one just made, nor other files.
TEST(Outputs, ARunKilledOutrightLeavesTemporariesTheNextRunRemoves) {
    const std::string out = fresh_folder("killed");
    const std::string diagram = probe_diagram(out);
    const pid_t killed = start_program({"run", diagram, "--set", "tf=1e9", "--out", out});
    ASSERT_GT(killed, 0);
    const bool writing = wait_for_temporary(out);
    kill(killed, SIGKILL);
    waitpid(killed, nullptr, 0);
    ASSERT_TRUE(writing);
    const std::string left = temporary_in(out, ".trace.csv.tmp-");
    ASSERT_NE(left, "") << "SIGKILL leaves the temporary";
    age(left);

    vexil::OutputFile live(out + "/live.csv");  // a writer of another run, still at work
    ASSERT_TRUE(live.write("x\n"));
    age(temporary_in(out, ".live.csv.tmp-"));
    fs::create_directories(out + "/run_v_1");
    const struct {
        std::string path;
        bool aged, removed;
    } others[] = {
        {out + "/run_v_1/.window-1.png.tmp-4194304-0", true, true},  // a sweep's picture
        {out + "/.vexil-write-check-4194304", true, true},
        {out + "/.fresh.csv.tmp-4194304-0", false, false},  // made a moment ago, not held yet
        {out + "/.notes.tmp", true, false},
        {out + "/.notes.csv.tmp-1-x", true, false},
    };
    for (const auto &o : others) {
        write_plain(o.path, "half");
        if (o.aged) age(o.path);
    }

    const Outcome next = shell(kProgram + " run " + diagram + " --out " + out);
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_FALSE(fs::exists(left));
    for (const auto &o : others) EXPECT_EQ(fs::exists(o.path), !o.removed) << o.path;
    EXPECT_NE(temporary_in(out, ".live.csv.tmp-"), "");
    EXPECT_TRUE(live.commit()) << live.error();
    EXPECT_EQ(read_file(out + "/live.csv"), "x\n");
}

}  // namespace
