// The layout of a window's picture, apart from any drawing: the plot area
// inside the window, the 2-D scales and their graduations at round numbers.
// The host uses it for the frame and ticks it reports; the renderer module
// draws with it, so both place things alike.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "vexil_graphics_control.hpp"

namespace vexil::host::layout {

using Kind = GraphicsItem::Kind;

inline constexpr int kMinSide = 64, kMaxSide = 4096;
inline constexpr double kCaptionBand = 28.0;
// Device coordinates beyond this are clamped: cairo's fixed-point numbers
// cannot hold them, and nothing so far off the page is visible anyway.
inline constexpr double kFarAway = 1.0e6;

struct Rect {
    double x, y, w, h;
};

inline double clamp_device(double v) {
    if (!std::isfinite(v)) return 0.0;
    return std::clamp(v, -kFarAway, kFarAway);
}

inline std::string number_label(double v) {
    if (std::fabs(v) < 1e-12) v = 0.0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

// Bounds that can be drawn: finite, and of non-zero width.
inline void usable_range(double &lo, double &hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) lo = 0.0, hi = 1.0;
    if (lo > hi) std::swap(lo, hi);
    if (hi - lo < 1e-300 || !std::isfinite(hi - lo)) {
        const double pad = std::fabs(lo) > 0.0 ? std::fabs(lo) * 0.1 : 1.0;
        lo -= pad, hi += pad;
        if (!std::isfinite(hi - lo)) lo = -1.0, hi = 1.0;
    }
}

// ---- 2-D ------------------------------------------------------------------

// One axis of a 2-D scale, linear or logarithmic (decades).
struct Axis {
    double lo, hi;
    bool log = false;
    // Position of v along the axis, 0 at lo and 1 at hi.
    double fraction(double v) const {
        if (log) return (std::log10(v) - std::log10(lo)) / (std::log10(hi) - std::log10(lo));
        return (v - lo) / (hi - lo);
    }
};

struct Scale2d {
    Rect area;
    Axis x, y;
    double px(double v) const {
        if (x.log && !(v > 0.0)) return clamp_device(-kFarAway);
        return clamp_device(area.x + x.fraction(v) * area.w);
    }
    double py(double v) const {
        if (y.log && !(v > 0.0)) return clamp_device(kFarAway);
        return clamp_device(area.y + area.h - y.fraction(v) * area.h);
    }
};

// A logarithmic axis needs positive bounds spanning some range; otherwise
// the axis stays linear.
inline Axis axis_of(double lo, double hi, bool log) {
    if (log && lo > 0.0 && hi > 0.0 && std::isfinite(lo) && std::isfinite(hi)) {
        if (lo > hi) std::swap(lo, hi);
        if (hi / lo < 1.0001) lo /= 2.0, hi *= 2.0;
        return Axis{lo, hi, true};
    }
    usable_range(lo, hi);
    return Axis{lo, hi, false};
}

inline Scale2d scale_for(const GraphicsWindow &w, const Rect &area) {
    std::array<double, 4> b = w.scale;
    for (auto it = w.items.rbegin(); it != w.items.rend(); ++it) {
        if (it->kind == Kind::curves || it->kind == Kind::bars || it->kind == Kind::density) {
            b = it->bounds;
            break;
        }
    }
    const bool logx = w.log_flags.size() > 0 && w.log_flags[0] == 'l';
    const bool logy = w.log_flags.size() > 1 && w.log_flags[1] == 'l';
    return Scale2d{area, axis_of(b[0], b[2], logx), axis_of(b[1], b[3], logy)};
}

// The ticks of an axis: values, and whether each is a major (labelled) one.
struct Tick {
    double value;
    bool major;
};

// Major ticks at round numbers: steps of 1, 2 or 5 times a power of ten,
// about `intervals` of them over the axis (a scale of 0 ... 100 gets 0, 20,
// 40, ..., never 19.9, 39.8, ...); `minor` subdivisions of each step.  On
// a logarithmic axis, every decade is major and 2 ... 9 times it minor.
inline std::vector<Tick> ticks_of(const Axis &axis, int intervals, int minor) {
    std::vector<Tick> ticks;
    if (axis.log) {
        const int first = static_cast<int>(std::floor(std::log10(axis.lo)));
        const int last = static_cast<int>(std::ceil(std::log10(axis.hi)));
        for (int e = first; e <= last && e - first <= 300; ++e) {
            const double decade = std::pow(10.0, e);
            for (int m = 1; m <= 9; ++m) {
                const double v = m * decade;
                if (v >= axis.lo * (1 - 1e-9) && v <= axis.hi * (1 + 1e-9)) ticks.push_back({v, m == 1});
            }
        }
        return ticks;
    }
    intervals = std::clamp(intervals, 1, 50);
    minor = std::clamp(minor, 1, 20);
    const double raw = (axis.hi - axis.lo) / intervals;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10.0 * magnitude;
    for (double m : {1.0, 2.0, 5.0})
        if (m * magnitude >= raw * (1 - 1e-9)) {
            step = m * magnitude;
            break;
        }
    const double sub = step / minor;
    const double first = std::ceil(axis.lo / sub - 1e-9);
    for (double k = first; k * sub <= axis.hi + sub * 1e-9 && ticks.size() < 2000; k += 1.0) {
        const double v = k * sub;
        const double in_steps = v / step;
        ticks.push_back({std::fabs(v) < sub * 1e-9 ? 0.0 : v,
                         std::fabs(in_steps - std::round(in_steps)) < 1e-6});
    }
    return ticks;
}

inline std::string tick_label(double v, bool log) {
    if (log) {
        const int e = static_cast<int>(std::lround(std::log10(v)));
        if (e >= -3 && e <= 3) return number_label(v);
        return "1e" + std::to_string(e);
    }
    return number_label(v);
}

inline Rect plot_area(const GraphicsWindow &w, double width, double height) {
    Rect region{0.0, kCaptionBand, width, std::max(height - kCaptionBand, 1.0)};
    auto f = w.frame;
    const bool usable = std::all_of(f.begin(), f.end(), [](double v) { return std::isfinite(v); }) &&
                        f[2] > 0.0 && f[3] > 0.0;
    if (!usable) f = {0.0, 0.0, 1.0, 1.0};
    Rect r{region.x + std::clamp(f[0], 0.0, 1.0) * region.w,
           region.y + std::clamp(f[1], 0.0, 1.0) * region.h,
           std::clamp(f[2], 0.0, 1.0) * region.w, std::clamp(f[3], 0.0, 1.0) * region.h};
    const double labels = w.x_label.empty() && w.y_label.empty() ? 0.0 : 16.0;
    const double left = std::min(64.0 + labels, r.w * 0.2), right = std::min(18.0, r.w * 0.1);
    const double top = std::min(12.0, r.h * 0.1), bottom = std::min(34.0 + labels, r.h * 0.2);
    return Rect{r.x + left, r.y + top, std::max(r.w - left - right, 1.0),
                std::max(r.h - top - bottom, 1.0)};
}

}  // namespace vexil::host::layout
