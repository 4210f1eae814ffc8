// The frame and graduations a window reports, from the same layout the
// renderer draws with, so that a caller needs no renderer to place things.
#include "graphics_layout.hpp"

namespace vexil::host {

using namespace layout;

std::vector<double> axis_major_ticks(double lo, double hi, bool log, int intervals) {
    std::vector<double> major;
    for (const Tick &t : ticks_of(axis_of(lo, hi, log), intervals, 1))
        if (t.major) major.push_back(t.value);
    return major;
}

std::array<double, 4> plot_frame(const GraphicsWindow &window) {
    const Rect r = plot_area(window, std::clamp(window.width, kMinSide, kMaxSide),
                             std::clamp(window.height, kMinSide, kMaxSide));
    return {r.x, r.y, r.w, r.h};
}

}  // namespace vexil::host
