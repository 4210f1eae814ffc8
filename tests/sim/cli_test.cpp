// The command line as a user meets it: exit codes, messages, the sweep's
// CSV table, the JSON summary.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <filesystem>

#include <nlohmann/json.hpp>

namespace {

struct Outcome {
    // The program's exit code, or -1 if it ended in another way, for instance by a signal.
    int status;
    std::string output;  // stdout and stderr together
};

Outcome vexil_sim_command(const std::string &command_line) {
    const std::string command = command_line + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

Outcome vexil_sim(const std::string &arguments) {
    return vexil_sim_command(std::string(VEXIL_SIM_PROGRAM) + " " + arguments);
}

// The program under extra environment settings ("NAME=VALUE ...").
Outcome vexil_sim_with(const std::string &environment, const std::string &arguments) {
    return vexil_sim_command("env " + environment + " " + VEXIL_SIM_PROGRAM + " " + arguments);
}

// The stream is a temporary that is closed at the end of its statement, so the file is complete
// when its path is returned. A file of the same name is overwritten.
std::string write_file(const std::string &name, const std::string &text) {
    const std::string path = ::testing::TempDir() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

std::string example(const char *name) { return std::string(VEXIL_SOURCE_DIR) + "/examples/" + name; }

TEST(CommandLine, ExitCodesAndMessages) {
    const std::string failing = write_file("failing.json", R"({
      "simulation": {"final_time": 5},
      "blocks": [{"name": "clk", "host": "clock", "period": 1},
                 {"name": "f", "function": "fake_fail", "form": "record", "rpar": [1], "ipar": [0, -16],
                  "event_inputs": 1}],
      "event_links": [{"from": "clk:1", "to": "f:1"}]})");
    const std::string loop = write_file("loop.json", R"({
      "simulation": {"final_time": 5},
      "blocks": [{"name": "s", "host": "sum", "signs": [1, 1], "size": 1},
                 {"name": "one", "host": "constant", "value": 1}],
      "links": [{"from": "s:1", "to": "s:1"}, {"from": "one:1", "to": "s:2"}]})");
    const std::string typo = write_file("typo.json", R"({
      "simulation": {"final_time": 5},
      "blocks": [{"name": "m", "block": "modpks"}]})");
    const std::string library = std::string(" --library ") + VEXIL_SIM_FAKE_BLOCKS;
    const struct {
        std::string arguments;
        int status;
        std::string message;
    } cases[] = {
        {"--help", 0, "vexil-sim sweep DIAGRAM --var NAME --values A:STEP:B"},
        {"", 2, "vexil-sim: no command given"},
        {"fly " + loop, 2, "unknown command 'fly'"},
        {"run", 2, "run needs a diagram file"},
        {"run /nonexistent.json", 2, "/nonexistent.json: cannot open the file"},
        {"run " + loop, 2, "block 's', field 'links': algebraic loop: s -> s"},
        {"run " + failing + library, 1,
         "block 'f' (fake_fail) reported error -16: the host had no memory for its scratch area (t = 1, "
         "job 1)"},
        {"run " + example("logistic.json") + " --set nothing=1", 2, "--set nothing: no context variable"},
        {"run " + example("logistic.json") + " --set map.rpar=1", 2, "a setting is NAME=VALUE"},
        {"sweep " + example("qpsk_ber.json") + " --var EbN0dB", 2, "sweep needs --var NAME and --values"},
        {"sweep " + example("qpsk_ber.json") + " --var EbN0dB --values 1:0:2", 2, "STEP > 0"},
        {"check " + example("qpsk_ber.json"), 0, "output jobs in this order: clk src mod chan dem ber"},
        {"run " + example("logistic.json") + " --set iterations=3 --report state", 0,
         "state: 3 activations"},
        {"run " + example("logistic.json") + " --report nobody", 2, "--report nobody: no block of that name"},
        {"sweep " + example("qpsk_ber.json") + " --var EbNo --values 1,2", 2,
         "--var EbNo: no context variable of that name (EbN0dB, N, frames"},
        {"run " + typo, 2, "typo.json: block 'm', field 'block': unknown block 'modpks' (did you mean 'modpsk'?)"},
        {"describe modpks", 2, "unknown block 'modpks' (did you mean 'modpsk'?)"},
        {"describe modpsk", 0, "ipar[0]"},
        {"blocks nowhere", 2, "unknown family 'nowhere' (frame, modulation, sources, dsp, pll, scopes)"},
        {"blocks pll", 0, "divprogr"},
        {"docs", 0, "# The block palette"},
        {"describe", 2, "describe needs a block name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome o = vexil_sim(c.arguments);
        EXPECT_EQ(o.status, c.status) << o.output;
        EXPECT_NE(o.output.find(c.message), std::string::npos) << o.output;
    }
}

// The runs a sweep or replicas keep alive at once, one per thread, must fit
// together: refused before any of them starts, saying the thread count
// that fits.  Under a 1 GB data limit, a run of 305 MB (its ports and their
// copy while the start settles) fits three times.
TEST(CommandLine, RunsThatCannotFitTogetherAreRefusedBeforeAnyStarts) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not start under a data limit";
#endif
    if (sysconf(_SC_PHYS_PAGES) < (2l << 30) / sysconf(_SC_PAGESIZE)) GTEST_SKIP() << "less than 2 GB of memory";
    const std::string big = write_file("big.json", R"({
      "context": {"k": 1},
      "simulation": {"final_time": 1},
      "blocks": [{"name": "small", "function": "rec_block", "form": "record", "ipar": [1], "out": [1000]},
                 {"name": "big", "function": "rec_block", "form": "record", "ipar": [1], "out": [20000000]}]})");
    const std::string out = ::testing::TempDir() + "/at-once";
    std::filesystem::remove_all(out);
    const std::string limited = std::string("ulimit -d 1048576; ") + VEXIL_SIM_PROGRAM + " ";
    const std::string library = std::string(" --library ") + VEXIL_SIM_FAKE_BLOCKS + " --out " + out;
    for (const std::string &arguments : {"sweep " + big + " --var k --values 1:1:8 --threads 8" + library,
                                         "run " + big + " --replicas 8 --threads 8" + library}) {
        SCOPED_TRACE(arguments);
        const Outcome o = vexil_sim_command(limited + arguments);
        EXPECT_EQ(o.status, 2) << o.output;
        EXPECT_NE(o.output.find("big.json: block 'big': 8 runs at once (--threads 8) need 2.4 GB for their ports "
                                "and states, more than the 1.0 GB of memory this process may use (a run takes "
                                "up to 305.2 MB, this block 305.2 MB of it): lower --threads to 3"),
                  std::string::npos)
            << o.output;
        EXPECT_FALSE(std::filesystem::exists(out + "/big_sweep.csv"));
    }
    // One run alone fits.
    const Outcome one = vexil_sim_command(limited + "check " + big + library);
    EXPECT_EQ(one.status, 0) << one.output;
}

// A run is held to what its check counted: its start keeps one copy of the
// ports while they settle, no more, and when even that cannot be had the
// run fails naming the block and the size, never as a bare std::bad_alloc.
TEST(CommandLine, ARunStartsWithinWhatItsCheckCounted) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not start under a data limit";
#endif
    if (sysconf(_SC_PHYS_PAGES) < (2l << 30) / sysconf(_SC_PAGESIZE)) GTEST_SKIP() << "less than 2 GB of memory";
    const struct {
        const char *values;  // of the one port, under a 1 GB data limit
        int status;
        const char *said;
    } cases[] = {
        {"45000000", 0, "finished at t = 1"},  // 343 MB: ports and copy fit, three copies would not
        {"67108863", 1,                        // 1 GB counted, just inside: the copy is what runs out
         "start.json: block 'big': cannot allocate the copy of its ports the start settles against (512.0 MB): "
         "out of memory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.values);
        const std::string diagram = write_file("start.json", std::string(R"({"simulation": {"final_time": 1},
          "blocks": [{"name": "big", "function": "rec_block", "form": "record", "ipar": [1], "out": [)") +
                                                                 c.values + "]}]}");
        const Outcome o = vexil_sim_command(std::string("ulimit -d 1048576; ") + VEXIL_SIM_PROGRAM + " run " +
                                            diagram + " --library " + VEXIL_SIM_FAKE_BLOCKS);
        EXPECT_EQ(o.status, c.status) << o.output;
        EXPECT_NE(o.output.find(c.said), std::string::npos) << o.output;
        EXPECT_EQ(o.output.find("bad_alloc"), std::string::npos) << o.output;
    }
}

// A refused long run must leave what earlier runs wrote: the journal a
// later --resume needs, the table beside it.  The refusal for memory comes
// before any of them is truncated.
TEST(CommandLine, ARunRefusedForMemoryLeavesEarlierJournalsAndTables) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not start under a data limit";
#endif
    if (sysconf(_SC_PHYS_PAGES) < (2l << 30) / sysconf(_SC_PAGESIZE)) GTEST_SKIP() << "less than 2 GB of memory";
    const std::string big = write_file("big-kept.json", R"({
      "context": {"k": 1},
      "simulation": {"final_time": 1},
      "blocks": [{"name": "big", "function": "rec_block", "form": "record", "ipar": [1], "out": [20000000]}]})");
    const std::string out = ::testing::TempDir() + "/refused-keeps";
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const std::vector<std::string> earlier = {"big-kept_run.journal", "big-kept_sweep.journal", "big-kept_sweep.csv"};
    auto bytes = [&](const std::string &name) {
        std::ifstream in(out + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const std::string &name : earlier) std::ofstream(out + "/" + name) << "earlier " << name << "\n";
    const std::string limited = std::string("ulimit -d 1048576; ") + VEXIL_SIM_PROGRAM + " ";
    const std::string library = std::string(" --library ") + VEXIL_SIM_FAKE_BLOCKS + " --out " + out;
    for (const std::string &arguments : {"run " + big + " --replicas 8 --threads 8" + library,
                                         "sweep " + big + " --var k --values 1:1:8 --replicas 2 --threads 8" + library,
                                         "sweep " + big + " --var k --values 1:1:8 --threads 8 --progress json" + library}) {
        SCOPED_TRACE(arguments);
        const Outcome o = vexil_sim_command(limited + arguments);
        EXPECT_EQ(o.status, 2) << o.output;
        EXPECT_NE(o.output.find("lower --threads to 3"), std::string::npos) << o.output;
        for (const std::string &name : earlier) EXPECT_EQ(bytes(name), "earlier " + name + "\n") << name;
    }
}

TEST(CommandLine, RawArraysThatDoNotFitTheirBlockAreRefusedByCheckAndRun) {
    // Blocks pasted with raw arrays that used to crash or to run wrong: the
    // program refuses them before anything runs, naming the parameter.
    auto diagram = [](const std::string &block, const std::string &inputs) {
        // Builds a diagram around one block, which must be called b. The second argument lists its
        // input sizes: "4,4" creates constants u1 and u2 of four ones, linked to b:1 and b:2,
        // while an empty string creates neither sources nor links.
        std::string sources, links;
        std::stringstream sizes(inputs);
        int port = 0;
        for (std::string n; std::getline(sizes, n, ',');) {
            ++port;
            // Each source starts with a comma because the clock always precedes it in the list.
            // The links have nothing before them, so they take a comma only from the second on.
            sources += R"(, {"name": "u)" + std::to_string(port) + R"(", "host": "constant", "value": {"repeat": )" +
                       n + R"(, "value": 1}})";
            links += std::string(port > 1 ? ", " : "") + R"({"from": "u)" + std::to_string(port) +
                     R"(:1", "to": "b:)" + std::to_string(port) + R"("})";
        }
        return R"({"simulation": {"final_time": 3},
          "blocks": [{"name": "clk", "host": "clock", "period": 1})" + sources + ", " + block + R"(],
          "links": [)" + links + R"(],
          "event_links": [{"from": "clk:1", "to": "b:1"}]})";
    };
    // Each array stops short of what the block's sizes call for. An input of 1024 values, for
    // example, needs ipar[0] to ipar[1023] but gets one entry; eight formats after eight other
    // entries need ipar[8] to ipar[15]. The message must name the parameter and the range
    // expected.
    const struct {
        const char *name;
        std::string json;
        std::string message;
    } cases[] = {
        {"modpsk_no_ipar", diagram(R"({"name": "b", "function": "modpsk", "in": [4], "out": [4, 4], "event_inputs": 1})", "4"),
         "block 'b', parameter 'phases' (ipar[0]): expected ipar[0] ... ipar[3] (n = 4 entries), but ipar has 0 entries"},
        {"modpsk_short_ipar",
         diagram(R"({"name": "b", "function": "modpsk", "ipar": [8], "in": [1024], "out": [1024, 1024], "event_inputs": 1})", "1024"),
         "block 'b', parameter 'phases' (ipar[0]): expected ipar[0] ... ipar[1023]"},
        {"genint_no_formats",
         diagram(R"({"name": "b", "function": "genint", "ipar": [{"repeat": 8, "value": 3}], "z": {"repeat": 8, "value": 0}, "out": [8], "event_inputs": 1})", ""),
         "block 'b', parameter 'format' (ipar[8]): expected ipar[8] ... ipar[15]"},
        {"awgn_one_rpar", diagram(R"({"name": "b", "function": "awgn", "rpar": [0.5], "in": [2, 2], "out": [2, 2]})", "2,2"),
         "block 'b', parameter 'mean' (rpar[1]): expected rpar[1], but rpar has 1 entries"},
        {"teb2_short_z", diagram(R"({"name": "b", "function": "teb2", "ipar": [2, 0], "z": [0], "in": [4, 4], "out": [1], "event_inputs": 1})", "4,4"),
         "block 'b', parameter 'output_jobs' (z[1]): expected z[1], but z has 1 entries"},
    };
    for (const auto &c : cases) {
        const std::string path = write_file(std::string(c.name) + ".json", c.json);
        // Both commands must refuse the file with the same text and status 2, so a diagram that
        // check rejects cannot slip through run.
        for (const char *command : {"check ", "run "}) {
            SCOPED_TRACE(command + std::string(c.name));
            const Outcome o = vexil_sim(command + path);
            EXPECT_EQ(o.status, 2) << o.output;
            EXPECT_NE(o.output.find(c.message), std::string::npos) << o.output;
        }
    }
}

TEST(CommandLine, SweepWritesItsTableAndRunPrintsJson) {
    const std::string dir = ::testing::TempDir() + "/cli_sweep";
    const Outcome sweep = vexil_sim("sweep " + example("qpsk_ber.json") +
                                    " --var EbN0dB --values 0,6 --set frames=10 --threads 2 --out " + dir);
    ASSERT_EQ(sweep.status, 0) << sweep.output;
    // The --set values are in the table's name: sweeps of one diagram under
    // other settings keep their own tables.
    std::ifstream csv(dir + "/qpsk_ber_sweep_frames_10.csv");
    std::string header, first, second, extra;
    std::getline(csv, header);
    std::getline(csv, first);
    std::getline(csv, second);
    EXPECT_EQ(header, "EbN0dB,bits,errors,ber,ber_low,ber_high,theory,ratio,ratio_sd,activations,error");
    EXPECT_EQ(first.rfind("0,20480,", 0), 0u) << first;
    EXPECT_EQ(second.rfind("6,20480,", 0), 0u) << second;
    EXPECT_FALSE(std::getline(csv, extra));

    const Outcome run = vexil_sim("run " + example("qpsk_ber.json") + " --set frames=3 --json --out " + dir);
    ASSERT_EQ(run.status, 0) << run.output;
    const auto j = nlohmann::json::parse(run.output);
    EXPECT_TRUE(j["ok"].get<bool>());
    EXPECT_EQ(j["activations"].get<long>(), 3);
    EXPECT_EQ(j["blocks"]["ber"]["z"][1].get<double>(), 3.0);
    EXPECT_EQ(j["results"]["bits"].get<double>(), 2.0 * 1024 * 3);

    // Two tables in one figure, labelled; a missing table and a stray
    // option are refused.
    const std::string table = dir + "/qpsk_ber_sweep_frames_10.csv";
    const Outcome plot = vexil_sim("plot " + table + " " + table + " --label A --label B --out " + dir + "/both.svg");
    ASSERT_EQ(plot.status, 0) << plot.output;
    EXPECT_TRUE(std::filesystem::exists(dir + "/both.svg"));
    EXPECT_EQ(vexil_sim("plot " + dir + "/none.csv --out " + dir + "/x.svg").status, 1);
    EXPECT_EQ(vexil_sim("plot " + table + " --colour red").status, 2);
}

// The printed table keeps a space between columns whatever the length of
// a result's name or value.
TEST(CommandLine, SweepTableKeepsLongResultNamesApart) {
    nlohmann::ordered_json diagram;
    std::ifstream(example("qpsk_ber.json")) >> diagram;
    diagram["results"]["bit_error_rate_against_theory"] = "ber/theory";
    diagram["results"]["x"] = "1e-300/3";
    const std::string path = write_file("long_names.json", diagram.dump());
    const Outcome sweep = vexil_sim("sweep " + path + " --var EbN0dB --values 1,2 --set frames=1 --threads 1 --out " +
                                    ::testing::TempDir() + "/cli_long_names");
    ASSERT_EQ(sweep.status, 0) << sweep.output;
    std::istringstream lines(sweep.output);
    std::string header;
    while (std::getline(lines, header) && header.find("EbN0dB") == std::string::npos) {}
    const auto words = [](const std::string &line) {
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string s; in >> s;) w.push_back(s);
        return w;
    };
    const std::vector<std::string> names = words(header);
    ASSERT_GE(names.size(), 3u) << sweep.output;
    EXPECT_EQ(names[names.size() - 2], "bit_error_rate_against_theory");
    EXPECT_EQ(names.back(), "x");
    for (std::string row; std::getline(lines, row) && row.rfind("table written", 0) != 0;)
        EXPECT_EQ(words(row).size(), names.size()) << row;
}

// The renderer and its display libraries are loaded when a picture is
// drawn, MPI only under a launcher, neither at start-up: the loader's own account (LD_DEBUG=files, on
// stderr) names every library it maps.
TEST(CommandLine, OnlyARunThatDrawsLoadsTheRendererAndAPlainRunNoMpi) {
    const std::string dir = ::testing::TempDir() + "/cli_renderer";
    const Outcome plain = vexil_sim_with("LD_DEBUG=files", "run " + example("qpsk_ber.json") +
                                                               " --set frames=2 --out " + dir);
    ASSERT_EQ(plain.status, 0) << plain.output;
    EXPECT_NE(plain.output.find("file=libvexil_host.so"), std::string::npos) << "no loader account";
    EXPECT_EQ(plain.output.find("libcairo"), std::string::npos) << plain.output;
    EXPECT_EQ(plain.output.find("libX11"), std::string::npos) << plain.output;
    EXPECT_EQ(plain.output.find("libmpi"), std::string::npos) << plain.output;

    const Outcome drawn = vexil_sim_with("LD_DEBUG=files", "run " + example("qpsk_scope.json") +
                                                               " --set frames=5 --out " + dir);
    ASSERT_EQ(drawn.status, 0) << drawn.output;
    EXPECT_NE(drawn.output.find("libcairo"), std::string::npos) << drawn.output;
    std::ifstream png(dir + "/window-1.png", std::ios::binary);
    char signature[8] = {};
    png.read(signature, sizeof signature);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
}

// The expression parser (muparser, with the OpenMP runtime it needs) is
// loaded on the first text that is not a plain number, name or comparison
// of them: a diagram of plain values never maps it, and the same diagram
// given an expression loads it and runs as with the value.
TEST(CommandLine, OnlyARunWithAnExpressionLoadsTheParser) {
    const std::string plain = write_file("plain_values.json", R"({
      "context": {"r": 0.9},
      "simulation": {"final_time": 5},
      "blocks": [{"name": "clk", "host": "clock", "period": 1},
                 {"name": "mu", "host": "constant", "value": "r"},
                 {"name": "map", "block": "logistique", "params": {"n": 1}}],
      "links": [{"from": "mu:1", "to": "map:1"}, {"from": "mu:1", "to": "map:2"}],
      "event_links": [{"from": "clk:1", "to": "map:1"}],
      "results": {"value": "r"}})");
    const char *const parser_libraries[] = {"libvexil_expressions", "libmuparser", "libgomp"};
    const Outcome by_value = vexil_sim_with("LD_DEBUG=files", "run " + plain + " --set r=0.9 --report map");
    ASSERT_EQ(by_value.status, 0) << by_value.output;
    EXPECT_NE(by_value.output.find("file=libvexil_host.so"), std::string::npos) << "no loader account";
    for (const char *library : parser_libraries)
        EXPECT_EQ(by_value.output.find(library), std::string::npos) << library << " mapped:\n" << by_value.output;

    const Outcome by_expression =
        vexil_sim_with("LD_DEBUG=files", "run " + plain + " --set 'r=0.45*2' --report map");
    ASSERT_EQ(by_expression.status, 0) << by_expression.output;
    for (const char *library : parser_libraries)
        EXPECT_NE(by_expression.output.find(library), std::string::npos) << library << " not mapped";

    const Outcome value = vexil_sim("run " + plain + " --set r=0.9 --report map --json");
    const Outcome expression = vexil_sim("run " + plain + " --set 'r=0.45*2' --report map --json");
    ASSERT_EQ(expression.status, 0) << expression.output;
    const nlohmann::json summary = nlohmann::json::parse(expression.output);
    EXPECT_EQ(summary["results"]["value"].get<double>(), 0.9) << expression.output;
    EXPECT_EQ(summary, nlohmann::json::parse(value.output));
}

// A plain run is made on the program's own thread, a sweep's point on a
// thread of its own: the noisy QPSK link gives the same states and results
// both ways, so nothing the program's thread did before left its mark.
TEST(CommandLine, APlainRunOnTheProgramsThreadIsASweepsPoint) {
    const std::string dir = ::testing::TempDir() + "/cli_plain_run_thread";
    const Outcome run = vexil_sim("run " + example("qpsk_ber.json") + " --set frames=2 --json --out " + dir);
    const Outcome sweep =
        vexil_sim("sweep " + example("qpsk_ber.json") + " --var frames --values 2 --json --out " + dir);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(sweep.status, 0) << sweep.output;
    const std::size_t first = sweep.output.find('['), last = sweep.output.rfind(']');
    ASSERT_LT(first, last) << sweep.output;
    const nlohmann::json alone = nlohmann::json::parse(run.output);
    const nlohmann::json point = nlohmann::json::parse(sweep.output.substr(first, last - first + 1)).at(0);
    EXPECT_GT(alone["results"]["errors"].get<double>(), 0.0) << run.output;
    for (const char *field : {"blocks", "results", "activations", "block_calls"})
        EXPECT_EQ(alone[field], point[field]) << field;
}

// A scope picture that cannot be written fails the run with the writer's
// reason, and neither summary lists it as a file to look for.
TEST(CommandLine, APictureThatCannotBeWrittenIsAFailureAndIsNotListed) {
    const std::string dir = ::testing::TempDir() + "/cli_unwritable_picture";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/window-1.png");  // a folder where the picture goes
    for (const char *format : {"", " --json"}) {
        SCOPED_TRACE(*format ? "json" : "text");
        const Outcome run =
            vexil_sim("run " + example("qpsk_scope.json") + " --set frames=5 --out " + dir + format);
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("window-1.png"), std::string::npos) << "no reason given: " << run.output;
        EXPECT_EQ(run.output.find("picture: "), std::string::npos) << run.output;
        if (*format) {
            // The summary on stdout, the reason on stderr: the JSON is what lies between the braces.
            const std::size_t first = run.output.find('{'), last = run.output.rfind('}');
            ASSERT_LT(first, last) << run.output;
            const auto j = nlohmann::json::parse(run.output.substr(first, last - first + 1));
            EXPECT_FALSE(j["ok"].get<bool>());
            EXPECT_TRUE(j["pictures"].empty()) << j["pictures"];
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/window-1.png"));
}

}  // namespace
