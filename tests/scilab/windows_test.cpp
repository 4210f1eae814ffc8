// The scopes in Scilab's own graphic windows: tests/scilab/windows.sce runs
// a diagram with a memory scope, an XY scope, a vector scope and an XYZ
// scope, twice, in `scilab -nw` and in the full program (Xcos' Scilab)
// under a virtual display, then reads the figures back from Scilab: their
// bounds, grid and caption, the polylines' data and looks against what the
// scopes took, and what the memory scope's figure showed at each activation
// while the run went on.  Scilab's exports of the figures stay in the build
// folder's windows/NW and windows/STD as artefacts.  Skipped without
// Scilab's full program or xvfb-run.
#include <gtest/gtest.h>

#include <sys/wait.h>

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

// One Scilab process per mode with graphics: `scilab -nw` (the console
// with graphics) and the full program (Xcos' mode), each in a folder of
// its own under windows/.
struct ScilabRun {
    std::string missing;
    fs::path dir;
    std::map<std::string, std::string> got;
    int status = -1;  // the exit status of timeout, xvfb-run and Scilab
};

ScilabRun run_script(const std::string &mode) {
    ScilabRun run;
    for (const char *program : {"scilab", "xvfb-run"})
        if (std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) != 0) {
            run.missing = program;
            return run;
        }
    run.dir = fs::path(VEXIL_WINDOWS_ARTEFACTS) / mode;
    fs::remove_all(run.dir);
    fs::create_directories(run.dir);
    const fs::path results = run.dir / "results.txt";
    // JOGL's default profile is not offered by the virtual display's
    // software GL; without the core profiles Scilab's figures draw.
    const std::string command =
        "cd '" + run.dir.string() + "' && VEXIL_WINDOWS_DIR='" + run.dir.string() + "' VEXIL_WINDOWS_OUT='" +
        results.string() + "' VEXIL_LOADER='" VEXIL_SCILAB_LOADER "' JAVA_TOOL_OPTIONS=-Djogl.disable.openglcore=true "
        "timeout 60 xvfb-run -a -s '-screen 0 1280x1024x24' scilab " + std::string(mode == "NW" ? "-nw " : "") +
        "-nb -f '" VEXIL_WINDOWS_SCRIPT "' < /dev/null > scilab.log 2>&1";
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.got = vexil::test::script_results(results);
    return run;
}

class ScilabWindows : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        static std::map<std::string, ScilabRun> runs;
        auto it = runs.find(GetParam());
        if (it == runs.end()) it = runs.emplace(GetParam(), run_script(GetParam())).first;
        if (!it->second.missing.empty())
            GTEST_SKIP() << it->second.missing << " is not installed (scripts/setup installs it)";
        dir_ = it->second.dir;
        got_ = it->second.got;
        ASSERT_EQ(got_["error"], "") << "the Scilab run stopped";
        ASSERT_EQ(got_["done"], "1") << "the Scilab run did not finish: " << file_text(dir_ / "scilab.log");
        // After the scopes' runs Scilab ends through its own shutdown, in time.
        const std::string log = file_text(dir_ / "scilab.log");
        EXPECT_EQ(it->second.status, 0) << log;
        EXPECT_EQ(log.find("double free"), std::string::npos) << log;
        EXPECT_EQ(log.find("corrupted"), std::string::npos) << log;
    }

    std::vector<double> values(const std::string &name) { return numbers(got_[name]); }

    fs::path dir_;
    std::map<std::string, std::string> got_;
};

// Both runs of the diagram: the first without a folder for pictures, the
// second, seeded alike, with one (the figures kept from the first run, but
// for one closed in between).
const char *const kRuns[] = {"run", "again"};

TEST_P(ScilabWindows, RunWithGraphicsAndEachScopeHasItsFigure) {
    EXPECT_EQ(got_["mode"], GetParam());
    for (const std::string run : kRuns)
        EXPECT_EQ(values(run + ".windows"), (std::vector<double>{3, 4, 5, 6})) << run;
    // Closed between the runs, window 4 is made again by the second.
    EXPECT_EQ(values("closed.windows"), (std::vector<double>{3, 5, 6}));
    for (const char *shot : {"memoscope", "constellation", "vectorscope", "xyzscope"}) {
        EXPECT_EQ(got_[std::string("shot.") + shot], "T") << shot;
        const fs::path file = dir_ / (std::string(shot) + ".png");
        EXPECT_TRUE(fs::exists(file) && fs::file_size(file) > 1000) << file;
    }
}

TEST_P(ScilabWindows, FilesOnlyWhenAFolderIsNamed) {
    EXPECT_EQ(got_["run.files"], "0");
    EXPECT_EQ(got_["again.files"], "window-3 window-4 window-5 window-6");
}

TEST_P(ScilabWindows, MemoryScopeFigureShowsItsLastRedraw) {
    for (const std::string run : kRuns) {
        // Bounds [xmin ymin; xmax ymax], column by column; the grid its
        // option asks for; the title as caption and as the axes' title.
        EXPECT_EQ(values(run + ".memo.bounds"), (std::vector<double>{0, 3, -1, 8})) << run;
        EXPECT_EQ(values(run + ".memo.grid"), (std::vector<double>{1, 1})) << run;
        EXPECT_EQ(got_[run + ".memo.name"], "counts") << run;
        EXPECT_EQ(got_[run + ".memo.title"], "counts") << run;
        // The scope's window size is the drawing area's, its position the
        // figure's.
        EXPECT_EQ(values(run + ".memo.size"), (std::vector<double>{500, 300})) << run;
        EXPECT_EQ(values(run + ".memo.position"), (std::vector<double>{30, 40})) << run;
        // 17 activations: the redraw at the 16th drew samples 9 to 16 as
        // two curves of four over the abscissae; the 17th went into the
        // buffer only, which holds the redraw's samples beyond its first.
        const std::vector<double> samples = values(run + ".memo.samples");
        ASSERT_EQ(samples.size(), 17u) << run;
        ASSERT_EQ(got_[run + ".memo.curves"], "2") << run;
        for (int c = 0; c < 2; ++c) {
            const std::string curve = run + ".memo.curve" + std::to_string(c + 1);
            EXPECT_EQ(values(curve + ".x"), (std::vector<double>{0, 1, 2, 3})) << curve;
            EXPECT_EQ(values(curve + ".y"), slice(samples, 8 + 4 * c, 4)) << curve;
            EXPECT_EQ(got_[curve + ".line"], "on") << curve;
        }
        const std::vector<double> buffer = values(run + ".memo.buffer");
        EXPECT_EQ(slice(buffer, 1, 7), slice(samples, 9, 7)) << run;
        EXPECT_EQ(slice(buffer, 0, 1), slice(samples, 16, 1)) << run;
    }
    EXPECT_EQ(got_["again.memo.samples"], got_["run.memo.samples"]);
}

TEST_P(ScilabWindows, MemoryScopeFigureFollowsTheRunLive) {
    // Read by a block of the same diagram at each activation, after the
    // scope: the set-up's single point (at ymin) until the buffer is full,
    // then each redraw as soon as it is made, not only at the end.
    for (const std::string run : kRuns) {
        const std::vector<double> samples = values(run + ".memo.samples");
        for (int k = 1; k <= 17; ++k) {
            std::vector<double> expected{-1};
            if (k >= 8) expected = slice(samples, 0, 8);
            if (k >= 16) expected = slice(samples, 8, 8);
            EXPECT_EQ(values(run + ".memo.seen" + std::to_string(k)), expected) << run << ", activation " << k;
        }
    }
}

TEST_P(ScilabWindows, XyScopeDrawsTheConstellationAsMarks) {
    for (const std::string run : kRuns) {
        EXPECT_EQ(values(run + ".xy.bounds"), (std::vector<double>{-1.5, 1.5, -1.5, 1.5})) << run;
        ASSERT_EQ(got_[run + ".xy.curves"], "1") << run;
        // The last frame's symbols, I against Q, as marks of the style's
        // type (colour -2: crosses) without a line.
        EXPECT_EQ(got_[run + ".xy.x"], got_[run + ".xy.i"]) << run;
        EXPECT_EQ(got_[run + ".xy.y"], got_[run + ".xy.q"]) << run;
        EXPECT_EQ(values(run + ".xy.x").size(), 8u) << run;
        EXPECT_EQ(got_[run + ".xy.marks"], "on off 2") << run;
    }
}

TEST_P(ScilabWindows, VectorScopeDrawsItsInputAsBars) {
    for (const std::string run : kRuns) {
        ASSERT_EQ(got_[run + ".vec.curves"], "1") << run;
        EXPECT_EQ(got_[run + ".vec.style"], "3 off") << run;  // stems, no line through their tops
        EXPECT_EQ(values(run + ".vec.x"), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8})) << run;
        EXPECT_EQ(values(run + ".vec.y"), values(run + ".vec.input")) << run;
        EXPECT_EQ(values(run + ".vec.y").size(), 8u) << run;
    }
}

TEST_P(ScilabWindows, XyzScopeAddsAJoinedCurveAtEachRedraw) {
    for (const std::string run : kRuns) {
        EXPECT_EQ(got_[run + ".xyz.view"], "3d") << run;
        // [xmin ymin zmin; xmax ymax zmax], column by column; the angles
        // as param3d1 takes them (alpha, theta).
        EXPECT_EQ(values(run + ".xyz.bounds"), (std::vector<double>{0, 8, -1, 9, -2, 10})) << run;
        EXPECT_EQ(values(run + ".xyz.angles"), (std::vector<double>{50, 30})) << run;
        // The set-up's curve of the initial (zero) buffer, then a curve of
        // four points at activations 4, 7, 10, 13 and 16, each from the
        // last point of the one before, the same sample on every axis.
        ASSERT_EQ(got_[run + ".xyz.curves"], "6") << run;
        EXPECT_EQ(values(run + ".xyz.curve1"), std::vector<double>(12, 0.0)) << run;
        const std::vector<double> samples = values(run + ".memo.samples");
        for (int c = 1; c <= 5; ++c) {
            const std::vector<double> points = slice(samples, static_cast<std::size_t>(3 * c - 3), 4);
            std::vector<double> columns;
            for (int axis = 0; axis < 3; ++axis) columns.insert(columns.end(), points.begin(), points.end());
            EXPECT_EQ(values(run + ".xyz.curve" + std::to_string(c + 1)), columns) << run << ", curve " << c + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ScilabWindows, ::testing::Values("NW", "STD"),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

}  // namespace
