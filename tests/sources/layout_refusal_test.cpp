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
#include "layout_refusal.h"
#include "source_test_support.h"
#include "vexil_host_control.hpp"

namespace vexil::test {
namespace {

using Change = Spoil;

// This also serves the lists of ports, where dropping an entry removes the whole port and does not
// shorten its data.
template <class T>
void cut_to(std::vector<T> &v, size_t n) {
    v.resize(n);
    v.shrink_to_fit();
}

// A Change holds its arguments by value and acts only when it is applied to a record, so the
// static table of cases can keep it and use it on a new record for each job.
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
// The index k is not checked, so it must lie within the array of the record that the change is
// applied to.
Change ipar_at(size_t k, int v) { return [k, v](BlockData &b) { b.ipar[k] = v; }; }
Change rpar_at(size_t k, double v) { return [k, v](BlockData &b) { b.rpar[k] = v; }; }
// Ports count from 0 here, while the descriptions in the table count from 1: "output 2 short" is
// output_to(1, 1).
Change input_to(size_t port, size_t n) { return [port, n](BlockData &b) { cut_to(b.in[port], n); }; }
Change inputs_to(size_t ports) { return [ports](BlockData &b) { cut_to(b.in, ports); }; }
Change output_to(size_t port, size_t n) {
    // The output is filled again with kUntouched, so that a write into the part that remains still
    // shows.
    return [port, n](BlockData &b) { b.out[port].assign(n, kUntouched); b.out[port].shrink_to_fit(); };
}
Change outputs_to(size_t ports) { return [ports](BlockData &b) { cut_to(b.out, ports); }; }
// The changes run in order, a then c. The pair is for cases that no single change makes: two
// lengths of INT_MAX add up to 4294967294, which as a 32-bit int would be -2 and could pass for a
// small total.
Change both(Change a, Change c) {
    return [a, c](BlockData &b) {
        a(b);
        c(b);
    };
}

// The records of chuafonc and systemg give each slope twice, once for each of their two channels.
constexpr double kInnerSlope = -8.0 / 7.0, kOuterSlope = -5.0 / 7.0;

// The list in has one vector per input port, and out has one size per output port.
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
    // The derivative starts as kUntouched, so a refused derivative job that writes even one entry
    // is seen by the comparison.
    b.xd.assign(states, kUntouched);
    return b;
}

const std::vector<RefusalCase> &cases() {
    static const std::vector<RefusalCase> all = {
        {"genint", Form::record, {4, 2, 1, 6},
         [] { return make({}, {1, 15, 2, 1, 1, 0}, {0, 0, 0}, {}, {3}); },
         {{"formats cut", {4, 2}, ipar_to(5)},
          {"states cut", {4, 2, 1, 6}, z_to(2)}}},
        {"noiseblk", Form::record, {6, 1},
         [] { return make({1, 1, 0, 0}, {1, 2}, {}, {}, {2, 2}); },
         {{"no seed", {6}, ipar_to(0)},
          {"no mode", {1}, ipar_to(1)},
          {"means cut", {1}, rpar_to(3)},
          {"pair mode without output 2", {1}, outputs_to(1)},
          {"output 2 short", {1}, output_to(1, 1)}}},
        {"awgn", Form::record, {1},
         [] { return make({0.1, 0.0}, {}, {}, {{1, 2}, {3, 4}}, {2, 2}); },
         {{"no mean", {1}, rpar_to(1)},
          {"quadrature input short", {1}, input_to(1, 1)},
          {"one input", {1}, inputs_to(1)},
          {"quadrature output short", {1}, output_to(1, 1)},
          {"one output", {1}, outputs_to(1)}}},
        {"ref_noise", Form::arglist, {1, 3},
         [] {
             BlockData b = make({0.02, 0.0, 1.0}, {}, {0, 0}, {}, {1});
             b.event_outputs(3);
             return b;
         },
         {{"no period", {1, 3}, rpar_to(2)},
          {"no jitter state", {1}, z_to(0)},
          {"no output", {1}, outputs_to(0)},
          {"no toggle", {3}, z_to(1)},
          {"two event outputs", {3}, events_to(2)}}},
        {"genmllsrs", Form::record, {1},
         [] { return make({}, {2, 3, 5, 5, 5, 5, 5}, {1, 1}, {}, {8}); },
         {{"taps cut", {1}, ipar_to(6)},
          {"registers cut", {1}, z_to(1)},
          {"output short", {1}, output_to(0, 7)},
          {"no output", {1}, outputs_to(0)},
          {"huge length", {1}, ipar_at(2, INT_MAX)},
          {"lengths whose 32-bit sum wraps", {1}, both(ipar_at(1, INT_MAX), ipar_at(2, INT_MAX))},
          {"huge generator count", {1}, ipar_at(0, INT_MAX)}}},
        {"gengold", Form::record, {4, 1},
         [] {
             BlockData b = make({3.0}, {2, 3, 5, 5, 5, 5, 5, 9, 9}, {1, 1, 1, 1}, {}, {8});
             return b;
         },
         {{"second taps cut", {4, 1}, ipar_to(8)},
          {"second registers cut", {4, 1}, z_to(3)},
          {"no advance count", {4}, rpar_to(0)},
          {"no output for the advances", {4}, outputs_to(0)},
          {"endless advances", {4}, rpar_at(0, std::numeric_limits<double>::infinity())},
          {"output short", {1}, output_to(0, 7)},
          {"huge length", {1}, ipar_at(1, INT_MAX)},
          {"huge generator count", {4, 1}, ipar_at(0, INT_MAX)}}},
        {"gencw", Form::record, {1},
         [] { return make({1.0, 8.0, 0.01}, {3, 1}, {0.0}, {}, {4, 4}); },
         {{"no samples per period", {1, 4}, rpar_to(1)},
          {"no noise flag", {1, 4}, ipar_to(1)},
          {"noisy without spread", {1, 4}, rpar_to(2)},
          {"no phase", {1}, z_to(0)},
          {"both branches, one output", {1}, outputs_to(1)},
          {"sine output short", {1}, output_to(1, 3)}}},
        {"discrgen", Form::record, {1},
         [] { return make({2.0, 4.0}, {1}, {0.0}, {}, {4}); },
         {{"no samples per period", {1}, rpar_to(1)},
          {"no mode", {1}, ipar_to(0)},
          {"no phase", {1}, z_to(0)}}},
        {"z_gen", Form::record, {1},
         [] { return make({}, {4}, {1, 2, 3, 4, 0}, {}, {2}); },
         {{"no read index", {1}, z_to(4)},
          {"sequence longer than z", {1}, ipar_at(0, 5)},
          {"huge sequence", {1}, ipar_at(0, INT_MAX)},
          {"negative length", {1}, ipar_at(0, -1)},
          {"no length", {1}, ipar_to(0)}}},
        {"genpulse", Form::arglist, {4, 6, 1, 2},
         [] { return make({0, 0, 1, 0, 0, 1, 0}, {}, {0.5}, {}, {1}); },
         {{"base level cut", {2}, rpar_to(6)},
          {"no waveform state", {4, 6, 1, 2}, z_to(0)},
          {"no output", {4, 6, 1}, outputs_to(0)}}},
        {"logistique", Form::arglist, {1, 0, 6},
         [] { return make({}, {}, {}, {{1, 1}, {0.5, 0.25}}, {2}); },
         {{"values short", {1, 0}, input_to(1, 1)},
          {"no values", {1}, inputs_to(1)},
          {"output short", {1}, output_to(0, 1)}}},
        {"chuafonc", Form::arglist, {1, 6},
         [] {
             return make({kInnerSlope, kInnerSlope, kOuterSlope, kOuterSlope}, {}, {}, {{0.5, 2}},
                         {2});
         },
         {{"outer slopes cut", {1}, rpar_to(3)},
          {"output short", {1, 6}, output_to(0, 1)}}},
        {"int_euler", Form::arglist, {1, 2},
         [] { return make({0.1}, {}, {0.0, 0.0}, {{1, 1}}, {2}); },
         {{"no step", {1}, rpar_to(0)},
          {"sums cut", {1, 2}, z_to(1)},
          {"output short", {1, 2}, output_to(0, 1)}}},
        {"int_trap", Form::arglist, {1, 2},
         [] { return make({0.1}, {}, {0, 0, 0, 0}, {{1, 1}}, {2}); },
         {{"no step", {1}, rpar_to(0)},
          {"previous inputs cut", {1, 2}, z_to(3)},
          {"output short", {1, 2}, output_to(0, 1)}}},
        {"nintegr", Form::arglist, {0, 1},
         [] { return continuous({}, 2, {1, 1}, 2); },
         {{"states cut", {0, 1}, x_to(1)},
          {"output short", {1}, output_to(0, 1)}}},
        {"int_symb", Form::record, {1},
         [] { return make({0.5}, {4, 3}, {0.0}, {{1, 2, 3}}, {3}); },
         {{"no dump place", {1}, ipar_to(1)},
          {"no gain", {1}, rpar_to(0)},
          {"no running sum", {1}, z_to(0)},
          {"output short", {1}, output_to(0, 2)},
          {"no input", {1}, inputs_to(0)}}},
        {"systemg", Form::arglist, {0, 1, 6},
         [] { return continuous({1, 1, kInnerSlope, kInnerSlope, kOuterSlope, kOuterSlope}, 2, {0.5, 0.5}, 2); },
         {{"outer slopes cut", {0}, rpar_to(5)},
          {"states cut", {0, 1, 6}, x_to(1)},
          {"output short", {1, 6}, output_to(0, 1)}}},
        {"systemh", Form::arglist, {0, 1, 6},
         [] { return continuous({2, 2, -3, -3}, 4, {1, 1}, 2); },
         {{"couplings cut", {0}, rpar_to(3)},
          {"second states cut", {0}, x_to(3)},
          {"first states cut", {1, 6}, x_to(1)},
          {"output short", {1, 6}, output_to(0, 1)}}},
        {"tanhblk", Form::arglist, {1, 0},
         [] { return make({2, 2, 0.5, 0.5}, {}, {}, {{1, 2}}, {2}); },
         {{"input gains cut", {1, 0}, rpar_to(3)},
          {"output short", {1}, output_to(0, 1)}}},
        {"intblk", Form::arglist, {1, 3},
         [] { return make({}, {}, {}, {{1.5, -2.5}}, {2}); },
         {{"output short", {1, 3}, output_to(0, 1)},
          {"no output", {1}, outputs_to(0)}}},
        {"time", Form::record, {2, 1, 6},
         [] { return make({1000, 500}, {}, {0, 0}, {}, {2}); },
         {{"rates cut", {2}, rpar_to(1)},
          {"accumulators cut", {2, 1, 6}, z_to(1)}}},
    };
    return all;
}

TEST(LayoutRefusal, RecordsThatFitAreServed) {
    for (const RefusalCase &c : cases()) expect_sound_record_accepted(c);
    host::reset();
}

TEST(LayoutRefusal, CutOrOutOfRangeRecordsAreRefusedUntouched) {
    for (const RefusalCase &c : cases()) expect_cuts_refused(c);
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
            for (const RefusalCase &c : cases()) {
                if (std::string(c.block) != d.name) continue;
                BlockData b = c.sound.make();
                c.cuts.front().apply(b);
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
