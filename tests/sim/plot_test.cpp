// Sweep figures: what is drawn without a "plot", tables read back from
// their CSV files into one figure, and every mark and bar inside the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "plot.h"

namespace vexil::sim {
namespace {

using Columns = std::vector<std::pair<std::string, std::vector<double>>>;

TEST(SweepFigures, WithoutAPlotRatesAreDrawnAndCountsAreNot) {
    const std::vector<double> rate{0.1, 0.01}, count{2048, 4096}, measure{3.5, 1.25};
    const struct {
        Columns columns;
        std::vector<std::string> drawn;
    } cases[] = {
        {{{"bits", count}, {"ber", rate}, {"ber_low", rate}, {"ber_high", rate}, {"theory", rate}}, {"ber"}},
        {{{"bits", count}, {"ber", rate}, {"theory", rate}, {"snr", measure}}, {"ber", "theory"}},
        {{{"bits", count}, {"snr", measure}}, {"snr"}},
        {{{"bits", count}, {"errors", count}}, {"bits", "errors"}},
    };
    for (const auto &c : cases) EXPECT_EQ(default_series(c.columns), c.drawn);
}

std::string table_file(const std::string &name, const std::string &text) {
    const std::string path = ::testing::TempDir() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

TEST(SweepFigures, TablesOfSeveralSweepsShareAFigureWithTheirIntervals) {
    const std::string a = table_file("fig_a.csv",
                                     "EbN0dB,bits,ber,ber_low,ber_high,error\n0,1000,0.1,0.08,0.12,\"\"\n"
                                     "4,1000,0.001,0.0005,0.002,\"\"\n8,1000,0,0,0.003,\"\"\n");
    const std::string b = table_file("fig_b.csv", "EbN0dB,ber,theory\n0,0.2,0.19\n5,0.02,0.021\n");
    const Figure f = figure_of_tables({a, b}, {"QPSK"}, {});
    ASSERT_EQ(f.series.size(), 3u);
    EXPECT_EQ(f.series[0].label, "QPSK: ber");
    EXPECT_EQ(f.series[0].hi, (std::vector<double>{0.12, 0.002, 0.003}));
    EXPECT_EQ(f.series[1].label, "fig_b: ber");  // no label given: the file's name
    EXPECT_EQ(f.series[2].label, "fig_b: theory");
    EXPECT_EQ(f.x_label, "EbN0dB");
    EXPECT_EQ(figure_of_tables({a}, {}, {"bits"}).series.at(0).y, (std::vector<double>{1000, 1000, 1000}));

    // A rate of 0 has no place on the logarithmic axis the others need:
    // the axis stays linear, and every mark and bar end is inside.
    const vexil::host::GraphicsWindow w = figure_window(f);
    EXPECT_EQ(w.items.front().kind, vexil::host::GraphicsItem::Kind::grid);
    for (const auto &item : w.items)
        for (std::size_t i = 0; i < item.x.size(); ++i) {
            EXPECT_GT(item.x[i], item.bounds[0]);
            EXPECT_LT(item.x[i], item.bounds[2]);
            EXPECT_GT(item.y[i], item.bounds[1]);
            EXPECT_LT(item.y[i], item.bounds[3]);
        }
    Figure positive = figure_of_tables({b}, {}, {});
    EXPECT_EQ(figure_window(positive).log_flags, "nl");

    const std::string bad = table_file("fig_bad.csv", "x,ber\n0,0.1\n1\n");
    try {
        figure_of_tables({bad}, {}, {});
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("line 3 has 1 cells, the header 2"), std::string::npos) << e.what();
    }
    EXPECT_THROW(figure_of_tables({::testing::TempDir() + "/none.csv"}, {}, {}), std::runtime_error);

    // A stopped sweep's table is read past its first line, and drawn as
    // partial.
    const std::string partial = table_file("fig_partial.csv", "# partial: 1 of 3 points (stopped: SIGTERM)\n"
                                                              "EbN0dB,ber\n0,0.1\n1\n");
    try {
        figure_of_tables({partial}, {}, {});
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("line 4 has 1 cells"), std::string::npos) << e.what();
    }
    const std::string stopped = table_file("fig_stopped.csv", "# partial: 1 of 3 points (stopped: SIGTERM)\n"
                                                              "EbN0dB,ber\n0,0.1\n");
    const Figure p = figure_of_tables({a, stopped}, {"QPSK", "QPSK again"}, {"ber"});
    ASSERT_EQ(p.series.size(), 2u);
    EXPECT_EQ(p.series[1].label, "QPSK again (partial): ber");
    EXPECT_EQ(p.series[1].y, (std::vector<double>{0.1}));
}

// Figures drawn at once into one folder, some to the same name: each file
// is a whole picture of one of them, and no temporary is left.
TEST(SweepFigures, FiguresDrawnAtOnceIntoOneFolderAreEachWhole) {
    const std::string dir = ::testing::TempDir() + "/figures-at-once";
    std::filesystem::remove_all(dir);
    const std::string table = table_file("fig_at_once.csv", "EbN0dB,ber,theory\n0,0.2,0.19\n5,0.02,0.021\n");
    const Figure figure = figure_of_tables({table}, {}, {});
    const std::vector<std::string> names = {"same.svg", "same.svg", "same.svg", "same.png", "same.png",
                                            "same.png", "other.svg", "other.png"};
    std::vector<std::string> failures(names.size());
    std::vector<std::thread> drawing;
    for (std::size_t k = 0; k < names.size(); ++k)
        drawing.emplace_back([&, k] {
            try {
                write_figure(dir + "/" + names[k], figure);
            } catch (const std::exception &e) {
                failures[k] = e.what();
            }
        });
    for (std::thread &t : drawing) t.join();
    for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(failures[k], "") << names[k];
    std::set<std::string> left;
    for (const auto &e : std::filesystem::directory_iterator(dir)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"other.png", "other.svg", "same.png", "same.svg"}));
    for (const std::string &name : left) {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (name.ends_with(".svg")) {
            EXPECT_EQ(bytes.rfind("<?xml", 0), 0u) << name;
            EXPECT_EQ(bytes.substr(bytes.find_last_not_of("\n") - 5, 6), "</svg>") << name;
        } else {
            EXPECT_EQ(bytes.rfind("\x89PNG", 0), 0u) << name;
            ASSERT_GE(bytes.size(), 12u) << name;
            EXPECT_EQ(bytes.substr(bytes.size() - 8, 4), "IEND") << name;
        }
    }
}

}  // namespace
}  // namespace vexil::sim
