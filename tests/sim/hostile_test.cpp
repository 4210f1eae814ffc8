// Every block of the palette at its defaults, then diagrams built to hurt:
// parameters left out, cut short, huge, negative, fractional, NaN and
// infinite expressions, lists of the wrong length, ports of the wrong size, event inputs dropped or added, raw
// arrays as well as named parameters.  Each runs in a child process of its
// own, so that a block that dies on a signal (or a sanitizer report, which
// ends the child) is caught and shown with the diagram that did it; what a
// diagram may do is be refused (exit 2), run, or stop on a block error.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "block_docs.h"
#include "block_layout.h"
#include "catalogue.h"
#include "diagram_values.h"
#include "diagram.h"
#include "diagram_reader.h"
#include "engine.h"

namespace vexil::sim::test {
namespace {

enum Outcome { kRan = 10, kBlockError = 11, kRefused = 12, kOtherError = 13 };

// Checks and runs the diagram in a child process; the child's status.
int check_and_run(const std::string &json) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // What blocks print on standard output is of no interest here; a
        // sanitizer's report on standard error stays visible.
        if (!std::freopen("/dev/null", "w", stdout)) _exit(kOtherError);
        int code = kOtherError;
        try {
            const Diagram d = evaluate(diagram_from_text(json, "hostile.json"));
            RunOptions o;
            o.output_directory = ::testing::TempDir();
            Simulation sim(d, o);
            (void)sim.data_order();
            code = sim.run().ok ? kRan : kBlockError;
        } catch (const DiagramError &) {
            code = kRefused;
        } catch (...) {
            code = kOtherError;
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

std::string status_text(int status) {
    if (WIFSIGNALED(status)) return "died on signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
    return "ended oddly";
}

bool survived(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) >= kRan && WEXITSTATUS(status) <= kOtherError;
}

// The block's record at its defaults, as the simulator builds it.
BlockDefinition default_record(const BlockEntry &e) {
    Expressions expressions;
    Evaluator ev(expressions);
    const std::string file = "default";
    const Where w{file, e.name, ""};
    BlockDefinition b;
    b.name = e.name;
    b.function = e.name;
    const Json block = example_block(e);
    const Json params = block.contains("params") ? block["params"] : Json::object();
    build_from_parameters(e, &params, b, ev, w);
    apply_layout(e, b, file);
    return b;
}

// A clock, a constant of ones on every input, the block under test.
Json diagram_around(const Json &block, const BlockDefinition &shape, bool link_events = true) {
    Json d;
    d["simulation"] = {{"final_time", 3.5}, {"seed", 1}};
    Json blocks = Json::array();
    blocks.push_back({{"name", "clk"}, {"host", "clock"}, {"period", 1}});
    Json links = Json::array(), event_links = Json::array();
    for (std::size_t p = 0; p < shape.in_sizes.size(); ++p) {
        std::string source = "u";
        source += std::to_string(p + 1);  // appended: GCC 12 warns falsely of "u" + string
        blocks.push_back({{"name", source}, {"host", "constant"},
                          {"value", {{"repeat", shape.in_sizes[p]}, {"value", 1}}}});
        links.push_back({{"from", source + ":1"}, {"to", "b:" + std::to_string(p + 1)}});
    }
    Json b = block;
    b["name"] = "b";
    blocks.push_back(b);
    if (link_events)
        for (int k = 0; k < shape.event_inputs; ++k)
            event_links.push_back({{"from", "clk:1"}, {"to", "b:" + std::to_string(k + 1)}});
    d["blocks"] = blocks;
    d["links"] = links;
    d["event_links"] = event_links;
    return d;
}

Json raw_block(const BlockEntry &e, const BlockDefinition &b) {
    Json j;
    j["function"] = e.name;
    j["rpar"] = b.rpar;
    j["ipar"] = b.ipar;
    j["z"] = b.z;
    if (!b.x.empty()) j["x"] = b.x;
    if (!b.in_sizes.empty()) j["in"] = b.in_sizes;
    if (!b.out_sizes.empty()) j["out"] = b.out_sizes;
    j["event_inputs"] = b.event_inputs;
    return j;
}

std::vector<const BlockEntry *> laid_out_blocks() {
    std::vector<const BlockEntry *> out;
    for (const BlockEntry &e : palette().entries())
        if (e.is_block() && e.has_layout) out.push_back(&e);
    return out;
}

// The laid-out blocks whose defaults make a record, each with that record;
// the defaults' test reports the others.
std::vector<std::pair<const BlockEntry *, BlockDefinition>> blocks_at_their_defaults() {
    std::vector<std::pair<const BlockEntry *, BlockDefinition>> out;
    for (const BlockEntry *e : laid_out_blocks()) {
        try {
            out.emplace_back(e, default_record(*e));
        } catch (const DiagramError &) {
        }
    }
    return out;
}

TEST(HostileDiagrams, EveryBlockAtItsDefaultsChecksAndRuns) {
    for (const BlockEntry *e : laid_out_blocks()) {
        SCOPED_TRACE(e->name);
        BlockDefinition shape;
        try {
            shape = default_record(*e);
        } catch (const DiagramError &err) {
            ADD_FAILURE() << "the defaults are refused: " << err.what();
            continue;
        }
        const Json diagram = diagram_around(example_block(*e), shape);
        const int status = check_and_run(diagram.dump());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kRan)
            << status_text(status) << "\n" << diagram.dump(1);
    }
}

// Whether the entry at `index` of the array belongs only to parameters the
// block does not read at its defaults (a "when" that fails there).
bool unread_at_defaults(const BlockEntry &e, const std::string &array, std::size_t index) {
    Expressions defaults;
    for (const ParameterSpec &q : e.params)
        if (q.default_value.is_number()) defaults.set(q.name, q.default_value.get<double>());
    bool unread = false;
    for (const ParameterSpec &p : e.params) {
        const int offset = p.fixed_offset();
        if (p.array != array || offset < 0) continue;
        if (!p.length.empty() && p.length.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::size_t entries = p.length.empty() ? 1 : std::stoul(p.length);
        if (index < static_cast<std::size_t>(offset) || index >= offset + entries) continue;
        if (p.when.empty() || defaults.evaluate(p.when) != 0.0) return false;
        unread = true;
    }
    return unread;
}

// A cut is refused by the name of what it cuts, unless what it cuts is a
// parameter the block does not read with these values: then the shorter
// record is the one the block's mode asks for, and it is accepted.
TEST(HostileDiagrams, ArraysCutShortAreRefusedNamingTheParameter) {
    for (const auto &[e, shape] : blocks_at_their_defaults()) {
        for (const char *array : {"rpar", "ipar", "z"}) {
            const Json full = raw_block(*e, shape);
            if (full[array].empty()) continue;
            Json cut = full;
            cut[array].erase(cut[array].size() - 1);
            const std::string text = diagram_around(cut, shape).dump();
            SCOPED_TRACE(e->name + std::string(" with ") + array + " one entry short");
            if (unread_at_defaults(*e, array, cut[array].size())) {
                EXPECT_NO_THROW(evaluate(diagram_from_text(text, "short.json")));
                continue;
            }
            try {
                evaluate(diagram_from_text(text, "short.json"));
                ADD_FAILURE() << "accepted";
            } catch (const DiagramError &err) {
                const std::string m = err.what();
                EXPECT_NE(m.find("block 'b'"), std::string::npos) << m;
                EXPECT_TRUE(m.find("parameter '") != std::string::npos ||
                            m.find(std::string("field '") + array + "'") != std::string::npos)
                    << m;
            }
        }
    }
}

TEST(HostileDiagrams, ValuesOutsideADomainAreRefusedNamingTheParameter) {
    // Each scalar parameter whose domain reads only scalars, tried at values
    // the domain may exclude; one that the domain excludes must be refused,
    // by name.
    const double candidates[] = {-1e9, -1, 0, 0.5, 1, 2, 1e9};
    for (const auto &[e, shape] : blocks_at_their_defaults()) {
        for (const ParameterSpec &p : e->params) {
            if (p.domain.empty() || !p.derived.empty() || p.type == ParameterType::text ||
                p.domain.find('(') != std::string::npos)
                continue;
            for (double v : candidates) {
                // The values of the instance tried: its example's, else the defaults.
                Expressions domain;
                const Json example_params = example_block(*e)["params"];
                for (const ParameterSpec &q : e->params) {
                    const Json &given = example_params.contains(q.name) ? example_params[q.name] : q.default_value;
                    if (given.is_number()) domain.set(q.name, given.get<double>());
                }
                domain.set(p.name, v);
                double inside = 1.0;
                try {
                    inside = domain.evaluate(p.domain);
                } catch (const std::runtime_error &) {
                    continue;  // reads a parameter without a numeric default
                }
                if (inside != 0.0) continue;
                Json b = example_block(*e);
                b["params"][p.name] = v;
                SCOPED_TRACE(e->name + "." + p.name + " = " + std::to_string(v) + " outside " + p.domain);
                try {
                    evaluate(diagram_from_text(diagram_around(b, shape).dump(), "domain.json"));
                    ADD_FAILURE() << "accepted";
                } catch (const DiagramError &err) {
                    EXPECT_NE(std::string(err.what()).find("block 'b'"), std::string::npos) << err.what();
                    EXPECT_NE(std::string(err.what()).find("parameter '"), std::string::npos) << err.what();
                }
            }
        }
    }
}

// Values that hurt: beyond every count, beyond 32 bits, negative, zero,
// fractional, tiny and huge reals.
const double kHostileValues[] = {-1, -2147483648.0, 0, 0.5, 1e9, 2147483648.0, 1e300, -1e300, 3, 64, 1e-300};

Json hostile_value(std::mt19937 &rng, const ParameterSpec &p) {
    std::uniform_int_distribution<int> pick(0, 15);
    const int k = pick(rng);
    if (k < 11) return kHostileValues[k];
    if (k == 11) return Json::array();
    if (k == 12) return Json::array({1, 2, 3, 4, 5, 6, 7});
    if (k == 13) return "0/0";  // NaN, as an expression
    if (k == 14) return "-1/0";
    return std::uniform_int_distribution<int>(-5, 70)(rng);
}

TEST(HostileDiagrams, NoDiagramMakesTheSimulatorDie) {
    std::mt19937 rng(20261221);
    for (const auto &[e, shape] : blocks_at_their_defaults()) {
        std::vector<Json> diagrams;
        const Json named = example_block(*e);
        std::vector<const ParameterSpec *> settable;
        for (const ParameterSpec &p : e->params)
            if (p.derived.empty()) settable.push_back(&p);
        // Named parameters, one or two at a time set to what hurts.
        for (int round = 0; round < 9 && !settable.empty(); ++round) {
            Json b = named;
            const int count = 1 + round % 2;
            for (int c = 0; c < count; ++c) {
                const ParameterSpec &p = *settable[rng() % settable.size()];
                b["params"][p.name] = p.type == ParameterType::text ? Json("~") : hostile_value(rng, p);
            }
            diagrams.push_back(diagram_around(b, shape));
        }
        // Raw arrays: left out, an entry changed, ports resized, events
        // dropped or added.
        const Json raw = raw_block(*e, shape);
        for (const char *array : {"rpar", "ipar", "z"}) {
            Json b = raw;
            b.erase(array);
            diagrams.push_back(diagram_around(b, shape));
        }
        for (int round = 0; round < 6; ++round) {
            Json b = raw;
            const char *array = round % 3 == 0 ? "ipar" : round % 3 == 1 ? "rpar" : "z";
            if (!b[array].empty()) {
                const std::size_t k = rng() % b[array].size();
                b[array][k] = kHostileValues[rng() % std::size(kHostileValues)];
                if (std::string(array) == "ipar" && std::fabs(b[array][k].get<double>()) > 2147483647.0) b[array][k] = -7;
            }
            diagrams.push_back(diagram_around(b, shape));
        }
        if (!shape.in_sizes.empty()) {
            Json b = raw;
            b["in"][0] = shape.in_sizes[0] + 1;
            diagrams.push_back(diagram_around(b, shape));
        }
        {
            Json b = raw;
            b["event_inputs"] = shape.event_inputs + 1;
            diagrams.push_back(diagram_around(b, shape));
            diagrams.push_back(diagram_around(named, shape, false));
        }
        for (const Json &d : diagrams) {
            const std::string text = d.dump();
            const int status = check_and_run(text);
            EXPECT_TRUE(survived(status)) << e->name << ": " << status_text(status) << "\n" << d.dump(1);
        }
    }
}

}  // namespace
}  // namespace vexil::sim::test
