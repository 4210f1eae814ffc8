// The window set-up every scope runs at initialisation, the title, and the
// jobs on which the scopes draw nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "block_harness.h"
#include "fake_graphics.h"
#include "scope_params.h"

namespace vexil::test {
namespace {

using Lines = std::vector<std::string>;

// Pairs a 2-D scope's name with the three plot flags its plot2d line must show, so that one loop
// can check the same set-up for all of them.
struct SetupCase {
    const char *block;
    const char *plot_flags;
};
// Tests loop over this table, so a scope added here is held to the full 2-D sequence. Only
// vectorscope differs, with a leading 1 in its flags. The 3-D scope is left out because it has
// neither scale nor caption.
const SetupCase k2dScopes[] = {
    {"memoscope", "011"}, {"vectomemoscope", "011"}, {"scoxyvec", "011"}, {"vectorscope", "111"}};

// rpar: xmin, xmax, ymin, ymax, then abscissae.
std::vector<double> plot_rpar() { return {-1.0, 4.0, -2.0, 3.0, 0.0, 1.0, 2.0}; }

// The window set-up up to the scale, for a window that is not yet current.
Lines opening(const ScopeParams &p, int current, bool pos, bool dim) {
    const std::string w = std::to_string(p.window);
    Lines l = {"dr1 xsetdr Rec", "sciwin", "dr1 xget window 0"};
    // The early selection is expected only when another window is current, but the one after the
    // placement lines always is. A window that is already current is thus selected once, any other
    // twice.
    if (current != p.window) l.push_back("dr1 xset window " + w);
    if (pos) l.push_back("dr1 xset wpos " + std::to_string(p.x) + " " + std::to_string(p.y));
    if (dim)
        l.push_back("dr1 xset wdim " + std::to_string(p.width) + " " + std::to_string(p.height));
    l.push_back("dr1 xset window " + w);
    return l;
}

// Shared by the 2-D and 3-D set-ups. It differs from the start of a redraw in the alufunction
// line, which belongs to initialisation only, and in leaving the window selection to opening().
Lines picture_start(const ScopeParams &p) {
    return {"dr1 xset use color " + std::to_string(p.colour), "dr1 xset wresize 1",
            "dr1 xset alufunction 3", "dr1 xclear v", "dr xstart v " + std::to_string(p.window),
            "cvstr " + std::to_string(p.title.size()) + " 1", "dr1 xset dashes 0"};
}

// The scale has to come before the picture is started and the caption after the plot. The plot
// itself is a single curve of one point, whatever curve and point counts the scope has.
Lines setup_2d(const ScopeParams &p, int current, bool pos, bool dim, const char *flags) {
    Lines l = opening(p, current, pos, dim);
    l.push_back("setscale2d nn 0");
    for (auto &s : picture_start(p)) l.push_back(s);
    l.push_back(std::string("plot2d 1 1 ") + flags + " [" + p.title + "]");
    l.push_back("dr xname " + p.title);
    return l;
}

// Deliberately roomy data that several scopes can share: three inputs and eight state slots. It
// has only seven rpar values, so the test that draws scopxyz, whose angle is in rpar[7], builds
// its own.
BlockData scope_data(const ScopeParams &p) {
    BlockData b;
    b.ipar = p.ipar();
    b.rpar = plot_rpar();
    b.z.assign(8, 0.0);
    b.in = {{0.5, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}, {0.5}};
    return b;
}

TEST(ScopeSetup, TwoDimensionalScopesOpenPlaceAndPrepareTheirWindow) {
    // (current window, position, size, applied?)
    struct Placement { int current, x, y, width, height; bool pos, dim; };
    // Position and size follow the same rule, each for itself: the request is made when the first
    // number is not negative and the second is not zero. So (0, 5) places the window, while (4, 0)
    // and (-2, 9) do not.
    const Placement placements[] = {
        {0, -1, 0, -1, 0, false, false},   // nothing asked
        {3, 0, 5, 0, 7, true, true},       // already current; both at 0 still apply
        {1, 4, 0, 300, 0, false, false},   // zero y / height skip the requests
        {1, -2, 9, -1, 9, false, false},   // negative x / width skip them
        {1, 10, 20, 640, 480, true, true},
    };
    for (const SetupCase &c : k2dScopes) {
        for (const Placement &pl : placements) {
            ScopeParams p;
            p.x = pl.x, p.y = pl.y, p.width = pl.width, p.height = pl.height;
            // Built anew for each placement, so no state carries over from one initialisation to
            // the next.
            BlockData b = scope_data(p);
            reset_fake_graphics(pl.current);
            call(arglist_block(c.block), b, VEXIL_JOB_INIT);
            EXPECT_EQ(fake_graphics().lines(), setup_2d(p, pl.current, pl.pos, pl.dim, c.plot_flags))
                << c.block << " current " << pl.current;
        }
    }
}

TEST(ScopeSetup, TwoDimensionalScaleAndFirstPointComeFromTheBounds) {
    for (const SetupCase &c : k2dScopes) {
        ScopeParams p;
        BlockData b = scope_data(p);
        reset_fake_graphics();
        call(arglist_block(c.block), b, VEXIL_JOB_INIT);
        const auto scale = fake_graphics().named("setscale2d");
        ASSERT_EQ(scale.size(), 1u) << c.block;
        EXPECT_EQ(scale[0].x, (std::vector<double>{0, 0, 1, 1}));
        // The bounds -1, 4, -2, 3 from rpar are regrouped as lower corner, then upper corner: (-1,
        // -2) and (4, 3).
        EXPECT_EQ(scale[0].bounds, (std::vector<double>{-1.0, -2.0, 4.0, 3.0}));
        const auto plot = fake_graphics().named("plot2d");
        ASSERT_EQ(plot.size(), 1u) << c.block;
        // The one point drawn at set-up is the lower corner of the bounds, not a sample from the
        // inputs.
        EXPECT_EQ(plot[0].x, (std::vector<double>{-1.0}));
        EXPECT_EQ(plot[0].y, (std::vector<double>{-2.0}));
        EXPECT_EQ(plot[0].styles, (std::vector<int>{p.colour}));
        EXPECT_EQ(plot[0].bounds, (std::vector<double>{-1.0, -2.0, 4.0, 3.0}));
        EXPECT_EQ(plot[0].graduations, (std::vector<int>{2, 10, 2, 10}));
    }
}

TEST(ScopeSetup, XyzScopeDrawsItsStateIn3dWithoutScaleOrCaption) {
    ScopeParams p;
    p.third = 3;    // N
    p.tenth = 4;    // second plot flag
    p.options = 5;  // third plot flag
    BlockData b;
    b.ipar = p.ipar();
    b.rpar = {-1, 1, -2, 2, -3, 3, 30.0, 60.0};
    // Three x, three y and three z values, then the write index. They are all different, so a
    // wrong split of the state into coordinates would show.
    b.z = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    b.in = {{0.0}, {0.0}, {0.0}};
    reset_fake_graphics(0);
    call(arglist_block("scopxyz"), b, VEXIL_JOB_INIT);
    Lines expected = opening(p, 0, false, false);
    for (auto &s : picture_start(p)) expected.push_back(s);
    // The curve already in the state is drawn in full, even though the index says that no point
    // has been stored.
    expected.push_back("param3d1 3 1 0 [" + p.title + "]");
    EXPECT_EQ(fake_graphics().lines(), expected);
    const GraphicsCall plot = fake_graphics().named("param3d1").at(0);
    EXPECT_EQ(plot.x, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(plot.y, (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(plot.z, (std::vector<double>{7, 8, 9}));
    EXPECT_EQ(plot.styles, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(plot.theta, 60.0);  // rpar[7] first
    EXPECT_EQ(plot.alpha, 30.0);
    EXPECT_EQ(plot.flags, (std::vector<int>{1, 4, 5}));
    // The box keeps rpar's order, a minimum and maximum for each axis, unlike the regrouped 2-D
    // bounds.
    EXPECT_EQ(plot.box, (std::vector<double>{-1, 1, -2, 2, -3, 3}));
}

TEST(ScopeSetup, TitleLengthIsKeptWithinTheFortyCodes) {
    // (length parameter, codes present, title expected)
    const std::string long_title(45, 'q');
    struct Case { int length; std::string codes; std::string expected; };
    const Case cases[] = {
        {0, "", ""},
        {9, "Scope A.1", "Scope A.1"},
        {40, std::string(40, 'z'), std::string(40, 'z')},
        {45, long_title, std::string(40, 'q')},
        {-7, "abc", ""},
    };
    for (const Case &c : cases) {
        ScopeParams p;
        p.title = c.codes;
        BlockData b = scope_data(p);
        // Overwrites the length after the codes are in place, so the two can disagree. A length of
        // 45 is cut to 40 and one of -7 counts as 0, even with codes present.
        b.ipar[11] = c.length;
        reset_fake_graphics();
        call(arglist_block("memoscope"), b, VEXIL_JOB_INIT);
        const auto conv = fake_graphics().named("cvstr");
        ASSERT_EQ(conv.size(), 1u);
        EXPECT_EQ(conv[0].line, "cvstr " + std::to_string(c.expected.size()) + " 1");
        const auto plot = fake_graphics().named("plot2d");
        ASSERT_EQ(plot.size(), 1u);
        EXPECT_EQ(plot[0].text, c.expected) << "length " << c.length;
        // The caption must use the same shortened title as the plot.
        EXPECT_EQ(fake_graphics().lines().back(), "dr xname " + c.expected);
    }
}

TEST(ScopeSetup, JobsWithoutDrawingMakeNoGraphicsCall) {
    // Vectorscope is missing because it selects its driver even on these jobs; it has a test of
    // its own.
    const char *blocks[] = {"memoscope", "vectomemoscope", "scoxyvec", "scopxyz"};
    for (const char *block : blocks) {
        for (int flag : {0, 1, 3, 5, 6, 9}) {
            ScopeParams p;
            BlockData b = scope_data(p);
            // Kept for comparison, since these jobs must leave the stored samples and index alone
            // as well.
            const std::vector<double> z = b.z;
            reset_fake_graphics();
            call(arglist_block(block), b, flag);
            EXPECT_TRUE(fake_graphics().calls.empty()) << block << " flag " << flag;
            EXPECT_EQ(b.z, z);
        }
    }
}

TEST(ScopeSetup, VectorScopeChoosesTheDriverAtEveryJob) {
    for (int flag : {0, 1, 3, 5, 6}) {
        ScopeParams p;
        BlockData b = scope_data(p);
        const std::vector<double> z = b.z;
        reset_fake_graphics();
        call(arglist_block("vectorscope"), b, flag);
        // The driver line must be the only call: the job may not go on to open the window or draw.
        EXPECT_EQ(fake_graphics().lines(), (Lines{"dr1 xsetdr Rec"})) << "flag " << flag;
        EXPECT_EQ(b.z, z);
    }
}

}  // namespace
}  // namespace vexil::test
