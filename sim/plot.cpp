#include "plot.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "diagram_values.h"
#include "analysis_plots.h"
#include "expressions.h"
#include "vexil_graphics_control.hpp"

namespace vexil::sim {
namespace {

using Json = nlohmann::ordered_json;

// A missing key gives an empty text, which callers take as "use the default"; a value of another
// type is an error.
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

std::string result_names(const Diagram &d) {
    std::string names;
    for (const ResultDefinition &r : d.results) names += (names.empty() ? "" : ", ") + r.name;
    return names.empty() ? "the diagram has no results" : names;
}

// A spread reads the row's results only; a name that is none is found now,
// not as a bar missing from the picture after every run.
void check_spread(const std::string &spread, const Diagram &d, const Where &w) {
    if (spread.empty()) return;
    Expressions expr;
    for (const ResultDefinition &r : d.results) expr.set(r.name, 1.0);
    if (const std::string name = unknown_name(spread, expr); !name.empty())
        w.fail("unknown name '" + name + "' (a spread reads the results: " + result_names(d) + ")" +
               did_you_mean(name, expr.names()));
    try {
        expr.evaluate(spread);
    } catch (const std::exception &e) {
        w.fail(e.what());
    }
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
        if (!has_result(d, series.result))
            w.sub("result").fail("no result named '" + series.result + "' (" + result_names(d) + ")");
        check_spread(series.spread, d, w.sub("spread"));
        if (series.label.empty()) series.label = series.result;
        list.push_back(series);
    }
    return list;
}

// NaN stands for a result that the summary does not hold, and keeps the point out of the bounds.
double result_of(const RunSummary &s, const std::string &name) {
    for (const auto &[n, v] : s.results)
        if (n == name) return v;
    return std::numeric_limits<double>::quiet_NaN();
}

// The expression may use the row's results by name. No expression means a spread of 0, while one
// that cannot be evaluated gives NaN, which values_of turns into a bar of no height.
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

}  // namespace

PlotSpec plot_spec(const DiagramSource &source, const Diagram &diagram) {
    PlotSpec drawing;
    const Where where{source.file, "", "plot"};
    auto it = source.json.find("plot");
    if (it == source.json.end()) {
        for (const ResultDefinition &r : diagram.results) drawing.points.push_back({r.name, r.name, ""});
        drawing.automatic = true;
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

namespace {

// Whether a series is worth drawing when nothing says what to draw: rates
// and probabilities (every value in [0, 1]) first; counts (whole numbers
// beyond 1) never unless nothing else is there; intervals (NAME_low,
// NAME_high) go with their rate as bars.
enum class Worth { rate, measure, count, interval };

bool ends_with(const std::string &s, const std::string &tail) {
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

Worth worth_of(const std::string &name, const std::vector<double> &values) {
    if (ends_with(name, "_low") || ends_with(name, "_high")) return Worth::interval;
    bool rate = true, whole = true, any = false;
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        any = true;
        rate = rate && v >= 0.0 && v <= 1.0;
        whole = whole && v == std::floor(v);
    }
    if (!any) return Worth::measure;
    if (rate) return Worth::rate;
    return whole ? Worth::count : Worth::measure;
}

}  // namespace

std::vector<std::string> default_series(const std::vector<std::pair<std::string, std::vector<double>>> &columns) {
    std::vector<std::string> chosen;
    // The rates a diagram declares carry their intervals: those first.
    auto has = [&](const std::string &name) {
        return std::any_of(columns.begin(), columns.end(), [&](const auto &c) { return c.first == name; });
    };
    for (const auto &[name, values] : columns)
        if (worth_of(name, values) == Worth::rate && has(name + "_low") && has(name + "_high")) chosen.push_back(name);
    if (!chosen.empty()) return chosen;
    for (Worth wanted : {Worth::rate, Worth::measure, Worth::count}) {
        for (const auto &[name, values] : columns)
            if (worth_of(name, values) == wanted) chosen.push_back(name);
        if (!chosen.empty()) break;
    }
    return chosen;
}

vexil::host::GraphicsWindow figure_window(const Figure &figure) {
    std::vector<double> drawn, xs;
    for (const FigureSeries &s : figure.series)
        for (std::size_t j = 0; j < s.x.size(); ++j) {
            if (!std::isfinite(s.y[j])) continue;
            xs.push_back(s.x[j]);
            for (double v : {s.y[j], s.lo[j], s.hi[j]})
                if (std::isfinite(v)) drawn.push_back(v);
        }
    const bool log = !drawn.empty() && std::all_of(drawn.begin(), drawn.end(), [](double v) { return v > 0; });
    double ymin = drawn.empty() ? 0.0 : *std::min_element(drawn.begin(), drawn.end());
    double ymax = drawn.empty() ? 1.0 : *std::max_element(drawn.begin(), drawn.end());
    // Room on every side, so that no mark or bar sits on the frame.
    if (log) {
        const double span = std::max(std::log10(ymax / ymin), 0.5);
        ymin /= std::pow(10.0, 0.06 * span), ymax *= std::pow(10.0, 0.06 * span);
    } else {
        const double pad = (ymax - ymin) * 0.06 + (ymax == ymin ? 1.0 : 0.0);
        ymin -= pad, ymax += pad;
    }
    const double xmin = xs.empty() ? 0.0 : *std::min_element(xs.begin(), xs.end());
    const double xmax = xs.empty() ? 1.0 : *std::max_element(xs.begin(), xs.end());
    const double xpad = xmax > xmin ? 0.04 * (xmax - xmin) : 1.0;
    const std::array<double, 4> bounds{xmin - xpad, ymin, xmax + xpad, ymax};
    std::size_t n = 0;
    for (const FigureSeries &s : figure.series) n = std::max(n, s.x.size());
    const int intervals = static_cast<int>(std::clamp<std::size_t>(n > 1 ? n - 1 : 1, 2, 10));
    const std::array<int, 4> graduations{1, intervals, 1, 5};

    vexil::host::GraphicsWindow w;
    w.width = 720;
    w.height = 480;
    w.caption = figure.title;
    w.x_label = figure.x_label;
    w.y_label = figure.y_label;
    w.log_flags = log ? "nl" : "nn";
    w.scale = bounds;
    vexil::host::GraphicsItem grid;
    grid.kind = vexil::host::GraphicsItem::Kind::grid;
    grid.grid_style = 1;
    w.items.push_back(grid);
    int colour = 2;  // blue, green, ... (1, black, draws the marks)
    for (const FigureSeries &s : figure.series)
        if (s.line) w.items.push_back(curve_item(s.x, s.y, 1, colour++, s.label, bounds, graduations));
    static const int kMarks[] = {9, 4, 2, 1, 5, 6, 7, 8};
    const double cap = 0.006 * (bounds[2] - bounds[0]);
    int marks = 0;
    for (const FigureSeries &s : figure.series) {
        if (s.line) continue;
        // Each bar a vertical line with a cap at either end.
        std::vector<double> bx, by;
        for (std::size_t j = 0; j < s.x.size(); ++j) {
            if (!std::isfinite(s.lo[j]) || !std::isfinite(s.hi[j]) || s.lo[j] == s.hi[j]) continue;
            const double lo = log ? std::max(s.lo[j], ymin) : s.lo[j];
            for (const auto &[x0, y0, x1, y1] : {std::array<double, 4>{s.x[j], lo, s.x[j], s.hi[j]},
                                                 std::array<double, 4>{s.x[j] - cap, lo, s.x[j] + cap, lo},
                                                 std::array<double, 4>{s.x[j] - cap, s.hi[j], s.x[j] + cap, s.hi[j]}}) {
                bx.insert(bx.end(), {x0, x1});
                by.insert(by.end(), {y0, y1});
            }
        }
        if (!bx.empty())
            w.items.push_back(curve_item(bx, by, static_cast<int>(bx.size() / 2), 1, "", bounds, graduations));
        w.items.push_back(curve_item(s.x, s.y, 1, -kMarks[marks++ % 8], s.label, bounds, graduations));
    }
    return w;
}

void write_figure(const std::string &path, const Figure &figure) {
    const std::filesystem::path file(path);
    const std::string ending = file.extension().string();
    if (ending != ".svg" && ending != ".png")
        throw std::runtime_error("--plot " + path + ": the file ends in .svg or .png");
    const vexil::host::GraphicsWindow w = figure_window(figure);

    // The renderer writes the picture asked for through the one writer of
    // outputs: a hidden temporary of its own, renamed into place when whole.
    if (!file.parent_path().empty()) std::filesystem::create_directories(file.parent_path());
    if (!vexil::host::render_window_files(w, ending == ".png" ? path : "", ending == ".svg" ? path : ""))
        throw std::runtime_error(vexil::host::last_render_error());
}

namespace {

// A sweep's CSV table: its header and its columns of numbers (a cell that
// is not one reads as NaN: not drawn).
struct Table {
    std::vector<std::string> names;
    std::vector<std::vector<double>> columns;
    bool partial = false;  // a "# partial: ..." line before the header
};

std::vector<std::string> cells_of(const std::string &line) {
    std::vector<std::string> cells;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = line.find(',', from);
        cells.push_back(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) return cells;
        from = comma + 1;
    }
}

Table read_table(const std::string &path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    Table t;
    std::string line;
    std::size_t header = 1;
    // A table not whole (a stopped sweep) says so in a line before its header.
    while (std::getline(in, line) && line.rfind("# ", 0) == 0) {
        t.partial = t.partial || line.rfind("# partial", 0) == 0;
        ++header;
    }
    if (!in || line.empty()) throw std::runtime_error(path + ": no header line");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    t.names = cells_of(line);
    t.columns.resize(t.names.size());
    for (std::size_t row = header + 1; std::getline(in, line); ++row) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::vector<std::string> cells = cells_of(line);
        if (cells.size() != t.names.size())
            throw std::runtime_error(path + ": line " + std::to_string(row) + " has " + std::to_string(cells.size()) +
                                     " cells, the header " + std::to_string(t.names.size()));
        for (std::size_t c = 0; c < cells.size(); ++c) {
            char *end = nullptr;
            const double v = std::strtod(cells[c].c_str(), &end);
            t.columns[c].push_back(end != cells[c].c_str() && *end == '\0' ? v : std::numeric_limits<double>::quiet_NaN());
        }
    }
    if (t.names.size() < 2) throw std::runtime_error(path + ": needs a column of values beside the swept one");
    return t;
}

}  // namespace

Figure figure_of_tables(const std::vector<std::string> &files, const std::vector<std::string> &labels,
                        const std::vector<std::string> &only) {
    Figure figure;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const Table t = read_table(files[f]);
        const std::string label = (f < labels.size() ? labels[f] : std::filesystem::path(files[f]).stem().string()) +
                                  (t.partial ? " (partial)" : "");
        if (figure.x_label.empty()) figure.x_label = t.names[0];
        auto column = [&](const std::string &name) -> const std::vector<double> * {
            for (std::size_t c = 1; c < t.names.size(); ++c)
                if (t.names[c] == name) return &t.columns[c];
            return nullptr;
        };
        std::vector<std::string> chosen;
        if (only.empty()) {
            std::vector<std::pair<std::string, std::vector<double>>> columns;
            for (std::size_t c = 1; c < t.names.size(); ++c) columns.emplace_back(t.names[c], t.columns[c]);
            chosen = default_series(columns);
        } else {
            for (const std::string &name : only)
                if (column(name)) chosen.push_back(name);
            if (chosen.empty()) throw std::runtime_error(files[f] + ": none of the columns asked for");
        }
        for (const std::string &name : chosen) {
            FigureSeries s;
            s.label = files.size() > 1 ? label + ": " + name : name;
            s.x = t.columns[0];
            s.y = *column(name);
            const std::vector<double> *low = column(name + "_low"), *high = column(name + "_high");
            s.lo = low && high ? *low : s.y;
            s.hi = low && high ? *high : s.y;
            figure.series.push_back(std::move(s));
        }
    }
    figure.title = figure.series.size() == 1 ? figure.series[0].label + " against " + figure.x_label
                                             : "results against " + figure.x_label;
    return figure;
}

void write_sweep_plot(const std::string &path, const std::string &variable,
                      const std::vector<SweepRow> &rows, const PlotSpec &drawing, bool partial) {
    std::vector<double> x;
    for (const SweepRow &r : rows) x.push_back(r.value);
    auto series_of = [&](const PlotSeries &s, bool line) {
        FigureSeries f{s.label, x, {}, {}, {}, line};
        for (const SweepRow &r : rows) {
            const double y = r.summary.ok ? result_of(r.summary, s.result)
                                          : std::numeric_limits<double>::quiet_NaN();
            const double e = std::fabs(spread_of(r.summary, s.spread));
            // A rate without a spread of its own is drawn with its
            // confidence interval.
            const double low = result_of(r.summary, s.result + "_low");
            const double high = result_of(r.summary, s.result + "_high");
            const bool interval = s.spread.empty() && std::isfinite(low) && std::isfinite(high);
            f.y.push_back(y);
            f.lo.push_back(interval ? low : !s.spread.empty() && std::isfinite(e) ? y - e : y);
            f.hi.push_back(interval ? high : !s.spread.empty() && std::isfinite(e) ? y + e : y);
        }
        return f;
    };
    Figure figure;
    figure.title = drawing.title.empty() ? "results against " + variable : drawing.title;
    if (partial) figure.title += " (partial)";
    figure.x_label = drawing.x_label.empty() ? variable : drawing.x_label;
    figure.y_label = drawing.y_label;
    std::vector<PlotSeries> points = drawing.points;
    if (drawing.automatic) {
        std::vector<std::pair<std::string, std::vector<double>>> columns;
        for (const PlotSeries &s : drawing.points) columns.emplace_back(s.result, series_of(s, false).y);
        points.clear();
        for (const std::string &name : default_series(columns)) points.push_back({name, name, ""});
    }
    for (const PlotSeries &s : drawing.lines) figure.series.push_back(series_of(s, true));
    for (const PlotSeries &s : points) figure.series.push_back(series_of(s, false));
    write_figure(path, figure);
}

}  // namespace vexil::sim
