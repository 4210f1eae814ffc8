// The scopes in Scilab's own graphic windows: tests/scilab/windows.sce runs
// a diagram with a memory scope and an XY scope in `scilab -nw` under a
// virtual display, then reads the figures back from Scilab: their bounds,
// grid and caption, the polylines' data against what the scopes took, and
// what the memory scope's figure showed at each activation while the run
// went on.  Scilab's exports of both figures stay in the build folder's
// windows/ as artefacts.  Skipped without Scilab's full program or xvfb-run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scilab_results.h"

namespace {

namespace fs = std::filesystem;
using vexil::test::file_text;

std::vector<double> numbers(const std::string &text) {
    std::vector<double> v;
    std::istringstream in(text);
    for (double d; in >> d;) v.push_back(d);
    return v;
}

std::vector<double> slice(const std::vector<double> &v, std::size_t from, std::size_t count) {
    if (from + count > v.size()) return {};
    return {v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

class ScilabWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char *program : {"scilab", "xvfb-run"})
            if (std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) != 0) {
                missing_ = program;
                return;
            }
        dir_ = VEXIL_WINDOWS_ARTEFACTS;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const fs::path results = dir_ / "results.txt";
        // JOGL's default profile is not offered by the virtual display's
        // software GL; without the core profiles Scilab's figures draw.
        const std::string command =
            "cd '" + dir_.string() + "' && VEXIL_WINDOWS_DIR='" + dir_.string() + "' VEXIL_WINDOWS_OUT='" +
            results.string() + "' VEXIL_LOADER='" VEXIL_SCILAB_LOADER "' JAVA_TOOL_OPTIONS=-Djogl.disable.openglcore=true "
            "timeout 60 xvfb-run -a -s '-screen 0 1280x1024x24' scilab -nw -nb -f '" VEXIL_WINDOWS_SCRIPT
            "' < /dev/null > scilab.log 2>&1";
        std::system(command.c_str());
        got_ = vexil::test::script_results(results);
    }

    void SetUp() override {
        if (!missing_.empty()) GTEST_SKIP() << missing_ << " is not installed (scripts/setup installs it)";
        ASSERT_EQ(got_["error"], "") << "the Scilab run stopped";
        ASSERT_EQ(got_["done"], "1") << "the Scilab run did not finish: " << file_text(dir_ / "scilab.log");
    }

    static std::vector<double> values(const std::string &name) { return numbers(got_[name]); }

    static inline std::string missing_;
    static inline fs::path dir_;
    static inline std::map<std::string, std::string> got_;
};

TEST_F(ScilabWindows, RunWithGraphicsAndEachScopeHasItsFigure) {
    EXPECT_EQ(got_["mode"], "NW");
    EXPECT_EQ(values("windows"), (std::vector<double>{3, 4}));
    // Scilab's figures, not files: no folder was named for pictures.
    EXPECT_EQ(got_["files"], "0");
    EXPECT_EQ(got_["shots"], "T");
    for (const char *shot : {"memoscope.png", "constellation.png"})
        EXPECT_TRUE(fs::exists(dir_ / shot) && fs::file_size(dir_ / shot) > 1000) << shot;
}

TEST_F(ScilabWindows, MemoryScopeFigureShowsItsLastRedraw) {
    // Bounds [xmin ymin; xmax ymax], column by column; the grid its option
    // asks for; the title as caption and as the axes' title.
    EXPECT_EQ(values("memo.bounds"), (std::vector<double>{0, 3, -1, 8}));
    EXPECT_EQ(values("memo.grid"), (std::vector<double>{1, 1}));
    EXPECT_EQ(got_["memo.name"], "counts");
    EXPECT_EQ(got_["memo.title"], "counts");
    // 17 activations: the redraw at the 16th drew samples 9 to 16 as two
    // curves of four over the abscissae; the 17th went into the buffer
    // only, which holds the redraw's samples beyond its first.
    const std::vector<double> samples = values("memo.samples");
    ASSERT_EQ(samples.size(), 17u);
    ASSERT_EQ(got_["memo.curves"], "2");
    const std::vector<double> buffer = values("memo.buffer");
    for (int c = 0; c < 2; ++c) {
        const std::string curve = "memo.curve" + std::to_string(c + 1);
        EXPECT_EQ(values(curve + ".x"), (std::vector<double>{0, 1, 2, 3})) << curve;
        EXPECT_EQ(values(curve + ".y"), slice(samples, 8 + 4 * c, 4)) << curve;
        EXPECT_EQ(got_[curve + ".line"], "on") << curve;
    }
    EXPECT_EQ(slice(buffer, 1, 7), slice(samples, 9, 7));
    EXPECT_EQ(slice(buffer, 0, 1), slice(samples, 16, 1));
}

TEST_F(ScilabWindows, MemoryScopeFigureFollowsTheRunLive) {
    // Read by a block of the same diagram at each activation, after the
    // scope: the set-up's single point (at ymin) until the buffer is full,
    // then each redraw as soon as it is made, not only at the end.
    for (int k = 1; k <= 17; ++k) {
        const std::vector<double> seen = values("memo.seen" + std::to_string(k));
        const std::vector<double> samples = values("memo.samples");
        std::vector<double> expected{-1};
        if (k >= 8) expected = slice(samples, 0, 8);
        if (k >= 16) expected = slice(samples, 8, 8);
        EXPECT_EQ(seen, expected) << "activation " << k;
    }
}

TEST_F(ScilabWindows, XyScopeDrawsTheConstellationAsMarks) {
    EXPECT_EQ(values("xy.bounds"), (std::vector<double>{-1.5, 1.5, -1.5, 1.5}));
    ASSERT_EQ(got_["xy.curves"], "1");
    // The last frame's symbols, I against Q, as marks of the style's type
    // (colour -2: crosses) without a line.
    EXPECT_EQ(got_["xy.x"], got_["xy.i"]);
    EXPECT_EQ(got_["xy.y"], got_["xy.q"]);
    EXPECT_EQ(values("xy.x").size(), 8u);
    EXPECT_EQ(got_["xy.marks"], "on off 2");
}

}  // namespace
