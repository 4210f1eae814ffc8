// Xcos itself under a virtual display: tests/scilab/xcos.sce runs in the
// full Scilab program (xvfb-run) and loads the toolbox, which puts the
// palette into Xcos' palette browser; it opens a diagram file of palette
// blocks in Xcos, simulates it through Xcos' simulation, saves and reloads
// it.  Its screenshots (xwd) and diagram files stay in the build folder's
// xcos/ as artefacts.  Skipped without Scilab's full program, xvfb-run or xwd.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "scilab_results.h"

namespace {

namespace fs = std::filesystem;
using vexil::test::file_text;

TEST(Xcos, PaletteDiagramOpensSimulatesSavesAndReloadsInXcos) {
    for (const char *program : {"scilab", "xvfb-run", "xwd"})
        if (std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) != 0)
            GTEST_SKIP() << program << " is not installed (scripts/setup installs it)";
    const fs::path dir = VEXIL_XCOS_ARTEFACTS;
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path results = dir / "results.txt";
    const std::string command = "cd '" + dir.string() + "' && TMPDIR='" + dir.string() + "' VEXIL_XCOS_DIR='" +
                                dir.string() + "' VEXIL_XCOS_OUT='" + results.string() +
                                "' VEXIL_TOOLBOX_LOADER='" VEXIL_SCILAB_TOOLBOX "/loader.sce' timeout 120 xvfb-run -a -s "
                                "'-screen 0 1280x1024x24' scilab -nb -f '" VEXIL_XCOS_SCRIPT "' < /dev/null > scilab.log 2>&1";
    std::system(command.c_str());
    std::map<std::string, std::string> got = vexil::test::script_results(results);
    ASSERT_EQ(got["error"], "") << "Xcos' run stopped";
    ASSERT_EQ(got["done"], "1") << "Xcos' run did not finish: " << file_text(dir / "scilab.log");
    // The loader put the palette in without a warning (xcosPalAdd's failure
    // would be one).
    EXPECT_EQ(file_text(dir / "scilab.log").find("palette browser"), std::string::npos);
    EXPECT_EQ(got["palette"], "1");
    for (const char *shot : {"palette", "diagram"}) {
        EXPECT_EQ(got[std::string("shot.") + shot], "T");
        const fs::path file = dir / (std::string(shot) + ".xwd");
        EXPECT_TRUE(fs::exists(file) && fs::file_size(file) > 1280 * 1024) << file << " is not a screenshot";
    }
    // Ten frames ran through Xcos' simulation, with the noise's errors; the
    // saved and reloaded diagram has every block and link, keeps the
    // parameters and, seeded alike, counts the same errors.
    EXPECT_EQ(got["run.frames"], "10");
    EXPECT_GT(std::stod(got["run.errors"]), 0.0);
    EXPECT_EQ(got["reloaded.blocks"], "15");
    EXPECT_EQ(got["reloaded.deviation"], "0.5");
    EXPECT_EQ(got["rerun.frames"], "10");
    EXPECT_EQ(got["rerun.errors"], got["run.errors"]);
}

}  // namespace
