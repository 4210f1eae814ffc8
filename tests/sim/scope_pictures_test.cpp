// Every scope of the palette, as its catalogue entry shows it, draws: fed a
// short input, its picture differs from the empty frame the same diagram
// leaves when no activation comes.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <string>

#include "block_docs.h"
#include "diagram_values.h"
#include "sim_support.h"

namespace vexil::sim::test {
namespace {

// The scope's window after a run of the diagram; clocked from `start`.
std::string picture_of(const std::string &scope, const Json &inputs, double start, const std::string &folder) {
    Json blocks = Json::array({{{"name", "clk"}, {"host", "clock"}, {"period", 1}, {"start", start}}});
    Json links = Json::array();
    for (std::size_t p = 0; p < inputs.size(); ++p) {
        Json source = inputs[p];
        std::string name = "u";
        name += std::to_string(p + 1);
        source["name"] = name;
        blocks.push_back(source);
        links.push_back({{"from", source["name"].get<std::string>() + ":1"}, {"to", "scope:" + std::to_string(p + 1)}});
    }
    Json block = example_block(*palette().find(scope));
    block["name"] = "scope";
    blocks.push_back(block);
    const Json diagram = {{"simulation", {{"final_time", 20}}},
                          {"blocks", blocks},
                          {"links", links},
                          {"event_links", Json::array({{{"from", "clk:1"}, {"to", "scope:1"}}})}};
    RunOptions o;
    o.output_directory = ::testing::TempDir() + "/scopes-" + scope + "-" + folder;
    o.graphics_directory = o.output_directory + "/pictures";
    const RunSummary s = run_on_fresh_thread(diagram_of(diagram.dump()), o);
    EXPECT_TRUE(s.ok) << s.error;
    return s.pictures.empty() ? std::string() : s.pictures[0];
}

// Pixels that differ between two pictures of one size; -1 when they cannot
// be compared.
long differing_pixels(const std::string &a, const std::string &b) {
    cairo_surface_t *sa = cairo_image_surface_create_from_png(a.c_str());
    cairo_surface_t *sb = cairo_image_surface_create_from_png(b.c_str());
    long differing = -1;
    if (cairo_surface_status(sa) == CAIRO_STATUS_SUCCESS && cairo_surface_status(sb) == CAIRO_STATUS_SUCCESS &&
        cairo_image_surface_get_width(sa) == cairo_image_surface_get_width(sb) &&
        cairo_image_surface_get_height(sa) == cairo_image_surface_get_height(sb)) {
        differing = 0;
        const int w = cairo_image_surface_get_width(sa), h = cairo_image_surface_get_height(sa);
        const int stride_a = cairo_image_surface_get_stride(sa), stride_b = cairo_image_surface_get_stride(sb);
        const unsigned char *pa = cairo_image_surface_get_data(sa), *pb = cairo_image_surface_get_data(sb);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                differing += std::memcmp(pa + y * stride_a + 4 * x, pb + y * stride_b + 4 * x, 4) != 0;
    }
    cairo_surface_destroy(sa);
    cairo_surface_destroy(sb);
    return differing;
}

TEST(ScopePictures, EveryScopeDrawsItsInputIntoTheFrame) {
    auto ramp = [](double slope, double initial) {
        return Json{{"host", "ramp"}, {"slope", slope}, {"initial", initial}};
    };
    auto spread = [](double from, double to, int count) {
        return Json{{"host", "constant"}, {"value", {{"from", from}, {"to", to}, {"count", count}}}};
    };
    const struct {
        const char *scope;
        Json inputs;
    } cases[] = {
        {"memoscope", Json::array({ramp(0.1, -0.8)})},
        {"vectomemoscope", Json::array({spread(-0.8, 0.8, 32)})},
        {"scoxyvec", Json::array({spread(-1, 1, 16), spread(1, -1, 16)})},
        {"scopxyz", Json::array({ramp(0.05, 0), ramp(0.04, 0.1), ramp(0.03, 0.2)})},
        {"vectorscope", Json::array({spread(-0.8, 0.8, 16)})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scope);
        const std::string empty = picture_of(c.scope, c.inputs, 1000, "empty");
        const std::string drawn = picture_of(c.scope, c.inputs, 0, "drawn");
        ASSERT_FALSE(empty.empty() || drawn.empty());
        EXPECT_GT(differing_pixels(empty, drawn), 20);
    }
}

}  // namespace
}  // namespace vexil::sim::test
