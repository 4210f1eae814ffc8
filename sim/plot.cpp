#include "plot.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "diagram_values.h"
#include "expressions.h"
#include "vexil_graphics_control.hpp"

namespace vexil::sim {
namespace {

using Json = nlohmann::ordered_json;

std::string text_field(const Json &object, const char *key, const Where &where) {
    auto it = object.find(key);
    if (it == object.end()) return "";
    if (!it->is_string()) where.sub(key).fail("expected a text");
    return it->get<std::string>();
}

bool has_result(const Diagram &d, const std::string &name) {
    return std::any_of(d.results.begin(), d.results.end(),
                       [&](const ResultDefinition &r) { return r.name == name; });
}

std::vector<PlotSeries> series_list(const Json &plot, const char *key, const Diagram &d,
                                    const Where &where) {
    std::vector<PlotSeries> list;
    auto it = plot.find(key);
    if (it == plot.end()) return list;
    if (!it->is_array()) where.sub(key).fail("expected a list of { \"result\": NAME, ... }");
    for (std::size_t k = 0; k < it->size(); ++k) {
        const Where w = where.sub(std::string(key) + "[" + std::to_string(k) + "]");
        const Json &s = (*it)[k];
        if (!s.is_object()) w.fail("expected { \"result\": NAME, ... }");
        for (auto f = s.begin(); f != s.end(); ++f)
            if (f.key() != "result" && f.key() != "label" && f.key() != "spread")
                w.sub(f.key()).fail("unknown field (result, label, spread)");
        PlotSeries series{text_field(s, "result", w), text_field(s, "label", w),
                          text_field(s, "spread", w)};
        if (!has_result(d, series.result)) w.sub("result").fail("no result named '" + series.result + "'");
        if (series.label.empty()) series.label = series.result;
        list.push_back(series);
    }
    return list;
}

double result_of(const RunSummary &s, const std::string &name) {
    for (const auto &[n, v] : s.results)
        if (n == name) return v;
    return std::numeric_limits<double>::quiet_NaN();
}

double spread_of(const RunSummary &s, const std::string &expression) {
    if (expression.empty()) return 0.0;
    Expressions expr;
    for (const auto &[n, v] : s.results) expr.set(n, v);
    try {
        return expr.evaluate(expression);
    } catch (const std::exception &) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

vexil::host::GraphicsItem curves(std::vector<double> x, std::vector<double> y, int nc, int style,
                                 const std::string &legend, const std::array<double, 4> &bounds,
                                 const std::array<int, 4> &graduations) {
    vexil::host::GraphicsItem item;
    item.kind = vexil::host::GraphicsItem::Kind::curves;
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

}  // namespace

PlotSpec plot_spec(const DiagramSource &source, const Diagram &diagram) {
    PlotSpec drawing;
    const Where where{source.file, "", "plot"};
    auto it = source.json.find("plot");
    if (it == source.json.end()) {
        for (const ResultDefinition &r : diagram.results) drawing.points.push_back({r.name, r.name, ""});
        return drawing;
    }
    const Json &plot = *it;
    if (!plot.is_object()) where.fail("expected an object (title, x_label, y_label, points, lines)");
    for (auto f = plot.begin(); f != plot.end(); ++f)
        if (f.key() != "title" && f.key() != "x_label" && f.key() != "y_label" && f.key() != "points" &&
            f.key() != "lines" && f.key() != "comment")
            where.sub(f.key()).fail("unknown field (title, x_label, y_label, points, lines)");
    drawing.title = text_field(plot, "title", where);
    drawing.x_label = text_field(plot, "x_label", where);
    drawing.y_label = text_field(plot, "y_label", where);
    drawing.points = series_list(plot, "points", diagram, where);
    drawing.lines = series_list(plot, "lines", diagram, where);
    if (drawing.points.empty() && drawing.lines.empty()) where.fail("nothing to draw: no points and no lines");
    return drawing;
}

void write_sweep_plot(const std::string &path, const std::string &variable,
                      const std::vector<SweepRow> &rows, const PlotSpec &drawing, bool partial) {
    const std::filesystem::path file(path);
    const std::string ending = file.extension().string();
    if (ending != ".svg" && ending != ".png")
        throw std::runtime_error("--plot " + path + ": the file ends in .svg or .png");
    std::vector<double> x;
    for (const SweepRow &r : rows) x.push_back(r.value);
    const std::size_t n = x.size();

    // Every value drawn, for the bounds and the choice of axis.
    std::vector<double> drawn;
    struct Drawn {
        std::vector<double> y, lo, hi;
        bool bars = false;
    };
    auto values_of = [&](const PlotSeries &s) {
        Drawn d;
        for (const SweepRow &r : rows) {
            const double y = r.summary.ok ? result_of(r.summary, s.result)
                                          : std::numeric_limits<double>::quiet_NaN();
            const double e = std::fabs(spread_of(r.summary, s.spread));
            // A rate without a spread of its own is drawn with its
            // confidence interval.
            const double low = result_of(r.summary, s.result + "_low");
            const double high = result_of(r.summary, s.result + "_high");
            const bool interval = s.spread.empty() && std::isfinite(low) && std::isfinite(high);
            d.bars = d.bars || interval || !s.spread.empty();
            d.y.push_back(y);
            d.lo.push_back(interval ? low : std::isfinite(e) ? y - e : y);
            d.hi.push_back(interval ? high : std::isfinite(e) ? y + e : y);
            for (double v : {y, d.hi.back()})
                if (std::isfinite(v)) drawn.push_back(v);
        }
        return d;
    };
    std::vector<Drawn> points, lines;
    for (const PlotSeries &s : drawing.points) points.push_back(values_of(s));
    for (const PlotSeries &s : drawing.lines) lines.push_back(values_of(s));
    const bool log = !drawn.empty() && std::all_of(drawn.begin(), drawn.end(), [](double v) { return v > 0; });

    double ymin = drawn.empty() ? 0.0 : *std::min_element(drawn.begin(), drawn.end());
    double ymax = drawn.empty() ? 1.0 : *std::max_element(drawn.begin(), drawn.end());
    if (log) ymin = std::pow(10.0, std::floor(std::log10(ymin))), ymax = std::pow(10.0, std::ceil(std::log10(ymax)));
    else {
        const double pad = (ymax - ymin) * 0.05 + (ymax == ymin ? 1.0 : 0.0);
        ymin -= pad, ymax += pad;
    }
    const double xmin = x.empty() ? 0.0 : *std::min_element(x.begin(), x.end());
    const double xmax = x.empty() ? 1.0 : *std::max_element(x.begin(), x.end());
    const double xpad = xmax > xmin ? 0.0 : 1.0;
    const std::array<double, 4> bounds{xmin - xpad, ymin, xmax + xpad, ymax};
    const int intervals = static_cast<int>(std::clamp<std::size_t>(n > 1 ? n - 1 : 1, 2, 10));
    const std::array<int, 4> graduations{1, intervals, 1, 5};

    vexil::host::GraphicsWindow w;
    w.width = 720;
    w.height = 480;
    w.caption = drawing.title.empty() ? "results against " + variable : drawing.title;
    if (partial) w.caption += " (partial)";
    w.x_label = drawing.x_label.empty() ? variable : drawing.x_label;
    w.y_label = drawing.y_label;
    w.log_flags = log ? "nl" : "nn";
    w.frame = {0.0, 0.0, 1.0, 1.0};
    w.scale = {bounds[0], bounds[1], bounds[2], bounds[3]};
    int colour = 2;  // blue, green, ... (1, black, draws the marks)
    for (std::size_t k = 0; k < drawing.lines.size(); ++k)
        w.items.push_back(curves(x, lines[k].y, 1, colour++, drawing.lines[k].label, bounds, graduations));
    static const int kMarks[] = {9, 4, 2, 1, 5, 6, 7, 8};
    for (std::size_t k = 0; k < drawing.points.size(); ++k) {
        const Drawn &d = points[k];
        if (d.bars) {
            std::vector<double> bx, by;
            for (std::size_t j = 0; j < n; ++j) {
                bx.insert(bx.end(), {x[j], x[j]});
                by.insert(by.end(), {log ? std::max(d.lo[j], ymin) : d.lo[j], d.hi[j]});
            }
            w.items.push_back(curves(bx, by, static_cast<int>(n), 1, "", bounds, graduations));
        }
        w.items.push_back(curves(x, d.y, 1, -kMarks[k % 8], drawing.points[k].label, bounds, graduations));
    }

    // Both pictures under temporary names; the one asked for is moved into
    // place, so a reader never sees it half drawn.
    const std::string temporary = (file.parent_path() / (file.stem().string() + ".plot-tmp")).string();
    const std::string png = temporary + ".png", svg = temporary + ".svg";
    if (!file.parent_path().empty()) std::filesystem::create_directories(file.parent_path());
    const bool ok = vexil::host::render_window_files(w, png, svg);
    std::error_code ec;
    std::filesystem::remove(ending == ".svg" ? png : svg, ec);
    if (!ok) {
        std::filesystem::remove(ending == ".svg" ? svg : png, ec);
        throw std::runtime_error(vexil::host::last_render_error());
    }
    if (std::rename((ending == ".svg" ? svg : png).c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        std::filesystem::remove(ending == ".svg" ? svg : png, ec);
        throw std::runtime_error("cannot write " + path + ": " + reason);
    }
}

}  // namespace vexil::sim
