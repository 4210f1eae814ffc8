// The host's graphics windows: what the routines record, and the pictures
// they render to PNG and SVG files.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "block_harness.h"
#include "scope_params.h"
#include "vexil_graphics_control.hpp"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using host::GraphicsItem;
using host::GraphicsWindow;

// Calls the host's graphics routines as a scope would, then checks the GraphicsWindow records they
// leave and the PNG and SVG files rendered from them. Drawing goes to a current window: a test
// selects it with "xset", begins a picture with "xstart", draws, and then either renders
// explicitly or lets the host do so at redraws. The small helpers fill in the long argument lists,
// and the fixture resets the host state and a directory of its own around each test. Images are
// judged by counting coloured pixels and SVG by checking its nesting, so no reference pictures are
// needed.
void xset(const char *setting, int a, int b = 0) {
    dr1_("xset", setting, &a, &b, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, 0, 0);
}
void command(const char *cmd, const char *name, int *a = nullptr) {
    dr1_(cmd, name, a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, 0, 0);
}
void start(int window) {
    dr_("xstart", "v", &window, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, 0, 0);
}
// The outputs start at -1, so a call that answers nothing cannot pass for window 0. The call also
// matters for its side effect: with a directory set, the host takes it as the start of a new
// drawing sequence and may render what was drawn before.
int current_by_xget() {
    int verbose = 0, out = -1, out2 = -1;
    dr1_("xget", "window", &verbose, &out, &out2, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, nullptr, 0, 0);
    return out;
}
void plot(std::vector<double> x, std::vector<double> y, int nc, std::vector<int> styles,
          const char *flags = "011", const char *legend = "") {
    // x holds the curves one after another, so four values with nc = 2 make np = 2. nc must not be
    // zero and should divide the size; y needs as many values as x, and styles one for each curve.
    int np = static_cast<int>(x.size()) / nc;
    // Ordered as x minimum, y minimum, x maximum, y maximum: abscissae from 0 to 10 and ordinates
    // from -1 to 1, whatever the data.
    double bounds[4] = {0.0, -1.0, 10.0, 1.0};
    int grad[4] = {2, 10, 2, 10};
    plot2d_(x.data(), y.data(), &nc, &np, styles.data(), flags, legend, bounds, grad, 0, 0);
}

class GraphicsHost : public ::testing::Test {
protected:
    void SetUp() override {
        host::reset_graphics();
        host::set_graphics_directory("");
        // The process id and test name keep parallel runs and different tests apart. The directory
        // is removed but not created, so tests that call render_window_files create it themselves,
        // and its absence can serve as proof that nothing was written.
        dir_ = fs::temp_directory_path() /
               ("vexil-graphics-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    // googletest runs this after a failed ASSERT as well, so neither files nor windows carry over
    // to the next test.
    void TearDown() override {
        host::reset_graphics();
        host::set_graphics_directory("");
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(GraphicsHost, CharacterCodesBecomeText) {
    struct Case { int code; char c; };
    const Case cases[] = {{0, '0'}, {9, '9'}, {10, 'a'}, {35, 'z'}, {-10, 'A'}, {-35, 'Z'},
                          {36, '.'}, {40, ' '}, {999, '?'}, {-5, '?'}};
    for (const Case &c : cases) {
        int n = 1, to_text = 1, code = c.code;
        char text[2] = {'#', '#'};
        cvstr_(&n, &code, text, &to_text);
        EXPECT_EQ(text[0], c.c) << c.code;
        EXPECT_EQ(text[1], '#');  // n characters only
        // Direction 0 turns text back into codes. back starts at a value that is not among the
        // cases, so an output left unwritten is noticed.
        int to_codes = 0, back = 12345;
        // Both 999 and -5 become '?', so that character has no single code to return to and the
        // round trip is left out.
        if (c.c != '?') {
            cvstr_(&n, &back, text, &to_codes);
            EXPECT_EQ(back, c.code);
        }
    }
}

TEST_F(GraphicsHost, WindowsRecordTheirSettingsAndCurrentPicture) {
    EXPECT_EQ(current_by_xget(), 0);
    xset("window", 4);
    EXPECT_EQ(current_by_xget(), 4);
    xset("wpos", 10, 20);
    xset("wdim", 320, 240);
    xset("use color", 1);
    xset("dashes", 0);
    // These bounds differ on purpose from the ones plot() passes; the check on curves.bounds below
    // shows that the curves keep those given to plot2d_.
    double frame[4] = {0, 0, 1, 1}, bounds[4] = {0, -2, 5, 2};
    setscale2d_(frame, bounds, "nn", 0);
    start(4);
    plot({0, 1, 2, 3}, {0, 1, 0, -1}, 2, {2, 5}, "011", "ignored");
    int one = 1, style = 3;
    Legends(&style, &one, "volts");
    xgrid_(&one);
    dr_("xname", "Trace", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, 0, 0);
    command("xsetdr", "Rec");

    const auto w = host::graphics_window(4);
    ASSERT_TRUE(w.has_value());
    EXPECT_TRUE(w->position_set && w->size_set);
    EXPECT_EQ(w->x, 10);
    EXPECT_EQ(w->height, 240);
    EXPECT_EQ(w->caption, "Trace");
    EXPECT_EQ(w->pictures, 1);
    // Settings, setscale2d_ and "xsetdr" do not appear among the commands. Of the five entries
    // only the plot, the legend and the grid become items; "xname" sets the caption instead.
    EXPECT_EQ(w->commands, (std::vector<std::string>{"xstart v", "plot2d", "Legends", "xgrid",
                                                     "xname Trace"}));
    ASSERT_EQ(w->items.size(), 3u);
    const GraphicsItem &curves = w->items[0];
    EXPECT_EQ(curves.kind, GraphicsItem::Kind::curves);
    EXPECT_EQ(curves.nc, 2);
    EXPECT_EQ(curves.np, 2);
    EXPECT_EQ(curves.y, (std::vector<double>{0, 1, 0, -1}));
    EXPECT_EQ(curves.styles, (std::vector<int>{2, 5}));
    EXPECT_EQ(curves.bounds, (std::array<double, 4>{0, -1, 10, 1}));
    EXPECT_EQ(w->items[1].text, "volts");
    EXPECT_EQ(w->items[2].kind, GraphicsItem::Kind::grid);
    EXPECT_EQ(host::graphics_driver(), "Rec");
    // Asking for the current window at the start answered 0 without creating that window, so only
    // 4 is listed.
    EXPECT_EQ(host::window_numbers(), (std::vector<int>{4}));

    // "xclear" empties the picture; "xstart" begins a new one.
    command("xclear", "v");
    EXPECT_TRUE(host::graphics_window(4)->items.empty());
    // No "xset" comes first: "xstart" alone makes window 6 current, and window 4 stays in the
    // list.
    start(6);
    EXPECT_EQ(host::current_graphics_window(), 6);
    EXPECT_EQ(host::window_numbers(), (std::vector<int>{4, 6}));

    // SetUp already left the directory empty, so it is set to something first; otherwise the last
    // check would pass even if the reset did not clear it.
    host::set_graphics_directory(dir_.string());
    host::reset_graphics();
    EXPECT_TRUE(host::window_numbers().empty());
    EXPECT_EQ(host::graphics_directory(), "");  // a later run writes nowhere unless told
}

TEST_F(GraphicsHost, StateBelongsToTheCallingThread) {
    xset("window", 2);
    // The new thread must start with no windows and window 0 current, although this one has chosen
    // 2. Joining before the last check makes sure window 9 existed by then and still did not show
    // up here.
    std::thread([] {
        EXPECT_TRUE(host::window_numbers().empty());
        EXPECT_EQ(current_by_xget(), 0);
        xset("window", 9);
        EXPECT_EQ(host::window_numbers(), (std::vector<int>{9}));
    }).join();
    EXPECT_EQ(host::window_numbers(), (std::vector<int>{2}));
}

// ---- rendering -------------------------------------------------------------

struct Pixels {
    int width = 0, height = 0;
    long non_white = 0, bluish = 0, reddish = 0;
};

// A file that cannot be read gives all zeros, so the size and colour checks that follow fail
// normally instead of reading a missing image.
Pixels read_png(const fs::path &path) {
    Pixels px;
    cairo_surface_t *s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        // On failure cairo returns a surface in an error state rather than null, so the status has
        // to be asked for, and the surface is released on this path too.
        cairo_surface_destroy(s);
        return px;
    }
    px.width = cairo_image_surface_get_width(s);
    px.height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char *data = cairo_image_surface_get_data(s);
    for (int y = 0; y < px.height; ++y) {
        // Rows are stepped by the stride in bytes, which cairo may make larger than the width
        // times four.
        const auto *row = reinterpret_cast<const uint32_t *>(data + y * stride);
        for (int x = 0; x < px.width; ++x) {
            // In cairo's 32-bit formats a pixel is one native-endian word with red, green and blue
            // below the top byte, so the shifts do not depend on byte order. Pure blue, 0x0000ff,
            // counts as non-white and bluish; mid grey, 0x808080, only as non-white.
            const int r = (row[x] >> 16) & 0xff, g = (row[x] >> 8) & 0xff, b = row[x] & 0xff;
            if (r < 250 || g < 250 || b < 250) ++px.non_white;
            if (b > 150 && r < 100 && g < 100) ++px.bluish;
            if (r > 150 && g < 100 && b < 100) ++px.reddish;
        }
    }
    cairo_surface_destroy(s);
    return px;
}

std::string read_text(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Well-formed enough for any SVG reader: an XML declaration, one <svg>
// root, and every element closed in the order it was opened.
bool well_formed_svg(const std::string &doc) {
    if (doc.rfind("<?xml", 0) != 0) return false;
    std::vector<std::string> open;
    bool root_seen = false;
    for (std::size_t i = doc.find('<'); i != std::string::npos; i = doc.find('<', i + 1)) {
        const std::size_t end = doc.find('>', i);
        if (end == std::string::npos) return false;
        const std::string tag = doc.substr(i + 1, end - i - 1);
        // The XML declaration, comments and doctype open no element, so they must not reach the
        // stack.
        if (tag.empty() || tag[0] == '?' || tag[0] == '!') continue;
        if (tag[0] == '/') {
            // Without white space in the tag, find_first_of returns npos and the count is still
            // huge, so substr takes the rest: "/svg" gives "svg". With "/g " the position is 2,
            // the count 1 and the name "g".
            const std::string name = tag.substr(1, tag.find_first_of(" \t\n") - 1);
            if (open.empty() || open.back() != name) return false;
            open.pop_back();
            continue;
        }
        const std::string name = tag.substr(0, tag.find_first_of(" \t\n/"));
        if (open.empty()) {
            // An element met while the stack is empty is a root; it must be named svg, and a
            // second one is refused.
            if (root_seen || name != "svg") return false;
            root_seen = true;
        }
        // A self-closing element has no end tag to pop it, so it is not pushed. In
        // "<svg><g/></svg>" only svg goes on the stack and comes off again.
        if (tag.back() != '/') open.push_back(name);
        i = end;
    }
    // root_seen is needed as well, since a document with nothing but the declaration also ends
    // with an empty stack.
    return root_seen && open.empty();
}

TEST_F(GraphicsHost, CurvesRenderToPngAndWellFormedSvg) {
    xset("window", 1);
    xset("wdim", 480, 320);
    start(1);
    std::vector<double> x, y, y2;
    for (int j = 0; j <= 100; ++j) {
        x.push_back(j * 0.1);
        y.push_back(std::sin(j * 0.1));
    }
    // Both curves go into one array, sine first and cosine second, with the abscissae repeated:
    // 202 values, from which plot() derives np = 101.
    std::vector<double> xx = x, yy = y;
    for (int j = 0; j <= 100; ++j) {
        xx.push_back(x[static_cast<std::size_t>(j)]);
        yy.push_back(std::cos(j * 0.1));
    }
    plot(xx, yy, 2, {2, 5}, "111", "sine@cosine");
    int one = 1;
    xgrid_(&one);
    dr_("xname", "Two waves", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, 0, 0);
    const fs::path png = dir_ / "w.png", svg = dir_ / "w.svg";
    fs::create_directories(dir_);
    // ASSERT, because the pixel and SVG checks mean nothing unless both files were written.
    ASSERT_TRUE(host::render_window_files(*host::graphics_window(1), png, svg))
        << host::last_render_error();
    const Pixels px = read_png(png);
    EXPECT_EQ(px.width, 480);
    EXPECT_EQ(px.height, 320);
    // The limits are loose lower bounds, so small differences in fonts or smoothing do not matter.
    EXPECT_GT(px.non_white, 2000);
    EXPECT_GT(px.bluish, 100);   // style 2
    EXPECT_GT(px.reddish, 100);  // style 5
    EXPECT_TRUE(well_formed_svg(read_text(svg)));
}

// A legend goes where it hides the least of the curves: eight lines across
// the top half leave the bottom corners free, so the picture with a legend
// shows every blue pixel the one without it shows (and its sample line).
TEST_F(GraphicsHost, LegendGoesWhereItHidesNoCurve) {
    std::vector<double> x, y;
    for (int c = 0; c < 8; ++c)
        for (int j = 0; j <= 100; ++j) {
            x.push_back(j * 0.1);
            y.push_back(0.55 + 0.05 * c);
        }
    const auto blue_pixels = [&](const char *legend, const char *name) {
        host::reset_graphics();
        xset("window", 1);
        xset("wdim", 480, 320);
        start(1);
        plot(x, y, 8, std::vector<int>(8, 2), "111", legend);
        const fs::path png = dir_ / (std::string(name) + ".png"), svg = dir_ / (std::string(name) + ".svg");
        fs::create_directories(dir_);
        EXPECT_TRUE(host::render_window_files(*host::graphics_window(1), png, svg)) << host::last_render_error();
        return read_png(png).bluish;
    };
    const long bare = blue_pixels("", "bare");
    ASSERT_GT(bare, 1000);
    EXPECT_GE(blue_pixels("levels", "with_legend"), bare);
}

TEST_F(GraphicsHost, BarsAnd3dCurvesRender) {
    xset("window", 2);
    start(2);
    double x[4] = {1, 2, 3, 4}, y[4] = {0.5, -0.5, 0.8, 0.2}, bounds[4] = {0, -1, 5, 1};
    int nc = 1, np = 4, style = 2, grad[4] = {2, 5, 2, 4};
    plot2d3_("gnn", x, y, &nc, &np, &style, "111", "bars", bounds, grad, 0, 0, 0);
    xset("window", 3);
    start(3);
    std::vector<double> px, py, pz;
    for (int j = 0; j < 200; ++j) {
        px.push_back(std::cos(j * 0.1));
        py.push_back(std::sin(j * 0.1));
        pz.push_back(j * 0.01);
    }
    // One curve of 200 points. The colours are all 5, the style that came out red in the previous
    // test, which is why window 3 is checked for reddish pixels and window 2, with style 2, for
    // bluish ones.
    int m = 200, n = 1, cflag = 1, flags[3] = {1, 1, 4};
    std::vector<int> colours(200, 5);
    double theta = 35, alpha = 45, box[6] = {-1, 1, -1, 1, 0, 2};
    param3d1_(px.data(), py.data(), pz.data(), &m, &n, &cflag, colours.data(), &theta, &alpha,
              "spiral", flags, box, 0);
    fs::create_directories(dir_);
    for (int w : {2, 3}) {
        const fs::path png = dir_ / (std::to_string(w) + ".png");
        const fs::path svg = dir_ / (std::to_string(w) + ".svg");
        ASSERT_TRUE(host::render_window_files(*host::graphics_window(w), png, svg));
        const Pixels p = read_png(png);
        EXPECT_GT(p.non_white, 500) << w;
        EXPECT_GT(w == 2 ? p.bluish : p.reddish, 50) << w;
        EXPECT_TRUE(well_formed_svg(read_text(svg))) << w;
    }
}

TEST_F(GraphicsHost, ValuesThatCannotBeDrawnAreSkipped) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    xset("window", 5);
    start(5);
    // Of the five ordinates, NaN and minus infinity have no position and 1e300 lies far beyond the
    // axis, while 0.5 and 1e-300 can be placed.
    plot({0, 1, 2, 3, 4}, {nan, 1e300, -inf, 0.5, 1e-300}, 1, {-2});
    // A second plot in the same picture has no finite ordinate, bounds containing NaN and
    // infinity, and graduation counts of 0, -5 and 1000. Rendering must still succeed and leave
    // something on the page.
    double x[2] = {0, 1}, y[2] = {nan, inf}, bounds[4] = {nan, 0, inf, 0};
    int nc = 1, np = 2, style = 3, grad[4] = {0, 0, -5, 1000};
    plot2d_(x, y, &nc, &np, &style, "011", "", bounds, grad, 0, 0);
    fs::create_directories(dir_);
    EXPECT_TRUE(host::render_window_files(*host::graphics_window(5), dir_ / "n.png",
                                          dir_ / "n.svg"));
    EXPECT_GT(read_png(dir_ / "n.png").non_white, 0);
}

// A memory scope run through the library with the real host: its window's
// files appear in the directory, and are written again at each redraw.
TEST_F(GraphicsHost, ScopeWindowIsRenderedAtRedrawsAndAtTheEnd) {
    host::set_graphics_directory(dir_.string());
    ScopeParams p;
    p.window = 7, p.third = 1, p.tenth = 50, p.options = 1, p.title = "Noise";
    BlockData b;
    b.ipar = p.ipar();
    // The plotting area, 0 to 50 by -1.5 to 1.5, comes first and the 50 abscissae 0.5 to 49.5
    // follow it.
    b.rpar = {0, 50, -1.5, 1.5};
    for (int j = 0; j < 50; ++j) b.rpar.push_back(j + 0.5);
    // One curve of 50 samples plus the write index makes 51 values.
    b.z.assign(51, 0.0);
    b.in = {{0.0}};
    call(arglist_block("memoscope"), b, VEXIL_JOB_INIT);
    // The buffer holds 50 samples, so 100 updates fill it twice and cause two redraws.
    for (int s = 0; s < 100; ++s) {
        b.in[0][0] = std::sin(s * 0.3);
        call(arglist_block("memoscope"), b, VEXIL_JOB_STATE_UPDATE);
    }
    // The first redraw wrote the set-up picture, the second the first curve.
    EXPECT_EQ(host::graphics_window(7)->renders, 2);
    EXPECT_TRUE(fs::exists(dir_ / "window-7.png"));
    // A redraw renders what was drawn before it, so the second curve is still waiting for a redraw
    // that never comes. This call writes it and takes the count from 2 to 3.
    host::render_windows();
    EXPECT_EQ(host::graphics_window(7)->renders, 3);
    EXPECT_EQ(host::window_numbers(), (std::vector<int>{7}));
    EXPECT_EQ(host::graphics_window(7)->caption, "Noise");
    EXPECT_GT(read_png(dir_ / "window-7.png").bluish, 100);
    EXPECT_TRUE(well_formed_svg(read_text(dir_ / "window-7.svg")));
    EXPECT_EQ(host::last_render_error(), "");
}

TEST_F(GraphicsHost, RedrawIntervalSpacesTheRenderingsButNotTheLastOne) {
    host::set_graphics_directory(dir_.string());
    // An hour is far longer than the test runs. The first current_by_xget() finds no window, the
    // second renders the first picture, and the later ones fall within the interval, leaving the
    // count at 1. render_windows() ignores the interval and makes it 2.
    host::set_redraw_interval(3600.0);
    for (int k = 0; k < 3; ++k) {
        current_by_xget();  // a scope begins a drawing sequence
        start(1);
        plot({0, 1}, {0, k * 0.1}, 1, {1});
    }
    current_by_xget();
    EXPECT_EQ(host::graphics_window(1)->renders, 1);
    host::render_windows();
    EXPECT_EQ(host::graphics_window(1)->renders, 2);
    // The fixture never sets the interval itself, so the test puts it back to 0 for those that
    // follow.
    host::set_redraw_interval(0.0);
}

TEST_F(GraphicsHost, NoDirectoryMeansNoFiles) {
    xset("window", 1);
    start(1);
    plot({0, 1}, {0, 1}, 1, {1});
    current_by_xget();
    host::render_windows();
    // The same sequence would render if a directory were set. Without one, even the explicit
    // render_windows() neither raises the count nor creates the test's directory.
    EXPECT_EQ(host::graphics_window(1)->renders, 0);
    EXPECT_FALSE(fs::exists(dir_));
}

}  // namespace
}  // namespace vexil::test
