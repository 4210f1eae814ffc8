#include "analysis_plots.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>

namespace vexil::sim {
namespace {

namespace va = vexil::analyses;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::array<int, 4> kGraduations{1, 8, 1, 6};

GraphicsWindow window_of(const std::string &title, const std::string &x_label, const std::string &y_label,
                         const std::array<double, 4> &bounds, bool log_x) {
    GraphicsWindow w;
    w.width = 720;
    w.height = 480;
    w.caption = title;
    w.x_label = x_label;
    w.y_label = y_label;
    w.log_flags = log_x ? "ln" : "nn";
    w.scale = bounds;
    return w;
}

// A grid under everything drawn: dotted lines at the labelled ticks.
GraphicsItem grid_item() {
    GraphicsItem g;
    g.kind = GraphicsItem::Kind::grid;
    g.grid_style = 1;
    return g;
}

// Bounds around finite values with a twentieth of their range to spare on
// either side, so that no mark sits on the frame.
std::array<double, 2> padded(const std::vector<double> &v, double floor = -HUGE_VAL) {
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (double x : v)
        if (std::isfinite(x) && x >= floor) lo = std::min(lo, x), hi = std::max(hi, x);
    if (!(hi >= lo)) return {0.0, 1.0};
    const double pad = hi > lo ? 0.05 * (hi - lo) : std::max(std::fabs(lo) * 0.1, 1.0);
    return {lo - pad, hi + pad};
}

// A level in dB, none (NaN) for no power: a gap in the curve.
double db_or_gap(double power) { return power > 0.0 ? 10.0 * std::log10(power) : kNaN; }

}  // namespace

GraphicsItem curve_item(std::vector<double> x, std::vector<double> y, int nc, int style,
                        const std::string &legend, const std::array<double, 4> &bounds,
                        const std::array<int, 4> &graduations) {
    GraphicsItem item;
    item.kind = GraphicsItem::Kind::curves;
    item.nc = nc;
    item.np = nc > 0 ? static_cast<int>(x.size()) / nc : 0;
    item.x = std::move(x);
    item.y = std::move(y);
    item.styles.assign(static_cast<std::size_t>(nc), style);
    item.plot_flags = legend.empty() ? "011" : "111";
    item.text = legend;
    item.bounds = bounds;
    item.graduations = graduations;
    return item;
}

GraphicsWindow spectrum_window(const va::Spectrum &s, bool log_frequency, const std::string &title) {
    std::vector<double> f, db;
    for (std::size_t k = 0; k < s.frequency.size(); ++k) {
        if (log_frequency && !(s.frequency[k] > 0.0)) continue;  // DC and below have no place there
        f.push_back(s.frequency[k]);
        db.push_back(db_or_gap(s.density[k]));
    }
    // Far below the peak is numerical dust, not spectrum: 200 dB is plenty.
    const double top = *std::max_element(db.begin(), db.end(), [](double a, double b) {
        return std::isfinite(b) && (!std::isfinite(a) || a < b);
    });
    const auto y = padded(db, std::isfinite(top) ? top - 200.0 : -HUGE_VAL);
    const double f0 = f.empty() ? 0.0 : f.front(), f1 = f.empty() ? 1.0 : f.back();
    const std::array<double, 4> bounds{f0, y[0], f1 > f0 ? f1 : f0 + 1.0, y[1]};
    GraphicsWindow w = window_of(title, "frequency (Hz)", "power density (dB/Hz)", bounds, log_frequency);
    w.items.push_back(grid_item());
    char legend[96];
    std::snprintf(legend, sizeof legend, "Welch, %zu segments (95 %%: %+.2g / %+.2g dB)", s.segments,
                  10.0 * std::log10(s.lower), 10.0 * std::log10(s.upper));
    w.items.push_back(curve_item(std::move(f), std::move(db), 1, 2, legend, bounds, kGraduations));
    return w;
}

GraphicsWindow phase_noise_window(const va::PhaseNoise &pn, const std::string &title) {
    const auto y = padded(pn.level);
    const double f0 = pn.offset.empty() ? 1.0 : pn.offset.front();
    const double f1 = pn.offset.empty() ? 10.0 : pn.offset.back();
    const std::array<double, 4> bounds{f0, y[0], f1 > f0 ? f1 : f0 * 10.0, y[1]};
    GraphicsWindow w = window_of(title, "offset frequency (Hz)", "L(f) (dBc/Hz)", bounds, true);
    w.items.push_back(grid_item());
    w.items.push_back(curve_item(pn.offset, pn.level, 1, 2, "L(f)", bounds, kGraduations));
    if (!pn.spurs.empty()) {
        // Each spur marked on the curve, at the level of its bin.
        std::vector<double> sx, sy;
        for (const va::Spur &spur : pn.spurs) {
            const auto at = std::lower_bound(pn.offset.begin(), pn.offset.end(), spur.offset);
            if (at == pn.offset.end()) continue;
            sx.push_back(spur.offset);
            sy.push_back(pn.level[static_cast<std::size_t>(at - pn.offset.begin())]);
        }
        w.items.push_back(curve_item(std::move(sx), std::move(sy), 1, -9, "spurs", bounds, kGraduations));
    }
    return w;
}

GraphicsWindow eye_window(const std::vector<double> &x, std::size_t sps, std::size_t skip, const va::Eye &eye,
                          const std::string &title) {
    // Two symbols a trace, the best instant in the middle; each trace is
    // drawn into the grid as straight segments between its samples, and a
    // cell's shade grows with the traces through it (logarithmically, so
    // that rare traces still show).
    constexpr int kColumns = 240, kRows = 160;
    std::vector<double> used(x.begin() + static_cast<std::ptrdiff_t>(std::min(x.size(), skip * sps)), x.end());
    const auto y = padded(used);
    const std::array<double, 4> bounds{-1.0, y[0], 1.0, y[1]};
    std::vector<double> count(static_cast<std::size_t>(kColumns) * kRows, 0.0);
    auto row_of = [&](double v) {
        return std::clamp(static_cast<int>((v - y[0]) / (y[1] - y[0]) * kRows), 0, kRows - 1);
    };
    const std::size_t span = 2 * sps;
    const double per_column = static_cast<double>(span) / kColumns;  // samples a column
    // A trace from each best instant on: the best instants fall at its
    // start, middle and end, the middle one at time 0.
    for (std::size_t start = eye.best; start + span < used.size(); start += sps) {
        int last_row = -1;
        for (int c = 0; c < kColumns; ++c) {
            const double at = (c + 0.5) * per_column;
            const std::size_t i = start + static_cast<std::size_t>(at);
            const double v = used[i] + (at - std::floor(at)) * (used[i + 1] - used[i]);
            const int r = row_of(v);
            const int lo = last_row < 0 ? r : std::min(r, last_row), hi = last_row < 0 ? r : std::max(r, last_row);
            for (int k = lo; k <= hi; ++k) count[static_cast<std::size_t>(k) * kColumns + static_cast<std::size_t>(c)] += 1.0;
            last_row = r;
        }
    }
    const double most = *std::max_element(count.begin(), count.end());
    for (double &v : count) v = most > 0.0 ? std::log1p(v) / std::log1p(most) : 0.0;
    GraphicsWindow w = window_of(title, "time (symbols from the best instant)", "amplitude", bounds, false);
    w.items.push_back(grid_item());
    GraphicsItem density;
    density.kind = GraphicsItem::Kind::density;
    density.nc = kColumns;
    density.np = kRows;
    density.z = std::move(count);
    density.styles = {2};
    density.bounds = bounds;
    density.graduations = kGraduations;
    w.items.push_back(std::move(density));
    // The opening at the best instant, from the lower rail to the upper.
    if (eye.opening > 0.0) {
        double upper = HUGE_VAL, lower = -HUGE_VAL;
        for (std::size_t i = eye.best; i < used.size(); i += sps) {
            if (used[i] > eye.threshold) upper = std::min(upper, used[i]);
            else if (used[i] < eye.threshold) lower = std::max(lower, used[i]);
        }
        char legend[64];
        std::snprintf(legend, sizeof legend, "opening %.3g, width %.2g symbol", eye.opening, eye.width);
        w.items.push_back(curve_item({0.0, 0.0}, {lower, upper}, 1, 5, legend, bounds, kGraduations));
    }
    return w;
}

GraphicsWindow constellation_window(const std::vector<std::complex<double>> &received,
                                    const std::vector<std::complex<double>> &ideal, const std::string &title) {
    double r = 0.0;
    for (const auto &p : ideal) r = std::max({r, std::fabs(p.real()), std::fabs(p.imag())});
    for (const auto &p : received)
        if (std::isfinite(p.real()) && std::isfinite(p.imag())) r = std::max({r, std::fabs(p.real()), std::fabs(p.imag())});
    r = r > 0.0 ? r * 1.1 : 1.0;
    const std::array<double, 4> bounds{-r, -r, r, r};
    GraphicsWindow w = window_of(title, "in phase", "quadrature", bounds, false);
    // Equal axes: a square frame for a square range.  The frame is the
    // window less its margins, which the renderer fixes; lengthen the
    // window until the frame's sides agree.
    w.width = 560;
    w.height = 560;
    const auto frame = vexil::host::plot_frame(w);
    w.height += static_cast<int>(std::lround(frame[2] - frame[3]));
    w.items.push_back(grid_item());
    // The received symbols as a scatter of cells about a pixel each, every
    // symbol drawn however many there are, shaded darker where they pile up.
    const int cells = static_cast<int>(std::lround(frame[2]));
    std::vector<double> z(static_cast<std::size_t>(cells) * static_cast<std::size_t>(cells), 0.0);
    auto cell = [&](double v) { return std::clamp(static_cast<int>((v + r) / (2 * r) * cells), 0, cells - 1); };
    for (const auto &p : received)
        if (std::isfinite(p.real()) && std::isfinite(p.imag()))
            z[static_cast<std::size_t>(cell(p.imag())) * static_cast<std::size_t>(cells) +
              static_cast<std::size_t>(cell(p.real()))] += 1.0;
    const double most = *std::max_element(z.begin(), z.end());
    for (double &v : z) v = v > 0.0 ? 0.45 + 0.55 * std::log1p(v) / std::log1p(most) : 0.0;
    GraphicsItem scatter;
    scatter.kind = GraphicsItem::Kind::density;
    scatter.nc = cells;
    scatter.np = cells;
    scatter.z = std::move(z);
    scatter.styles = {2};
    scatter.bounds = bounds;
    scatter.graduations = kGraduations;
    w.items.push_back(std::move(scatter));
    // A legend entry for the received symbols: one dot, where no symbol is.
    w.items.push_back(curve_item({kNaN}, {kNaN}, 1, 0, "received", bounds, kGraduations));
    std::vector<double> ix, iy;
    for (const auto &p : ideal) ix.push_back(p.real()), iy.push_back(p.imag());
    w.items.push_back(curve_item(ix, iy, 1, -1, "", bounds, kGraduations));
    w.items.push_back(curve_item(std::move(ix), std::move(iy), 1, -9, "ideal", bounds, kGraduations));
    return w;
}

GraphicsWindow histogram_window(const va::Histogram &h, const std::string &title) {
    std::vector<double> counts(h.count.begin(), h.count.end());
    const double most = counts.empty() ? 1.0 : *std::max_element(counts.begin(), counts.end());
    const double half = h.centre.size() > 1 ? 0.5 * (h.centre[1] - h.centre[0]) : 0.5;
    const std::array<double, 4> bounds{h.low - half, 0.0, h.high + half, most > 0.0 ? most * 1.08 : 1.0};
    GraphicsWindow w = window_of(title, "value", "count", bounds, false);
    w.items.push_back(grid_item());
    GraphicsItem bars = curve_item(h.centre, std::move(counts), 1, 2, "", bounds, kGraduations);
    bars.kind = GraphicsItem::Kind::bars;
    w.items.push_back(std::move(bars));
    return w;
}

void write_picture(const PictureFiles &files, const GraphicsWindow &window) {
    const std::filesystem::path parent = std::filesystem::path(files.png).parent_path();
    std::error_code ec;
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (!vexil::host::render_window_files(window, files.png, files.svg))
        throw std::runtime_error(vexil::host::last_render_error());
}

}  // namespace vexil::sim
