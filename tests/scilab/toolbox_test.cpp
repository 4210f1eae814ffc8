// The palette as a Scilab toolbox: builder.sce builds the blocks' help pages
// into a help jar (with the full program under a virtual display: a help jar
// takes Scilab's Java runtime), then a headless scilab-cli loads loader.sce
// and reports where Scilab's help looks and what the Xcos palette names.
// Without Scilab's full program or xvfb-run the tests are skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kToolbox = VEXIL_SCILAB_TOOLBOX;
const fs::path kJar = kToolbox / "jar" / "scilab_en_US_help.jar";

std::string file_text(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool installed(const char *program) {
    return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
}

// The interface functions the build generated, by name.
std::vector<std::string> interface_names() {
    std::vector<std::string> names;
    for (const auto &f : fs::directory_iterator(kToolbox / "macros"))
        if (f.path().extension() == ".sci") names.push_back(f.path().stem().string());
    return names;
}

// One run of the builder, then of the loader in scilab-cli, for all tests.
class ToolboxRun {
public:
    static const ToolboxRun &get() {
        static const ToolboxRun run;
        return run;
    }
    std::string why;  // empty: both ran
    std::string build_log, load_log;
    fs::path dir;

private:
    ToolboxRun() {
        for (const char *program : {"scilab", "scilab-cli", "xvfb-run", "unzip"})
            if (!installed(program)) {
                why = std::string(program) + " is not installed (scripts/setup installs it)";
                return;
            }
        dir = fs::path(::testing::TempDir()) / ("scilab_toolbox_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string env = "cd '" + dir.string() + "' && TMPDIR='" + dir.string() + "' ";
        const std::string build = env + "timeout 120 xvfb-run -a scilab -nw -nb -e 'exec(\"" +
                                  (kToolbox / "builder.sce").string() + "\", -1); exit(0)' < /dev/null > build.log 2>&1";
        const int built = std::system(build.c_str());
        build_log = file_text(dir / "build.log");
        if (built != 0) {
            why = "builder.sce failed: " + build_log;
            return;
        }
        {
            std::ofstream script(dir / "load.sce");
            script << "exec(\"" << (kToolbox / "loader.sce").string() << "\", -1);\n"
                   << "global %helps;\n"
                   << "out = mopen(\"help.txt\", \"wt\");\n"
                   << "for i = 1:size(%helps, 1), mfprintf(out, \"%s\\t%s\\n\", %helps(i, 2), %helps(i, 1)); end\n"
                   << "mclose(out);\n"
                   // What the palette hands to Xcos' palette browser.
                   << "function xcosPalAdd(pal, varargin)\n"
                   << "    out = mopen(\"palette.txt\", \"wt\");\n"
                   << "    for i = 1:size(pal.blockNames, \"*\")\n"
                   << "        mfprintf(out, \"%s\\t%s\\t%s\\n\", pal.blockNames(i), pal.icons(i), pal.style(i));\n"
                   << "    end\n"
                   << "    mclose(out);\n"
                   << "endfunction\n"
                   << "exec(vexil_root + \"/vexil_palette.sce\", -1);\n"
                   << "exit(0);\n";
        }
        const int loaded = std::system((env + "timeout 120 scilab-cli -nwni -f load.sce > load.log 2>&1").c_str());
        load_log = file_text(dir / "load.log");
        if (loaded != 0) why = "loader.sce failed: " + load_log;
    }
};

#define REQUIRE_TOOLBOX()                                           \
    const ToolboxRun &run = ToolboxRun::get();                      \
    do {                                                            \
        if (run.why.find("not installed") != std::string::npos)     \
            GTEST_SKIP() << run.why;                                \
        ASSERT_EQ(run.why, "");                                     \
    } while (0)

// `help VX_MODPSK` looks up its key in the help chapters Scilab knows
// (%helps: the folders of their jars) and in each jar's map of keys to
// pages: the loader adds the built jar, whose map sends every block's
// interface name to its page.
TEST(ScilabToolbox, HelpFindsAPageForEveryBlock) {
    REQUIRE_TOOLBOX();
    ASSERT_TRUE(fs::exists(kJar)) << run.build_log;
    const std::string chapters = file_text(run.dir / "help.txt");
    EXPECT_NE(chapters.find("vexil\t" + fs::canonical(kJar.parent_path()).string() + "\n"), std::string::npos)
        << "the loader does not add the help jar; Scilab's help chapters:\n" << chapters;
    const std::string listing = run.dir.string() + "/map.txt";
    ASSERT_EQ(std::system(("unzip -p '" + kJar.string() + "' scilab_en_US_help/jhelpmap.jhm > '" + listing + "'").c_str()), 0);
    ASSERT_EQ(std::system(("unzip -Z1 '" + kJar.string() + "' > '" + run.dir.string() + "/entries.txt'").c_str()), 0);
    const std::string map = file_text(listing), entries = file_text(run.dir / "entries.txt");
    const std::vector<std::string> names = interface_names();
    ASSERT_FALSE(names.empty());
    for (const std::string &name : names) {
        EXPECT_NE(map.find("<mapID target=\"" + name + "\" url=\"" + name + ".html\"/>"), std::string::npos)
            << "help " << name << " finds no page";
        EXPECT_NE(entries.find("scilab_en_US_help/" + name + ".html\n"), std::string::npos)
            << name << ".html is not in the help jar";
    }
    auto page_of = [&](const std::string &name) {
        const std::string out = run.dir.string() + "/page.html";
        std::system(("unzip -p '" + kJar.string() + "' scilab_en_US_help/" + name + ".html > '" + out + "'").c_str());
        return file_text(out);
    };
    const std::string page = page_of("VX_MODPSK");
    // The page says what the catalogue says: the summary, each parameter
    // with its default and domain, the ports.
    for (const char *text : {"M-PSK mapping", "phases", "Default: 4", "Domain: phases &gt;= 1", "Input ports", "output 2"})
        EXPECT_NE(page.find(text), std::string::npos) << "VX_MODPSK's page lacks \"" << text << "\"";
    // A port that exists only in some modes says so.
    EXPECT_NE(page_of("VX_NOISEBLK").find("exists when mode == 2"), std::string::npos)
        << "VX_NOISEBLK's page does not say when its second output exists";
}

// `help VX_MODPSK` in the full program, under a virtual display: Scilab's
// help (its own jar, Debian's scilab-doc) is there, the loader adds the
// palette's chapter, and help opens its browser on the key without an
// error.  Which page the browser shows cannot be read back from Scilab:
// the screenshot help.xwd, beside the run's logs, shows it.
TEST(ScilabToolbox, HelpOpensTheBlocksPageInTheFullProgram) {
    REQUIRE_TOOLBOX();
    if (!installed("xwd")) GTEST_SKIP() << "xwd is not installed (scripts/setup installs it)";
    {
        std::ofstream script(run.dir / "help.sce");
        script << "exec(\"" << (kToolbox / "loader.sce").string() << "\", -1);\n"
               << "out = mopen(\"helped.txt\", \"wt\");\n"
               << "try\n"
               << "    help(\"VX_MODPSK\");\n"
               << "    mfprintf(out, \"helped\\n\");\n"
               << "catch\n"
               << "    mfprintf(out, \"%s\\n\", strcat(lasterror(), \" \"));\n"
               << "end\n"
               << "mclose(out);\n"
               << "sleep(3000);\n"
               << "unix_g(\"xwd -root -display \"\"$DISPLAY\"\" -out help.xwd\");\n"
               << "exit(0);\n";
    }
    const std::string command = "cd '" + run.dir.string() + "' && TMPDIR='" + run.dir.string() +
                                "' timeout 120 xvfb-run -a -s '-screen 0 1280x1024x24' scilab -nw -nb -f help.sce "
                                "< /dev/null > help.log 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << file_text(run.dir / "help.log");
    EXPECT_EQ(file_text(run.dir / "helped.txt"), "helped\n") << file_text(run.dir / "help.log");
    EXPECT_TRUE(fs::exists(run.dir / "help.xwd") && fs::file_size(run.dir / "help.xwd") > 0);
}

// Every icon the palette names is a file: the palette browser's picture
// (PNG) and the block's picture in a diagram (SVG, in its style).
TEST(ScilabToolbox, EveryIconThePaletteNamesExists) {
    REQUIRE_TOOLBOX();
    std::ifstream in(run.dir / "palette.txt");
    std::set<std::string> blocks;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string block, icon, style;
        std::getline(fields, block, '\t');
        std::getline(fields, icon, '\t');
        std::getline(fields, style, '\t');
        blocks.insert(block);
        EXPECT_TRUE(fs::is_regular_file(icon) && fs::file_size(icon) > 0) << block << ": no icon " << icon;
        const std::string image = "image=file://";
        const std::size_t at = style.find(image);
        ASSERT_NE(at, std::string::npos) << block << "'s style names no picture: " << style;
        const std::string svg = style.substr(at + image.size(), style.find(';', at) - at - image.size());
        EXPECT_TRUE(fs::is_regular_file(svg)) << block << ": no picture " << svg;
        EXPECT_NE(file_text(svg).find("<svg"), std::string::npos) << svg << " is not an SVG picture";
    }
    const std::vector<std::string> names = interface_names();
    EXPECT_EQ(blocks, std::set<std::string>(names.begin(), names.end())) << "the palette's blocks; its log:\n" << run.load_log;
}

}  // namespace
