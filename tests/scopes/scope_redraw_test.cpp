// What the scopes draw at their state-update job: sample storage and the
// redraw sequence of each scope, with the data handed to the plot routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "block_harness.h"
#include "fake_graphics.h"
#include "scope_params.h"

namespace vexil::test {
namespace {

using Lines = std::vector<std::string>;
using Doubles = std::vector<double>;

// The start of every 2-D redraw of window 3 (colour 2) when window 0 is
// current.
Lines redraw_start(const ScopeParams &p, int dashes) {
    // The expectation holds only when the test has reset the graphics with window 0 current: the
    // xget line always reports 0, and the xset window line is there because p.window differs from
    // it. With window 3 already current a scope leaves that selection out, so such tests cannot
    // use this list.
    return {"dr1 xget window 0",
            "dr1 xset window " + std::to_string(p.window),
            "dr1 xset use color " + std::to_string(p.colour),
            "dr1 xset wresize 1",
            "dr1 xclear v",
            "dr xstart v " + std::to_string(p.window),
            "cvstr " + std::to_string(p.title.size()) + " 1",
            "dr1 xset dashes " + std::to_string(dashes)};
}

// The numbers after plot2d are the curve count (third) and the points per curve (tenth), so third
// = 2 and tenth = 3 give "plot2d 2 3 011" with the title. The order matters to the comparison:
// plot, then legend, then the grid if there is one.
Lines overlaid_redraw(const ScopeParams &p, bool grid) {
    Lines l = redraw_start(p, 0);
    l.push_back("plot2d " + std::to_string(p.third) + " " + std::to_string(p.tenth) + " 011 [" +
                p.title + "]");
    l.push_back("Legends 1 1 [" + p.title + "]");
    if (grid) l.push_back("xgrid 1");
    return l;
}

// A memory scope of nc curves of np points over the abscissae 10, 20, ...
BlockData memoscope_data(const ScopeParams &p) {
    BlockData b;
    b.ipar = p.ipar();
    // The first four entries are xmin, xmax, ymin, ymax; the abscissae follow from rpar[4]. The
    // plot routine receives the bounds in another order, xmin, ymin, xmax, ymax, which is why
    // tests expect 0, -1, 1, 1 from these values.
    b.rpar = {0.0, 1.0, -1.0, 1.0};
    for (int j = 0; j < p.tenth; ++j) b.rpar.push_back(10.0 * (j + 1));
    // One slot per sample, plus a last one that holds the write index as a double. Clamping the
    // product at 0 keeps the size valid for negative counts: -1 curves of 2 points give 0 + 1 = 1
    // slot instead of a huge unsigned size.
    b.z.assign(static_cast<std::size_t>(std::max(p.third * p.tenth, 0) + 1), 0.0);
    b.in = {{0.0}};
    return b;
}

// Runs one activation: the scope takes a single sample from its first input. The data must already
// have that input with at least one value, as memoscope_data provides, and b.z carries the buffer
// and index on to the next call.
void store(BlockData &b, double sample) {
    b.in[0][0] = sample;
    call(arglist_block("memoscope"), b, VEXIL_JOB_STATE_UPDATE);
}

TEST(Memoscope, RedrawsTheFullBufferAsOverlaidCurvesAtTheNthSample) {
    // Bit 0 of the options asks for the grid, so 1 and 3 expect an xgrid line while 0 and 2 do
    // not. Bit 1 must make no difference to this scope.
    for (int options : {0, 1, 2, 3}) {
        ScopeParams p;
        p.third = 2, p.tenth = 3, p.options = options;
        BlockData b = memoscope_data(p);
        reset_fake_graphics(0);
        // Two curves of three points need six samples, so these five must not draw. The added half
        // makes a stored sample distinguishable from the whole-numbered index: afterwards z[5] is
        // still 0 and z[6] holds 5.
        for (int s = 0; s < 5; ++s) store(b, s + 0.5);
        EXPECT_TRUE(fake_graphics().calls.empty());
        EXPECT_EQ(b.z, (Doubles{0.5, 1.5, 2.5, 3.5, 4.5, 0.0, 5.0}));
        store(b, 5.5);
        EXPECT_EQ(fake_graphics().lines(), overlaid_redraw(p, options & 1)) << options;
        const GraphicsCall plot = fake_graphics().named("plot2d").at(0);
        // The abscissae are given once in rpar but handed over once per curve. The samples are cut
        // in the same way: the first three belong to curve one, the next three to curve two.
        EXPECT_EQ(plot.x, (Doubles{10, 20, 30, 10, 20, 30}));
        EXPECT_EQ(plot.y, (Doubles{0.5, 1.5, 2.5, 3.5, 4.5, 5.5}));
        // Each curve gets a style entry of its own, and both are the scope's colour.
        EXPECT_EQ(plot.styles, (std::vector<int>{2, 2}));
        EXPECT_EQ(plot.bounds, (Doubles{0.0, -1.0, 1.0, 1.0}));
        EXPECT_EQ(plot.graduations, (std::vector<int>{2, 10, 2, 10}));
        // Drawing puts the index back to 0, so the next sample overwrites the oldest one.
        EXPECT_EQ(b.z.back(), 0.0);
    }
}

TEST(Memoscope, CyclesItsBufferAndRedrawsEveryNActivations) {
    ScopeParams p;
    p.third = 1, p.tenth = 2;
    BlockData b = memoscope_data(p);
    reset_fake_graphics(3);  // own window current: no selection
    // With a two-sample buffer, samples 0 to 5 fill it three times and give the pictures {0, 1},
    // {2, 3} and {4, 5}.
    for (int s = 0; s < 6; ++s) store(b, s);
    const auto plots = fake_graphics().named("plot2d");
    ASSERT_EQ(plots.size(), 3u);
    EXPECT_EQ(plots[2].y, (Doubles{4, 5}));
    EXPECT_EQ(fake_graphics().named("dr1 xset window").size(), 0u);
}

TEST(Memoscope, OneSampleBufferRedrawsAtEveryActivation) {
    ScopeParams p;
    // The default parameters describe one curve of one point, so each store both fills the buffer
    // and empties it again.
    BlockData b = memoscope_data(p);
    reset_fake_graphics(0);
    store(b, 7.0);
    store(b, 8.0);
    const auto plots = fake_graphics().named("plot2d");
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[1].x, (Doubles{10}));
    EXPECT_EQ(plots[1].y, (Doubles{8}));
}

TEST(Memoscope, WriteIndexOutsideTheBufferRestartsIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The buffer has four slots, numbered 0 to 3, so 4 is the first index past its end. NaN is a
    // case of its own because each ordered comparison with it is false, and a range test must
    // still reject it.
    for (double start : {-3.0, 4.0, 1e12, nan}) {
        ScopeParams p;
        p.third = 2, p.tenth = 2;
        BlockData b = memoscope_data(p);
        b.z.back() = start;
        reset_fake_graphics(0);
        store(b, 9.0);
        // The sample went to slot 0 and the index became 1, just as for a freshly cleared buffer.
        EXPECT_EQ(b.z, (Doubles{9.0, 0.0, 0.0, 0.0, 1.0})) << start;
        EXPECT_TRUE(fake_graphics().calls.empty());
    }
    // A fractional index runs past the end without a redraw, then restarts.
    ScopeParams p;
    // The index moves 0.5, 1.5, 2.5 and its whole part picks the slot, so the samples land in
    // slots 0 and 1. At 2.5 it lies beyond the two slots, and the third sample therefore goes to
    // slot 0 and leaves the index at 1.
    p.third = 1, p.tenth = 2;
    BlockData b = memoscope_data(p);
    b.z.back() = 0.5;
    store(b, 1.0);
    store(b, 2.0);
    EXPECT_EQ(b.z, (Doubles{1.0, 2.0, 2.5}));
    store(b, 3.0);
    EXPECT_EQ(b.z, (Doubles{3.0, 2.0, 1.0}));
}

TEST(Memoscope, CurveCountsBelowOneStoreAndDrawNothing) {
    // The pairs are (curves, points): no curves, no points, and a negative product. In each of
    // them the scope has to return before it touches the buffer or the index.
    for (auto [nc, np] : {std::pair{0, 3}, {3, 0}, {-1, 2}}) {
        ScopeParams p;
        p.third = nc, p.tenth = np;
        BlockData b = memoscope_data(p);
        // Replaces the zeros by marker values, so that a write of 0 would show as well.
        b.z = {kUntouched, kUntouched};
        reset_fake_graphics(0);
        store(b, 1.0);
        EXPECT_EQ(b.z, (Doubles{kUntouched, kUntouched}));
        EXPECT_TRUE(fake_graphics().calls.empty());
    }
}

TEST(Vectomemoscope, DrawsTheInputVectorAtEveryActivation) {
    ScopeParams p;
    p.third = 2, p.tenth = 2, p.options = 1;
    BlockData b = memoscope_data(p);
    // This scope keeps no samples between activations, so it has to work with an empty state.
    b.z.clear();
    // One input vector holds all curves end to end: with two points per curve, 1, 2 are the first
    // curve and 3, 4 the second.
    b.in = {{1.0, 2.0, 3.0, 4.0}};
    reset_fake_graphics(0);
    call(arglist_block("vectomemoscope"), b, VEXIL_JOB_STATE_UPDATE);
    const Lines first = fake_graphics().lines();
    EXPECT_EQ(first, overlaid_redraw(p, true));
    call(arglist_block("vectomemoscope"), b, VEXIL_JOB_STATE_UPDATE);
    const auto plots = fake_graphics().named("plot2d");
    ASSERT_EQ(plots.size(), 2u);
    for (const auto &plot : plots) {
        EXPECT_EQ(plot.x, (Doubles{10, 20, 10, 20}));
        EXPECT_EQ(plot.y, (Doubles{1, 2, 3, 4}));
    }
    // Each activation starts afresh: the second picture is the first again.
    const Lines all = fake_graphics().lines();
    EXPECT_EQ(Lines(all.begin() + static_cast<long>(first.size()), all.end()), first);
}

TEST(Scoxyvec, DrawsTheSecondInputAgainstTheFirstWithDashesOne) {
    for (int np : {1, 3}) {
        ScopeParams p;
        // Options 3 sets the grid bit and the bit next to it; the expected picture shows only the
        // grid.
        p.tenth = np, p.options = 3;
        BlockData b;
        b.ipar = p.ipar();
        // Only the four bounds are needed here, because the abscissae arrive on the first input.
        b.rpar = {-5, 5, -6, 6};
        b.in = {Doubles(static_cast<std::size_t>(np), 1.0), Doubles(static_cast<std::size_t>(np), 2.0)};
        // Makes the first abscissa differ from the others, so the order of the points is checked
        // too. With np = 1 it is the only point.
        b.in[0][0] = -1.0;
        reset_fake_graphics(0);
        call(arglist_block("scoxyvec"), b, VEXIL_JOB_STATE_UPDATE);
        Lines expected = redraw_start(p, 1);
        expected.push_back("plot2d 1 " + std::to_string(np) + " 011 [" + p.title + "]");
        expected.push_back("Legends 1 1 [" + p.title + "]");
        expected.push_back("xgrid 1");
        EXPECT_EQ(fake_graphics().lines(), expected);
        const GraphicsCall plot = fake_graphics().named("plot2d").at(0);
        EXPECT_EQ(plot.x, b.in[0]);
        EXPECT_EQ(plot.y, b.in[1]);
        EXPECT_EQ(plot.styles, (std::vector<int>{2}));
        EXPECT_EQ(plot.bounds, (Doubles{-5, -6, 5, 6}));
    }
}

TEST(Vectorscope, OptionsChooseCurveOrBarsAndTheGrid) {
    // (options, bars, grid)
    struct Case { int options; bool bars, grid; };
    // Bit 0 turns the grid on and bit 1 replaces the curve by bars, independently of each other.
    for (const Case c : {Case{0, false, false}, Case{1, false, true}, Case{2, true, false},
                         Case{3, true, true}}) {
        ScopeParams p;
        p.tenth = 3, p.options = c.options;
        BlockData b;
        b.ipar = p.ipar();
        b.rpar = {0, 3, -1, 1, 0.5, 1.5, 2.5};
        b.z.assign(3, 0.0);
        b.in = {{0.1, 0.2, 0.3}};
        reset_fake_graphics(0);
        call(arglist_block("vectorscope"), b, VEXIL_JOB_STATE_UPDATE);
        // The scope copies its input into the state, one slot per point and with no index after
        // them.
        EXPECT_EQ(b.z, b.in[0]);
        // Unlike the other scopes, this one selects the driver before each redraw, so that line
        // precedes the common sequence. It draws no legend either.
        Lines expected = {"dr1 xsetdr Rec"};
        for (auto &s : redraw_start(p, 0)) expected.push_back(s);
        expected.push_back(std::string(c.bars ? "plot2d3 gnn" : "plot2d") + " 1 3 111 [" +
                           p.title + "]");
        if (c.grid) expected.push_back("xgrid 1");
        EXPECT_EQ(fake_graphics().lines(), expected) << c.options;
        // The plot is fetched by position because its routine changes with the bars option. The
        // driver line and eight start lines put it at index 9: ten lines without the grid give 10
        // - 1, eleven with it give 11 - 2.
        const GraphicsCall plot = fake_graphics().calls[expected.size() - (c.grid ? 2 : 1)];
        EXPECT_EQ(plot.x, (Doubles{0.5, 1.5, 2.5}));
        EXPECT_EQ(plot.y, (Doubles{0.1, 0.2, 0.3}));
        EXPECT_EQ(plot.bounds, (Doubles{0, -1, 3, 1}));
    }
}

TEST(Vectorscope, SinglePointAndEmptyVector) {
    ScopeParams p;
    p.tenth = 1;
    BlockData b;
    b.ipar = p.ipar();
    b.rpar = {0, 1, 0, 1, 0.25};
    b.z = {0.0};
    b.in = {{0.75}};
    reset_fake_graphics(0);
    call(arglist_block("vectorscope"), b, VEXIL_JOB_STATE_UPDATE);
    const GraphicsCall plot = fake_graphics().named("plot2d").at(0);
    EXPECT_EQ(plot.x, (Doubles{0.25}));
    EXPECT_EQ(plot.y, (Doubles{0.75}));

    // Entry 9 of ipar is the point count that p.tenth filled. With 0 points the driver is still
    // selected, but nothing is drawn and the state stays as it was.
    b.ipar[9] = 0;
    b.z = {kUntouched};
    reset_fake_graphics(0);
    call(arglist_block("vectorscope"), b, VEXIL_JOB_STATE_UPDATE);
    EXPECT_EQ(fake_graphics().lines(), (Lines{"dr1 xsetdr Rec"}));
    EXPECT_EQ(b.z, (Doubles{kUntouched}));
}

// ---- scopxyz ---------------------------------------------------------------

struct Xyz {
    ScopeParams p;
    BlockData b;
    explicit Xyz(int n, int colour) {
        // Colour chooses between joined and separate curves by its sign. The values 2 and 4
        // reappear as the second and third plot flags of param3d1.
        p.third = n, p.colour = colour, p.tenth = 2, p.options = 4;
        b.ipar = p.ipar();
        b.rpar = {-1, 1, -1, 1, -1, 1, 35.0, 45.0};
        // The state holds n x values, n y values, n z values and then the write index, so for n =
        // 3 the index is z[9].
        b.z.assign(static_cast<std::size_t>(3 * n + 1), 0.0);
        b.in = {{0.0}, {0.0}, {0.0}};
    }
    // The offsets 10 and 20 show which coordinate a value belongs to: point(2) stores 2, 12 and
    // 22. Inputs are replaced on each call while the state persists.
    void point(double x) {
        b.in = {{x}, {10 + x}, {20 + x}};
        call(arglist_block("scopxyz"), b, VEXIL_JOB_STATE_UPDATE);
    }
};

TEST(Scopxyz, PositiveColourJoinsConsecutiveCurves) {
    Xyz s(3, 2);
    reset_fake_graphics(0);
    s.point(1);
    s.point(2);
    EXPECT_TRUE(fake_graphics().calls.empty());
    s.point(3);
    // A redraw selects the window, converts the title and plots, with none of the picture
    // preparation the 2-D scopes repeat. The last number of param3d1 is 1 here, whereas the
    // drawing at initialisation has 0.
    const Lines draw = {"dr1 xget window 0", "dr1 xset window 3", "cvstr 9 1",
                        "param3d1 3 1 1 [" + s.p.title + "]"};
    EXPECT_EQ(fake_graphics().lines(), draw);
    GraphicsCall plot = fake_graphics().named("param3d1").at(0);
    EXPECT_EQ(plot.x, (Doubles{1, 2, 3}));
    EXPECT_EQ(plot.y, (Doubles{11, 12, 13}));
    EXPECT_EQ(plot.z, (Doubles{21, 22, 23}));
    EXPECT_EQ(plot.styles, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(plot.theta, 45.0);
    EXPECT_EQ(plot.alpha, 35.0);
    EXPECT_EQ(plot.flags, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(plot.box, (Doubles{-1, 1, -1, 1, -1, 1}));
    // The last point was copied to slot 0 and the index set to 1, which joins the next curve to
    // this one.
    EXPECT_EQ(s.b.z[9], 1.0);
    // The next curve starts at the last point and needs two more.
    s.point(4);
    EXPECT_EQ(fake_graphics().named("param3d1").size(), 1u);
    s.point(5);
    const auto plots = fake_graphics().named("param3d1");
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[1].x, (Doubles{3, 4, 5}));
    // Never a clear, a new picture or a caption after the set-up.
    for (const auto &line : fake_graphics().lines()) {
        EXPECT_EQ(line.find("xclear"), std::string::npos);
        EXPECT_EQ(line.find("xstart"), std::string::npos);
        EXPECT_EQ(line.find("xname"), std::string::npos);
        EXPECT_EQ(line.find("dashes"), std::string::npos);
    }
}

TEST(Scopxyz, ColourNotPositiveStartsEveryCurveAfresh) {
    for (int colour : {0, -3}) {
        Xyz s(2, colour);
        reset_fake_graphics(3);
        // With two points per curve, points 1, 2 and 3, 4 make two separate pictures; a joined
        // scope would have started the second at 2.
        for (int k = 1; k <= 4; ++k) s.point(k);
        const auto plots = fake_graphics().named("param3d1");
        ASSERT_EQ(plots.size(), 2u);
        EXPECT_EQ(plots[0].x, (Doubles{1, 2}));
        EXPECT_EQ(plots[1].x, (Doubles{3, 4}));
        // A colour of zero or below is passed on unchanged, sign included.
        EXPECT_EQ(plots[1].styles, (std::vector<int>{colour, colour}));
        EXPECT_EQ(s.b.z[6], 0.0);
        EXPECT_EQ(fake_graphics().named("dr1 xset").size(), 0u);
    }
}

TEST(Scopxyz, IndexOutsideTheBufferAndOnePointCurvesStayInside) {
    // N = 1 with joined curves leaves the index at N after each drawing.
    Xyz one(1, 5);
    reset_fake_graphics(3);
    one.point(1);
    one.point(2);
    EXPECT_EQ(fake_graphics().named("param3d1").size(), 2u);
    // The second point found the index at 1, outside the one slot, so it restarted at slot 0 and
    // drew again.
    EXPECT_EQ(one.b.z, (Doubles{2, 12, 22, 1}));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double start : {-1.0, 2.0, nan}) {
        Xyz s(2, 0);
        s.b.z.back() = start;
        s.point(7);
        // For N = 2 the three coordinates go to slots 0, 2 and 4, the start of each block of two,
        // and the index in slot 6 becomes 1.
        EXPECT_EQ(s.b.z, (Doubles{7, 0, 17, 0, 27, 0, 1})) << start;
    }
    // N below 1: nothing at all.
    Xyz none(0, 1);
    // A single marker stands where the index would be, so both the initialisation and the update
    // must leave even that alone.
    none.b.z = {kUntouched};
    reset_fake_graphics(0);
    call(arglist_block("scopxyz"), none.b, VEXIL_JOB_INIT);
    none.point(1);
    EXPECT_TRUE(fake_graphics().calls.empty());
    EXPECT_EQ(none.b.z, (Doubles{kUntouched}));
}

}  // namespace
}  // namespace vexil::test
