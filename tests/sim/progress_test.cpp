// What a long run shows while it works, on a clock the test sets.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "progress.h"

namespace vexil::sim::test {
namespace {

// What a Progress printed, read back from its file.
struct Printed {
    std::FILE *file = std::tmpfile();
    ~Printed() { std::fclose(file); }
    std::string text() const {
        std::fflush(file);
        std::string all;
        std::rewind(file);
        for (int c; (c = std::fgetc(file)) != EOF;) all += static_cast<char>(c);
        return all;
    }
};

TEST(Progress, TheLineShowsItemsRateAndTimeLeftAndWarnsOnceOfAPlanBeyondADay) {
    Printed out;
    double now = 100.0;
    Progress p(true, false, out.file, [&] { return now; });
    now += 10.0;
    p.items(5, 20);  // 2 s an item: 30 s left
    const std::string line = out.text();
    EXPECT_NE(line.find("5 of at most 20 items done, 0.5 items/s, at most 30 s left"), std::string::npos) << line;
    EXPECT_EQ(line.find("warning"), std::string::npos) << line;

    now += 10.0;
    p.items(10, 100000);  // 2 s an item: about 2.3 days
    p.items(11, 100000);
    const std::string later = out.text();
    const std::size_t warning = later.find("warning: at the rate so far the planned work takes up to about 2.3 days");
    EXPECT_NE(warning, std::string::npos) << later;
    EXPECT_EQ(later.find("warning", warning + 1), std::string::npos) << "warned twice: " << later;
}

TEST(Progress, AFewSecondsAreTooFewToTellTheRateAndASingleRunShowsItsTime) {
    Printed out;
    double now = 0.0;
    Progress p(true, false, out.file, [&] { return now; });
    now = 1.0;
    p.time(1, 1e12);  // the rate of the first second says nothing yet
    EXPECT_EQ(out.text().find("left"), std::string::npos) << out.text();
    now = 4.0;
    p.time(4, 1e12);
    EXPECT_NE(out.text().find("t = 4 of 1e+12 (0%)"), std::string::npos) << out.text();
    EXPECT_NE(out.text().find("warning: at the rate so far the planned work takes up to about 11574074.1 days"),
              std::string::npos)
        << out.text();
}

TEST(Progress, JsonIsOneLinePerFinishedItem) {
    Printed out;
    double now = 0.0;
    Progress p(false, true, out.file, [&] { return now; });
    now = 1.5;
    p.item_finished(WorkItem{2, 7}, 40);
    now = 2.5;
    p.item_finished(WorkItem{0, 8}, 40);
    p.items(2, 40);  // no line without a terminal
    const std::string text = out.text();
    const std::size_t end = text.find('\n');
    ASSERT_NE(end, std::string::npos) << text;
    const auto first = nlohmann::json::parse(text.substr(0, end));
    EXPECT_EQ(first, nlohmann::json::parse(R"({"point":2,"replica":7,"finished":1,"planned":40,"elapsed_s":1.5})"));
    const auto second = nlohmann::json::parse(text.substr(end + 1));
    EXPECT_EQ(second.at("finished"), 2);
    EXPECT_EQ(second.at("replica"), 8);
}

}  // namespace
}  // namespace vexil::sim::test
