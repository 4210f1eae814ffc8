// Renders a window's recorded picture with cairo: the caption on top, then
// the 2-D axes with their graduations from the bounds, the grid, the curves
// in their styles (bars for plot2d3_), the projected 3-D curves with their
// box, and the legends.  The same drawing goes to a PNG and to an SVG file.
// This is the renderer module: libvexil_host loads it on the first picture
// it writes, so that a run which draws nothing never loads cairo and its
// display libraries.
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <vexil_common/output_file.h>

#include "graphics_layout.hpp"
#include "graphics_renderer.h"
#include "vexil_graphics_control.hpp"
#include "vexil_common/integers.h"

namespace vexil::host {
namespace {

using namespace layout;


struct Rgb {
    double r, g, b;
};

// Colour map of the styles 1, 2, ...: black, blue, green, cyan, red,
// magenta, yellow (darkened to show on white), then further tones.
const Rgb kPalette[] = {
    {0.00, 0.00, 0.00}, {0.00, 0.00, 1.00}, {0.00, 0.60, 0.00}, {0.00, 0.70, 0.70},
    {0.90, 0.00, 0.00}, {0.80, 0.00, 0.80}, {0.75, 0.65, 0.00}, {0.55, 0.55, 0.55},
    {0.00, 0.00, 0.55}, {0.00, 0.40, 0.60}, {0.55, 0.27, 0.07}, {1.00, 0.50, 0.00},
    {0.40, 0.00, 0.60}, {0.00, 0.50, 0.25}, {0.60, 0.00, 0.20}, {0.30, 0.30, 0.30},
};
// Styles wrap around after this many colours: with 16 entries, style 17 gives index 16 % 16 = 0,
// black again.
constexpr int kPaletteSize = static_cast<int>(sizeof kPalette / sizeof kPalette[0]);


// A line style: colour and dash pattern.  In black-and-white mode (colour
// mode 0) the style chooses a dash pattern instead of a colour.
struct Pen {
    // Stays black in black-and-white mode and for marks.
    Rgb colour;
    int dash;  // 0 solid, k > 0 the k-th dash pattern
};

// Both results keep dash within 0 to 5, the rows of the table in set_pen. Without colour, style 1
// is solid, style 2 takes pattern 1, and style 7 comes round to solid, (7 - 1) % 6 = 0. With
// colour, the style picks the palette entry and the item's own dashes value picks the pattern, 0
// and 1 both meaning solid.
Pen pen_for(int style, const GraphicsItem &item) {
    if (item.colour_mode == 0) return Pen{{0, 0, 0}, std::max(0, style - 1) % 6};
    const int index = ((std::max(style, 1) - 1) % kPaletteSize);
    return Pen{kPalette[index], item.dashes > 1 ? (item.dashes - 1) % 6 : 0};
}

// Indexes the pattern table with pen.dash unchecked, so a pen not made by pen_for must keep dash
// within 0 to 5. Row 0 only fills the place of the solid style, which is set with an empty dash
// list instead. Colour, width and dash stay in the cairo context until the next change, so they
// also apply to whatever is stroked afterwards.
void set_pen(cairo_t *cr, const Pen &pen, double width) {
    cairo_set_source_rgb(cr, pen.colour.r, pen.colour.g, pen.colour.b);
    cairo_set_line_width(cr, width);
    static const double patterns[6][2] = {{0, 0}, {6, 3}, {2, 3}, {8, 3}, {1, 2}, {10, 5}};
    if (pen.dash == 0) cairo_set_dash(cr, nullptr, 0, 0);
    else cairo_set_dash(cr, patterns[pen.dash], 2, 0);
}


// align_x is the share of the text's width that lies left of x: 0 starts at x, 0.5 centres on it,
// 1 ends there. align_y lowers the baseline by that share of the font size, so 0.35 puts the
// middle of the letters roughly at y.
void text_at(cairo_t *cr, const std::string &s, double x, double y, double size,
             double align_x = 0.0, double align_y = 0.0, bool bold = false) {
    if (s.empty()) return;
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    // Taking off x_bearing makes the ink itself, not the glyph's origin, begin at the aligned
    // position.
    cairo_move_to(cr, x - align_x * e.width - e.x_bearing, y + align_y * size);
    cairo_show_text(cr, s.c_str());
}


// grad holds, in this order, the minor and major counts for x and then the same for y; ticks_of
// takes the major count first. draw_grid reads it the same way, so that grid lines meet the
// labelled ticks.
void draw_axes(cairo_t *cr, const Scale2d &s, const std::array<int, 4> &grad,
               const std::string &x_label, const std::string &y_label) {
    const Rect &a = s.area;
    cairo_set_source_rgb(cr, 0, 0, 0);
    // The context may still carry the dash pattern of a curve.
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, a.x, a.y, a.w, a.h);
    cairo_stroke(cr);
    for (const Tick &t : ticks_of(s.x, grad[1], grad[0])) {
        const double x = s.px(t.value);
        cairo_move_to(cr, x, a.y + a.h);
        cairo_line_to(cr, x, a.y + a.h + (t.major ? 6 : 3));
        cairo_stroke(cr);
        if (t.major) text_at(cr, tick_label(t.value, s.x.log), x, a.y + a.h + 18, 10, 0.5);
    }
    for (const Tick &t : ticks_of(s.y, grad[3], grad[2])) {
        const double y = s.py(t.value);
        cairo_move_to(cr, a.x, y);
        cairo_line_to(cr, a.x - (t.major ? 6 : 3), y);
        cairo_stroke(cr);
        // Right-aligned, so that labels of any length end just before the ticks.
        if (t.major) text_at(cr, tick_label(t.value, s.y.log), a.x - 9, y, 10, 1.0, 0.35);
    }
    if (!x_label.empty()) text_at(cr, x_label, a.x + a.w / 2, a.y + a.h + 36, 11, 0.5);
    if (!y_label.empty()) {
        // The y label is drawn around the origin of a moved and rotated coordinate system, so that
        // it reads upwards; restoring undoes both changes for what follows.
        cairo_save(cr);
        cairo_translate(cr, a.x - 58, a.y + a.h / 2);
        cairo_rotate(cr, -kPi / 2);
        text_at(cr, y_label, 0, 0, 11, 0.5);
        cairo_restore(cr);
    }
}

void draw_grid(cairo_t *cr, const Scale2d &s, const std::array<int, 4> &grad, int style) {
    const Rect &a = s.area;
    const Rgb c = kPalette[(std::max(style, 1) - 1) % kPaletteSize];
    // Mostly transparent, so that the grid stays fainter than the curves later drawn over it.
    cairo_set_source_rgba(cr, c.r, c.g, c.b, 0.25);
    const double dots[] = {2, 3};
    cairo_set_dash(cr, dots, 2, 0);
    cairo_set_line_width(cr, 0.8);
    for (const Tick &t : ticks_of(s.x, grad[1], grad[0])) {
        if (!t.major) continue;
        cairo_move_to(cr, s.px(t.value), a.y);
        cairo_line_to(cr, s.px(t.value), a.y + a.h);
    }
    for (const Tick &t : ticks_of(s.y, grad[3], grad[2])) {
        if (!t.major) continue;
        cairo_move_to(cr, a.x, s.py(t.value));
        cairo_line_to(cr, a.x + a.w, s.py(t.value));
    }
    // One stroke for the whole grid: the transparent colour is applied once, so crossings come out
    // no darker than the lines.
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
}

// A mark of type k (the negative styles): 0 dot, 1 plus, 2 cross,
// 3 circled plus, 4 filled diamond, 5 diamond, 6 and 7 triangles, 8 star,
// 9 circle, others a square.
void draw_mark(cairo_t *cr, int type, double x, double y) {
    const double r = 3.5;
    cairo_new_path(cr);  // no line from where a text or a curve ended
    switch (type) {
        case 0: cairo_arc(cr, x, y, 1.5, 0, 2 * kPi); cairo_fill(cr); return;
        case 1:
        case 3:
        case 8:
            cairo_move_to(cr, x - r, y); cairo_line_to(cr, x + r, y);
            cairo_move_to(cr, x, y - r); cairo_line_to(cr, x, y + r);
            // Without a new sub-path, cairo would join the end of the plus to the start of the
            // circle with a line.
            if (type == 3) { cairo_new_sub_path(cr); cairo_arc(cr, x, y, r, 0, 2 * kPi); }
            // The star is a plus with a cross over it: type 8 runs on into the cross, while the
            // plus and the circled plus stop here.
            if (type != 8) break;
            [[fallthrough]];
        case 2:
            cairo_move_to(cr, x - r, y - r); cairo_line_to(cr, x + r, y + r);
            cairo_move_to(cr, x - r, y + r); cairo_line_to(cr, x + r, y - r);
            break;
        case 4:
        case 5:
            cairo_move_to(cr, x, y - r); cairo_line_to(cr, x + r, y);
            cairo_line_to(cr, x, y + r); cairo_line_to(cr, x - r, y); cairo_close_path(cr);
            if (type == 4) { cairo_fill(cr); return; }
            break;
        case 6:
        case 7: {
            // Device y grows downwards, so a negative d puts the tip above: type 6 points up and
            // type 7 down.
            const double d = type == 6 ? -r : r;
            cairo_move_to(cr, x, y + d); cairo_line_to(cr, x + r, y - d);
            cairo_line_to(cr, x - r, y - d); cairo_close_path(cr);
            break;
        }
        case 9: cairo_arc(cr, x, y, r, 0, 2 * kPi); break;
        default: cairo_rectangle(cr, x - r, y - r, 2 * r, 2 * r); break;
    }
    cairo_stroke(cr);
}

// A polyline through the finite points, broken where a value is not.
template <class Project>
void polyline(cairo_t *cr, std::size_t n, Project project) {
    // Whether the previous point was drawn. After a gap the next point starts with move_to, so no
    // line bridges the missing values; a lone point between two gaps adds no segment.
    bool open = false;
    for (std::size_t j = 0; j < n; ++j) {
        double x, y;
        if (!project(j, x, y)) {
            open = false;
            continue;
        }
        if (open) cairo_line_to(cr, x, y);
        else cairo_move_to(cr, x, y);
        open = true;
    }
    cairo_stroke(cr);
}

// Curve i occupies the np values from i * np on in both x and y. Its style decides the drawing:
// positive is a line, zero or negative a mark of type -style, and bars are always lines. Clipping
// to the plot area is left to draw_picture.
void draw_curves(cairo_t *cr, const Scale2d &s, const GraphicsItem &item) {
    for (int i = 0; i < item.nc; ++i) {
        const int style = item.styles[static_cast<std::size_t>(i)];
        const std::size_t first = static_cast<std::size_t>(i) * static_cast<std::size_t>(item.np);
        const double *x = item.x.data() + first, *y = item.y.data() + first;
        const std::size_t np = static_cast<std::size_t>(item.np);
        auto at = [&](std::size_t j, double &px, double &py) {
            if (!std::isfinite(x[j]) || !std::isfinite(y[j])) return false;
            px = s.px(x[j]), py = s.py(y[j]);
            return true;
        };
        if (item.kind == Kind::bars) {
            // Bars have no marks, so styles of zero or less are drawn with the pen of style 1.
            set_pen(cr, pen_for(std::max(style, 1), item), 1.5);
            // Bars rise from zero, or from the bound nearest to it when zero is off the axis: on 2
            // ... 10 they start at 2. A logarithmic axis has no zero, so they start at the bottom
            // edge.
            const double base = s.y.log ? s.area.y + s.area.h : s.py(std::clamp(0.0, s.y.lo, s.y.hi));
            for (std::size_t j = 0; j < np; ++j) {
                double px, py;
                if (!at(j, px, py)) continue;
                cairo_move_to(cr, px, base);
                cairo_line_to(cr, px, py);
            }
            cairo_stroke(cr);
        } else if (style > 0) {
            set_pen(cr, pen_for(style, item), 1.3);
            polyline(cr, np, at);
        } else {
            set_pen(cr, Pen{{0, 0, 0}, 0}, 1.0);
            for (std::size_t j = 0; j < np; ++j) {
                double px, py;
                if (at(j, px, py)) draw_mark(cr, -style, px, py);
            }
        }
    }
}

// A density grid as an image stretched over its bounds, one cell a pixel
// (nearest-neighbour, so the cells stay sharp), shaded from white to the
// style's colour.
void draw_density(cairo_t *cr, const Scale2d &s, const GraphicsItem &item) {
    const int cols = item.nc, rows = item.np;
    if (cols <= 0 || rows <= 0 || item.z.size() != static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows))
        return;
    cairo_surface_t *image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cols, rows);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return;
    }
    const Rgb c = pen_for(item.styles.empty() ? 2 : item.styles[0], item).colour;
    cairo_surface_flush(image);
    unsigned char *data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int r = 0; r < rows; ++r) {
        auto *line = reinterpret_cast<std::uint32_t *>(data + static_cast<std::ptrdiff_t>(rows - 1 - r) * stride);
        for (int k = 0; k < cols; ++k) {
            const double v = item.z[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(k)];
            const double a = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
            // Premultiplied: the colour at opacity a over the white page.
            auto channel = [&](double x) { return static_cast<std::uint32_t>(std::lround(255.0 * a * x)); };
            line[k] = (static_cast<std::uint32_t>(std::lround(255.0 * a)) << 24) | (channel(c.r) << 16) |
                      (channel(c.g) << 8) | channel(c.b);
        }
    }
    cairo_surface_mark_dirty(image);
    const double x0 = s.px(item.bounds[0]), x1 = s.px(item.bounds[2]);
    const double y0 = s.py(item.bounds[3]), y1 = s.py(item.bounds[1]);
    cairo_save(cr);
    cairo_translate(cr, x0, y0);
    cairo_scale(cr, (x1 - x0) / cols, (y1 - y0) / rows);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
}

// ---- 3-D ------------------------------------------------------------------

struct View3d {
    // half is used as a divisor in project; view_for passes the bounds through usable_range first
    // so that it is not zero.
    double centre[3], half[3];
    double st, ct, sa, ca;  // sines and cosines of theta and alpha
    double scale = 1.0, ox = 0.0, oy = 0.0;

    // Screen coordinates of a point, the box scaled to [-1, 1] on each axis.
    void project(double x, double y, double z, double &u, double &v) const {
        const double X = (x - centre[0]) / half[0], Y = (y - centre[1]) / half[1],
                     Z = (z - centre[2]) / half[2];
        // An orthographic view: theta turns the box about its z axis and alpha tilts it. With
        // alpha at 90 degrees v is just Z, a view from the side; with alpha at 0, Z drops out and
        // the box is seen along its z axis.
        u = -st * X + ct * Y;
        v = -ca * ct * X - ca * st * Y + sa * Z;
    }
    void device(double x, double y, double z, double &px, double &py) const {
        double u, v;
        project(x, y, z, u, v);
        px = clamp_device(ox + scale * u);
        // v points up while device y points down, hence the minus sign.
        py = clamp_device(oy - scale * v);
    }
};

// Fits the item's box into area in two passes: the corners are projected with the angles alone to
// find their extent, then scale and offsets are derived from it. project does not use scale, ox or
// oy, so it can be called before they are set.
View3d view_for(const GraphicsItem &item, const Rect &area) {
    View3d view{};
    std::array<double, 6> b = item.box;
    for (int k = 0; k < 3; ++k) {
        // A flat box, say with equal z bounds, is widened here so that it has a depth to divide
        // by.
        usable_range(b[2 * k], b[2 * k + 1]);
        view.centre[k] = 0.5 * (b[2 * k] + b[2 * k + 1]);
        view.half[k] = 0.5 * (b[2 * k + 1] - b[2 * k]);
    }
    const double t = item.theta * kPi / 180.0, a = item.alpha * kPi / 180.0;
    view.st = std::sin(t), view.ct = std::cos(t), view.sa = std::sin(a), view.ca = std::cos(a);
    double umin = 1e300, umax = -1e300, vmin = 1e300, vmax = -1e300;
    // The projection is affine, so the eight corners bound all that lies in the box. Bits 0, 1 and
    // 2 of corner choose the upper bound in x, y and z: corner 5 is high x, low y, high z.
    for (int corner = 0; corner < 8; ++corner) {
        double u, v;
        view.project(corner & 1 ? b[1] : b[0], corner & 2 ? b[3] : b[2],
                     corner & 4 ? b[5] : b[4], u, v);
        umin = std::min(umin, u), umax = std::max(umax, u);
        vmin = std::min(vmin, v), vmax = std::max(vmax, v);
    }
    const double du = std::max(umax - umin, 1e-9), dv = std::max(vmax - vmin, 1e-9);
    // The smaller of the two ratios keeps the proportions and lets the box fit both ways.
    view.scale = std::min(area.w / du, area.h / dv);
    // Puts the middle of the projected extent at the middle of the area; the sign differs for oy
    // because device subtracts v.
    view.ox = area.x + area.w / 2 - view.scale * (umin + umax) / 2;
    view.oy = area.y + area.h / 2 + view.scale * (vmin + vmax) / 2;
    return view;
}

void draw_box(cairo_t *cr, const View3d &view, const GraphicsItem &item) {
    std::array<double, 6> b = item.box;
    // The same widening as in view_for: without it a flat box would be drawn with bounds other
    // than those the view was fitted to.
    for (int k = 0; k < 3; ++k) usable_range(b[2 * k], b[2 * k + 1]);
    auto corner = [&](int c, double &px, double &py) {
        view.device(c & 1 ? b[1] : b[0], c & 2 ? b[3] : b[2], c & 4 ? b[5] : b[4], px, py);
    };
    cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_line_width(cr, 0.8);
    for (int c = 0; c < 8; ++c) {
        // Each edge joins two corners that differ in one bit. Drawing it only from the corner with
        // the bit clear gives the 12 edges once each, not twice.
        for (int bit = 1; bit < 8; bit <<= 1) {
            if (c & bit) continue;
            double x0, y0, x1, y1;
            corner(c, x0, y0);
            corner(c | bit, x1, y1);
            cairo_move_to(cr, x0, y0);
            cairo_line_to(cr, x1, y1);
        }
    }
    cairo_stroke(cr);
    // draw_picture calls this for values above 0: 1 and 2 give the bare box, 3 and more add the
    // names and bounds.
    if (item.flags3[2] < 3) return;
    // Axis names and bounds along the three edges from the lowest corner.
    std::string names[3] = {"X", "Y", "Z"};
    const std::string &legend = item.text;
    // With exactly two separators the text names the axes, as in "time@speed@height"; otherwise X,
    // Y and Z stay, and legends_of may take the text as a curve's name.
    if (std::count(legend.begin(), legend.end(), '@') == 2) {
        const std::size_t p = legend.find('@'), q = legend.find('@', p + 1);
        names[0] = legend.substr(0, p);
        names[1] = legend.substr(p + 1, q - p - 1);
        names[2] = legend.substr(q + 1);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (int k = 0; k < 3; ++k) {
        double x0, y0, x1, y1;
        corner(0, x0, y0);
        // Corner 1 << k differs from corner 0 in axis k alone, so the label lands beside the
        // middle of that axis's edge.
        corner(1 << k, x1, y1);
        const std::string label = names[k] + " " + number_label(b[2 * k]) + " .. " +
                                  number_label(b[2 * k + 1]);
        text_at(cr, label, (x0 + x1) / 2 + 4, (y0 + y1) / 2, 10, 0.0, 0.35);
    }
}

void draw_curve3d(cairo_t *cr, const View3d &view, const GraphicsItem &item) {
    const std::size_t m = static_cast<std::size_t>(item.np);
    auto colour_at = [&](int curve, std::size_t j) {
        // With colour_flag set, the colours belong to the points and are indexed by j alone, so
        // all curves of the item share the same sequence. Otherwise there is one per curve. An
        // index past the end falls back to style 1.
        const std::size_t k = item.colour_flag != 0 ? j : static_cast<std::size_t>(curve);
        return k < item.colours.size() ? item.colours[k] : 1;
    };
    for (int i = 0; i < item.nc; ++i) {
        const std::size_t first = static_cast<std::size_t>(i) * m;
        auto finite = [&](std::size_t j) {
            return std::isfinite(item.x[first + j]) && std::isfinite(item.y[first + j]) &&
                   std::isfinite(item.z[first + j]);
        };
        auto at = [&](std::size_t j, double &px, double &py) {
            view.device(item.x[first + j], item.y[first + j], item.z[first + j], px, py);
        };
        // Segments run on in one path while their colour stays the same
        // (each segment takes the colour of the point it ends at).
        int path_style = 0;
        // Draws the pending segments with the pen still in force. It has to run before set_pen, as
        // cairo strokes a path with the settings at the time of the stroke, and before draw_mark,
        // which discards the current path. A path_style of 0 means that nothing is pending.
        auto flush = [&] {
            if (path_style > 0) cairo_stroke(cr);
            path_style = 0;
        };
        for (std::size_t j = 0; j < m; ++j) {
            if (!finite(j)) {
                flush();
                continue;
            }
            const int style = colour_at(i, j);
            double px, py;
            at(j, px, py);
            if (style <= 0) {
                flush();
                set_pen(cr, Pen{{0, 0, 0}, 0}, 1.0);
                draw_mark(cr, -style, px, py);
                continue;
            }
            // A curve of one point has no segment to show, so it becomes a small dot.
            if (m == 1) {
                set_pen(cr, pen_for(style, item), 1.0);
                cairo_arc(cr, px, py, 1.5, 0, 2 * kPi);
                cairo_fill(cr);
                continue;
            }
            if (j + 1 >= m || !finite(j + 1)) continue;
            const int next = colour_at(i, j + 1);
            // The next point is a mark, and no line leads to it; its own turn of the loop flushes
            // what is pending.
            if (next <= 0) continue;
            // When the colour is unchanged, the path already ends at this point, so the new
            // segment just continues it. Styles 1, 1, 2 give one segment in style 1 and then a
            // second path in style 2.
            if (next != path_style) {
                flush();
                set_pen(cr, pen_for(next, item), 1.3);
                cairo_move_to(cr, px, py);
                path_style = next;
            }
            double qx, qy;
            at(j + 1, qx, qy);
            cairo_line_to(cr, qx, qy);
        }
        flush();
    }
}

// ---- legends and layout ----------------------------------------------------

struct LegendEntry {
    std::string text;
    int style;
    // Points into the window's items, which must outlive the entry; pen_for reads the colour mode
    // and dashes from it.
    const GraphicsItem *item;
};

// Returns exactly count parts, so callers can index styles alongside them: "a@b" with count 3
// gives "a", "b" and an empty text, and "a@b@c" with count 2 drops "c".
std::vector<std::string> split_at(const std::string &s, char sep, std::size_t count) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (parts.size() < count) {
        const std::size_t end = s.find(sep, start);
        parts.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    parts.resize(count);
    return parts;
}

// The style of curve c (from 0) of a plot.
int curve_style(const GraphicsItem &plot, int c) {
    const std::vector<int> &styles = plot.kind == Kind::curve3d ? plot.colours : plot.styles;
    const std::size_t k =
        plot.kind == Kind::curve3d && plot.colour_flag != 0 ? 0 : static_cast<std::size_t>(c);
    // A plot coloured by points is represented by the colour of its first point; a missing entry
    // means style 1.
    return k < styles.size() ? styles[k] : 1;
}

// Goes through the items in drawing order, since a legend item refers to the plot that precedes
// it. The entries keep pointers into w.items, so w must stay unchanged while they are used.
std::vector<LegendEntry> legends_of(const GraphicsWindow &w) {
    std::vector<LegendEntry> entries;
    const GraphicsItem *last_plot = nullptr;
    for (const GraphicsItem &item : w.items) {
        const std::size_t count = static_cast<std::size_t>(std::max(item.nc, 0));
        if (item.kind == Kind::curves || item.kind == Kind::bars) {
            last_plot = &item;
            // The first flag asks for the curve names; last_plot is set before this test, so that
            // a later legend item can name the curves of a plot without names.
            if (item.plot_flags.empty() || item.plot_flags[0] != '1') continue;
            const auto texts = split_at(item.text, '@', count);
            for (std::size_t i = 0; i < texts.size(); ++i)
                if (!texts[i].empty()) entries.push_back({texts[i], item.styles[i], &item});
        } else if (item.kind == Kind::curve3d) {
            last_plot = &item;
            // "x@y@z" names the axes; any other text names the curve.
            if (!item.text.empty() && item.text.find('@') == std::string::npos)
                entries.push_back({item.text, curve_style(item, 0), &item});
        } else if (item.kind == Kind::legend) {
            // Legends name curves of the last plot by their numbers (from 1)
            // and show them in those curves' styles.
            const auto texts = split_at(item.text, '@', count);
            for (std::size_t i = 0; i < texts.size(); ++i) {
                if (texts[i].empty()) continue;
                // Curve number 1 becomes index 0. A number outside the last plot, or a legend
                // before any plot, still shows its text, in style 1.
                const int curve = item.styles[i] - 1;
                const bool known = last_plot != nullptr && curve >= 0 && curve < last_plot->nc;
                entries.push_back({texts[i], known ? curve_style(*last_plot, curve) : 1,
                                   known ? last_plot : &item});
            }
        }
    }
    // A curve drawn again and again (a 3-D scope adds one at every redraw)
    // is named once.
    std::vector<LegendEntry> unique;
    for (const LegendEntry &e : entries) {
        // Text and style must both match: two curves of the same name but different styles keep an
        // entry each.
        const bool seen = std::any_of(unique.begin(), unique.end(), [&](const LegendEntry &u) {
            return u.text == e.text && u.style == e.style;
        });
        if (!seen) unique.push_back(e);
    }
    return unique;
}

// Points where the window's 2-D curves and bars put ink, in device units:
// each sample, and along each drawn segment a point every few pixels, so a
// long straight stretch counts as much as a wiggly one.
std::vector<std::pair<double, double>> ink_of(const GraphicsWindow &w, const Scale2d &s) {
    std::vector<std::pair<double, double>> ink;
    for (const GraphicsItem &item : w.items) {
        if (item.kind != Kind::curves && item.kind != Kind::bars) continue;
        for (int i = 0; i < item.nc; ++i) {
            const std::size_t np = static_cast<std::size_t>(item.np);
            const std::size_t first = static_cast<std::size_t>(i) * np;
            const bool joined = item.kind == Kind::curves && item.styles[static_cast<std::size_t>(i)] > 0;
            bool have_previous = false;
            double qx = 0.0, qy = 0.0;
            for (std::size_t j = 0; j < np; ++j) {
                const double x = item.x[first + j], y = item.y[first + j];
                if (!std::isfinite(x) || !std::isfinite(y)) {
                    have_previous = false;
                    continue;
                }
                const double px = s.px(x), py = s.py(y);
                if (joined && have_previous) {
                    const double length = std::hypot(px - qx, py - qy);
                    const int steps = static_cast<int>(std::min(length / 4.0, 2000.0));
                    for (int k = 1; k < steps; ++k) {
                        const double f = static_cast<double>(k) / steps;
                        ink.emplace_back(qx + f * (px - qx), qy + f * (py - qy));
                    }
                }
                ink.emplace_back(px, py);
                qx = px, qy = py, have_previous = true;
            }
        }
    }
    return ink;
}

// The legend box goes in the corner of the plot area where it hides the
// fewest of those points: top right unless that covers more than another.
Rect legend_place(double boxw, double boxh, const Rect &area, const std::vector<std::pair<double, double>> &ink) {
    const double left = area.x + 6, right = area.x + area.w - boxw - 6;
    const double top = area.y + 6, bottom = area.y + area.h - boxh - 6;
    const Rect corners[] = {{right, top, boxw, boxh}, {left, top, boxw, boxh},
                            {right, bottom, boxw, boxh}, {left, bottom, boxw, boxh}};
    Rect best = corners[0];
    std::size_t fewest = std::numeric_limits<std::size_t>::max();
    for (const Rect &r : corners) {
        const std::size_t hidden = static_cast<std::size_t>(std::count_if(ink.begin(), ink.end(), [&](const auto &p) {
            return p.first >= r.x && p.first <= r.x + r.w && p.second >= r.y && p.second <= r.y + r.h;
        }));
        if (hidden < fewest) fewest = hidden, best = r;
    }
    return best;
}

void draw_legends(cairo_t *cr, const std::vector<LegendEntry> &entries, const Rect &area,
                  const std::vector<std::pair<double, double>> &ink) {
    if (entries.empty()) return;
    const double line = 16.0;
    double width = 0.0;
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    for (const LegendEntry &e : entries) {
        cairo_text_extents_t ext;
        cairo_text_extents(cr, e.text.c_str(), &ext);
        width = std::max(width, ext.x_advance);
    }
    const double boxw = width + 44, boxh = line * static_cast<double>(entries.size()) + 8;
    const Rect place = legend_place(boxw, boxh, area, ink);
    const double x = place.x, y = place.y;
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_rectangle(cr, x, y, boxw, boxh);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const LegendEntry &e = entries[k];
        const double ly = y + 4 + line * (static_cast<double>(k) + 0.5);
        if (e.style > 0) {
            set_pen(cr, pen_for(e.style, *e.item), 1.5);
            cairo_move_to(cr, x + 6, ly);
            cairo_line_to(cr, x + 30, ly);
            cairo_stroke(cr);
        } else {
            set_pen(cr, Pen{{0, 0, 0}, 0}, 1.0);
            draw_mark(cr, -e.style, x + 18, ly);
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        text_at(cr, e.text, x + 36, ly, 10, 0.0, 0.35);
    }
}


void draw_picture(cairo_t *cr, const GraphicsWindow &w, double width, double height) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    const std::string caption =
        w.caption.empty() ? "Graphic window " + std::to_string(w.number) : w.caption;
    text_at(cr, caption, width / 2, kCaptionBand / 2, 13, 0.5, 0.35, true);

    const Rect area = plot_area(w, width, height);
    const GraphicsItem *last_2d = nullptr, *last_3d = nullptr;
    std::vector<std::pair<double, double>> ink;
    for (const GraphicsItem &item : w.items) {
        if (item.kind == Kind::curves || item.kind == Kind::bars || item.kind == Kind::density) last_2d = &item;
        if (item.kind == Kind::curve3d) last_3d = &item;
    }
    if (last_2d != nullptr) {
        const Scale2d s = scale_for(w, area);
        ink = ink_of(w, s);
        for (const GraphicsItem &item : w.items)
            if (item.kind == Kind::grid) draw_grid(cr, s, last_2d->graduations, item.grid_style);
        cairo_save(cr);
        cairo_rectangle(cr, area.x, area.y, area.w, area.h);
        cairo_clip(cr);
        for (const GraphicsItem &item : w.items) {
            if (item.kind == Kind::density) draw_density(cr, s, item);
            if (item.kind == Kind::curves || item.kind == Kind::bars) draw_curves(cr, s, item);
        }
        cairo_restore(cr);
        const bool axes = last_2d->plot_flags.size() < 3 || last_2d->plot_flags[2] != '0';
        if (axes) draw_axes(cr, s, last_2d->graduations, w.x_label, w.y_label);
    }
    if (last_3d != nullptr) {
        const View3d view = view_for(*last_3d, area);
        if (last_3d->flags3[2] > 0) draw_box(cr, view, *last_3d);
        for (const GraphicsItem &item : w.items)
            if (item.kind == Kind::curve3d) draw_curve3d(cr, view, item);
    }
    draw_legends(cr, legends_of(w), area, ink);
}

// cairo hands the encoded picture over in pieces; they go to an OutputFile,
// which keeps the earlier picture until the new one is whole.
cairo_status_t write_piece(void *file, const unsigned char *data, unsigned int length) {
    return static_cast<vexil::OutputFile *>(file)->write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                      : CAIRO_STATUS_WRITE_ERROR;
}

std::string finish_picture(vexil::OutputFile &file, cairo_status_t status, const std::string &path) {
    if (!file.ok()) return file.error();
    if (status != CAIRO_STATUS_SUCCESS) return "cannot write " + path + ": " + cairo_status_to_string(status);
    return file.commit() ? "" : file.error();
}

std::string write_png(const GraphicsWindow &w, int width, int height, const std::string &path) {
    vexil::OutputFile file(path);
    if (!file.ok()) return file.error();
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t *cr = cairo_create(surface);
    draw_picture(cr, w, width, height);
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, write_piece, &file);
    cairo_surface_destroy(surface);
    return finish_picture(file, status, path);
}

std::string write_svg(const GraphicsWindow &w, int width, int height, const std::string &path) {
    vexil::OutputFile file(path);
    if (!file.ok()) return file.error();
    cairo_surface_t *surface = cairo_svg_surface_create_for_stream(write_piece, &file, width, height);
    cairo_t *cr = cairo_create(surface);
    draw_picture(cr, w, width, height);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    return finish_picture(file, status, path);
}

}  // namespace

}  // namespace vexil::host

extern "C" VEXIL_RENDERER_API void vexil_render_window_files(const vexil::host::GraphicsWindow &window,
                                                             const std::string &png_path,
                                                             const std::string &svg_path,
                                                             std::string &error) {
    using namespace vexil::host;
    const int width = std::clamp(window.width, kMinSide, kMaxSide);
    const int height = std::clamp(window.height, kMinSide, kMaxSide);
    error = png_path.empty() ? "" : write_png(window, width, height, png_path);
    const std::string svg_error = svg_path.empty() ? "" : write_svg(window, width, height, svg_path);
    if (error.empty()) error = svg_error;
}
