// A stand-in for the host's graphics routines that records every call the
// scopes make, in order, with the values its arguments point to.
#ifndef VEXIL_TESTS_SCOPES_FAKE_GRAPHICS_H
#define VEXIL_TESTS_SCOPES_FAKE_GRAPHICS_H

#include <string>
#include <vector>

namespace vexil::test {

// One recorded call: a line of text naming the routine and its scalar
// arguments (what the sequence tests compare), and the arrays it received.
struct GraphicsCall {
    std::string line;
    std::vector<double> x, y, z, bounds, box;
    std::vector<int> styles, graduations, flags;
    int nc = 0, np = 0, colour_flag = 0;
    double theta = 0.0, alpha = 0.0;
    std::string text;  // legend, title or converted text
};

struct FakeGraphics {
    std::vector<GraphicsCall> calls;
    int current_window = 0;  // what "xget" "window" answers

    std::vector<std::string> lines() const;
    // The calls whose line starts with the given routine name.
    std::vector<GraphicsCall> named(const std::string &routine) const;
};

FakeGraphics &fake_graphics();
void reset_fake_graphics(int current_window = 0);

}  // namespace vexil::test

#endif
