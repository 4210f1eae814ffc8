// Every source and system block against records whose arrays are cut below
// what the parameters address, or whose counts and indices are out of
// range: the block reports the parameter error once and writes nothing (no
// output, no state, no derivative, no event date).  The arrays are cut to
// exact allocations, so that a read or write past them is a sanitizer
// report, not a quiet access to spare capacity.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "block_harness.h"
#include "source_test_support.h"
#include "vexil_host_control.hpp"

namespace vexil::test {
namespace {

using Change = std::function<void(BlockData &)>;

template <class T>
void cut_to(std::vector<T> &v, size_t n) {
    v.resize(n);
    v.shrink_to_fit();
}

Change rpar_to(size_t n) { return [n](BlockData &b) { cut_to(b.rpar, n); }; }
Change ipar_to(size_t n) { return [n](BlockData &b) { cut_to(b.ipar, n); }; }
Change z_to(size_t n) { return [n](BlockData &b) { cut_to(b.z, n); }; }
// The continuous state and its derivative share one count.
Change x_to(size_t n) {
    return [n](BlockData &b) {
        cut_to(b.x, n);
        cut_to(b.xd, n);
    };
}
Change events_to(size_t n) { return [n](BlockData &b) { cut_to(b.evout, n); }; }
Change ipar_at(size_t k, int v) { return [k, v](BlockData &b) { b.ipar[k] = v; }; }
Change rpar_at(size_t k, double v) { return [k, v](BlockData &b) { b.rpar[k] = v; }; }
Change input_to(size_t port, size_t n) { return [port, n](BlockData &b) { cut_to(b.in[port], n); }; }
Change inputs_to(size_t ports) { return [ports](BlockData &b) { cut_to(b.in, ports); }; }
Change output_to(size_t port, size_t n) {
    return [port, n](BlockData &b) { b.out[port].assign(n, kUntouched); b.out[port].shrink_to_fit(); };
}
Change outputs_to(size_t ports) { return [ports](BlockData &b) { cut_to(b.out, ports); }; }
Change both(Change a, Change c) {
    return [a, c](BlockData &b) {
        a(b);
        c(b);
    };
}

struct Cut {
    const char *what;
    std::vector<int> jobs;
    Change change;
};

struct BlockCase {
    const char *name;
    bool arglist;
    BlockData (*record)();  // a record that fits, outputs and events untouched
    std::vector<int> jobs;  // the jobs it acts on
    std::vector<Cut> cuts;
};

void call_block(const BlockCase &c, BlockData &b, int job) {
    if (c.arglist) call(arglist_block(c.name), b, job);
    else call(record_block(c.name), b, job);
}

constexpr double kInnerSlope = -8.0 / 7.0, kOuterSlope = -5.0 / 7.0;

BlockData make(std::vector<double> rpar, std::vector<int> ipar, std::vector<double> z,
               std::vector<std::vector<double>> in, std::initializer_list<int> out) {
    BlockData b;
    b.rpar = std::move(rpar);
    b.ipar = std::move(ipar);
    b.z = std::move(z);
    b.in = std::move(in);
    b.outputs(out);
    return b;
}

BlockData continuous(std::vector<double> rpar, size_t states, std::vector<double> u, int n) {
    BlockData b = make(std::move(rpar), {}, {}, {std::move(u)}, {n});
    b.x.assign(states, 0.25);
    b.xd.assign(states, kUntouched);
    return b;
}

const std::vector<BlockCase> &cases() {
    static const std::vector<BlockCase> all = {
        {"genint", false, [] { return make({}, {1, 15, 2, 1, 1, 0}, {0, 0, 0}, {}, {3}); },
         {4, 2, 1, 6},
         {{"formats cut", {4, 2}, ipar_to(5)},
          {"states cut", {4, 2, 1, 6}, z_to(2)}}},
        {"noiseblk", false, [] { return make({1, 1, 0, 0}, {1, 2}, {}, {}, {2, 2}); },
         {6, 1},
         {{"no seed", {6}, ipar_to(0)},
          {"no mode", {1}, ipar_to(1)},
          {"means cut", {1}, rpar_to(3)},
          {"pair mode without output 2", {1}, outputs_to(1)},
          {"output 2 short", {1}, output_to(1, 1)}}},
        {"awgn", false, [] { return make({0.1, 0.0}, {}, {}, {{1, 2}, {3, 4}}, {2, 2}); },
         {1},
         {{"no mean", {1}, rpar_to(1)},
          {"quadrature input short", {1}, input_to(1, 1)},
          {"one input", {1}, inputs_to(1)},
          {"quadrature output short", {1}, output_to(1, 1)},
          {"one output", {1}, outputs_to(1)}}},
        {"ref_noise", true,
         [] {
             BlockData b = make({0.02, 0.0, 1.0}, {}, {0, 0}, {}, {1});
             b.event_outputs(3);
             return b;
         },
         {1, 3},
         {{"no period", {1, 3}, rpar_to(2)},
          {"no jitter state", {1}, z_to(0)},
          {"no output", {1}, outputs_to(0)},
          {"no toggle", {3}, z_to(1)},
          {"two event outputs", {3}, events_to(2)}}},
        {"genmllsrs", false,
         [] { return make({}, {2, 3, 5, 5, 5, 5, 5}, {1, 1}, {}, {8}); },
         {1},
         {{"taps cut", {1}, ipar_to(6)},
          {"registers cut", {1}, z_to(1)},
          {"output short", {1}, output_to(0, 7)},
          {"no output", {1}, outputs_to(0)},
          {"huge length", {1}, ipar_at(2, INT_MAX)},
          {"lengths whose 32-bit sum wraps", {1}, both(ipar_at(1, INT_MAX), ipar_at(2, INT_MAX))},
          {"huge generator count", {1}, ipar_at(0, INT_MAX)}}},
        {"gengold", false,
         [] {
             BlockData b = make({3.0}, {2, 3, 5, 5, 5, 5, 5, 9, 9}, {1, 1, 1, 1}, {}, {8});
             return b;
         },
         {4, 1},
         {{"second taps cut", {4, 1}, ipar_to(8)},
          {"second registers cut", {4, 1}, z_to(3)},
          {"no advance count", {4}, rpar_to(0)},
          {"no output for the advances", {4}, outputs_to(0)},
          {"endless advances", {4}, rpar_at(0, std::numeric_limits<double>::infinity())},
          {"output short", {1}, output_to(0, 7)},
          {"huge length", {1}, ipar_at(1, INT_MAX)},
          {"huge generator count", {4, 1}, ipar_at(0, INT_MAX)}}},
        {"gencw", false, [] { return make({1.0, 8.0, 0.01}, {3, 1}, {0.0}, {}, {4, 4}); },
         {1},
         {{"no samples per period", {1, 4}, rpar_to(1)},
          {"no noise flag", {1, 4}, ipar_to(1)},
          {"noisy without spread", {1, 4}, rpar_to(2)},
          {"no phase", {1}, z_to(0)},
          {"both branches, one output", {1}, outputs_to(1)},
          {"sine output short", {1}, output_to(1, 3)}}},
        {"discrgen", false, [] { return make({2.0, 4.0}, {1}, {0.0}, {}, {4}); },
         {1},
         {{"no samples per period", {1}, rpar_to(1)},
          {"no mode", {1}, ipar_to(0)},
          {"no phase", {1}, z_to(0)}}},
        {"z_gen", false, [] { return make({}, {4}, {1, 2, 3, 4, 0}, {}, {2}); },
         {1},
         {{"no read index", {1}, z_to(4)},
          {"sequence longer than z", {1}, ipar_at(0, 5)},
          {"huge sequence", {1}, ipar_at(0, INT_MAX)},
          {"negative length", {1}, ipar_at(0, -1)},
          {"no length", {1}, ipar_to(0)}}},
        {"genpulse", true, [] { return make({0, 0, 1, 0, 0, 1, 0}, {}, {0.5}, {}, {1}); },
         {4, 6, 1, 2},
         {{"base level cut", {2}, rpar_to(6)},
          {"no waveform state", {4, 6, 1, 2}, z_to(0)},
          {"no output", {4, 6, 1}, outputs_to(0)}}},
        {"logistique", true, [] { return make({}, {}, {}, {{1, 1}, {0.5, 0.25}}, {2}); },
         {1, 0, 6},
         {{"values short", {1, 0}, input_to(1, 1)},
          {"no values", {1}, inputs_to(1)},
          {"output short", {1}, output_to(0, 1)}}},
        {"chuafonc", true,
         [] {
             return make({kInnerSlope, kInnerSlope, kOuterSlope, kOuterSlope}, {}, {}, {{0.5, 2}},
                         {2});
         },
         {1, 6},
         {{"outer slopes cut", {1}, rpar_to(3)},
          {"output short", {1, 6}, output_to(0, 1)}}},
        {"int_euler", true, [] { return make({0.1}, {}, {0.0, 0.0}, {{1, 1}}, {2}); },
         {1, 2},
         {{"no step", {1}, rpar_to(0)},
          {"sums cut", {1, 2}, z_to(1)},
          {"output short", {1, 2}, output_to(0, 1)}}},
        {"int_trap", true, [] { return make({0.1}, {}, {0, 0, 0, 0}, {{1, 1}}, {2}); },
         {1, 2},
         {{"no step", {1}, rpar_to(0)},
          {"previous inputs cut", {1, 2}, z_to(3)},
          {"output short", {1, 2}, output_to(0, 1)}}},
        {"nintegr", true, [] { return continuous({}, 2, {1, 1}, 2); },
         {0, 1},
         {{"states cut", {0, 1}, x_to(1)},
          {"output short", {1}, output_to(0, 1)}}},
        {"int_symb", false, [] { return make({0.5}, {4, 3}, {0.0}, {{1, 2, 3}}, {3}); },
         {1},
         {{"no dump place", {1}, ipar_to(1)},
          {"no gain", {1}, rpar_to(0)},
          {"no running sum", {1}, z_to(0)},
          {"output short", {1}, output_to(0, 2)},
          {"no input", {1}, inputs_to(0)}}},
        {"systemg", true,
         [] { return continuous({1, 1, kInnerSlope, kInnerSlope, kOuterSlope, kOuterSlope}, 2, {0.5, 0.5}, 2); },
         {0, 1, 6},
         {{"outer slopes cut", {0}, rpar_to(5)},
          {"states cut", {0, 1, 6}, x_to(1)},
          {"output short", {1, 6}, output_to(0, 1)}}},
        {"systemh", true, [] { return continuous({2, 2, -3, -3}, 4, {1, 1}, 2); },
         {0, 1, 6},
         {{"couplings cut", {0}, rpar_to(3)},
          {"second states cut", {0}, x_to(3)},
          {"first states cut", {1, 6}, x_to(1)},
          {"output short", {1, 6}, output_to(0, 1)}}},
        {"tanhblk", true, [] { return make({2, 2, 0.5, 0.5}, {}, {}, {{1, 2}}, {2}); },
         {1, 0},
         {{"input gains cut", {1, 0}, rpar_to(3)},
          {"output short", {1}, output_to(0, 1)}}},
        {"intblk", true, [] { return make({}, {}, {}, {{1.5, -2.5}}, {2}); },
         {1, 3},
         {{"output short", {1, 3}, output_to(0, 1)},
          {"no output", {1}, outputs_to(0)}}},
        {"time", false, [] { return make({1000, 500}, {}, {0, 0}, {}, {2}); },
         {2, 1, 6},
         {{"rates cut", {2}, rpar_to(1)},
          {"accumulators cut", {2, 1, 6}, z_to(1)}}},
    };
    return all;
}

// What a refused call must leave as it was.
struct Written {
    std::vector<double> z, x, xd, evout;
    std::vector<std::vector<double>> out;
    bool operator==(const Written &) const = default;
};
Written written(const BlockData &b) { return Written{b.z, b.x, b.xd, b.evout, b.out}; }

TEST(LayoutRefusal, RecordsThatFitAreServed) {
    for (const BlockCase &c : cases()) {
        for (int job : c.jobs) {
            host::reset();
            BlockData b = c.record();
            call_block(c, b, job);
            EXPECT_TRUE(host::error_codes().empty()) << c.name << " job " << job;
        }
    }
}

TEST(LayoutRefusal, CutOrOutOfRangeRecordsAreRefusedUntouched) {
    for (const BlockCase &c : cases()) {
        for (const Cut &cut : c.cuts) {
            for (int job : cut.jobs) {
                host::reset();
                BlockData b = c.record();
                cut.change(b);
                const Written before = written(b);
                call_block(c, b, job);
                EXPECT_EQ(host::error_codes(), std::vector<int>{VEXIL_ERROR_PARAMETER})
                    << c.name << ", " << cut.what << ", job " << job;
                EXPECT_TRUE(written(b) == before) << c.name << ", " << cut.what << ", job " << job;
            }
        }
    }
    host::reset();
}

// A refused drawing block takes nothing from the shared random source.
TEST(LayoutRefusal, RefusedDrawsLeaveTheSharedSource) {
    using GenintvFn = void (*)(int *, int *, int *, double *);
    const struct {
        const char *name;
        int job;
    } drawing[] = {{"noiseblk", 1}, {"ref_noise", 1}, {"genint", 4}};
    for (const auto &d : drawing) {
        on_fresh_source([&d] {
            host::reset();
            for (const BlockCase &c : cases()) {
                if (std::string(c.name) != d.name) continue;
                BlockData b = c.record();
                c.cuts.front().change(b);
                call_block(c, b, d.job);
            }
            int n = 1, bits = 15, format = 1;
            double first = 0.0;
            library_routine<GenintvFn>("genintv_c")(&n, &bits, &format, &first);
            EXPECT_EQ(first, raw_draws(1, 1)[0]) << d.name;
            EXPECT_EQ(host::error_codes(), std::vector<int>{VEXIL_ERROR_PARAMETER}) << d.name;
        });
    }
}

}  // namespace
}  // namespace vexil::test
