// The scopes' windows in Scilab's own figures, through Scilab's C API: the
// host calls Scilab's graphics builtins (set, get, xpoly, delete) with
// scilab_call, as a script would, on the figure, axes and polyline handles
// it keeps.  Scilab 6.1's lower graphic-object API would skip the call, but
// Debian ships no header for it (its property numbers are generated at
// Scilab's build), while the call API and its property names are Scilab's
// documented interface; a refresh costs a few builtin calls, the data of a
// curve going over in one matrix the view keeps and refills.
//
// Nothing here is linked against Scilab: its functions are looked up in the
// libraries the running Scilab has loaded, so that without graphics (or
// outside Scilab) nothing of this is touched.
#include "scilab_windows.h"
#include "scilab_symbols.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "gatewaystruct.hxx"
extern "C" {
#include "api_scilab.h"
#include "configvariable_interface.h"
}

#include "vexil_graphics_control.hpp"

#define VEXIL_NAME_OF_(f) #f
#define VEXIL_NAME_OF(f) VEXIL_NAME_OF_(f)

namespace vexil::scilab {

namespace {

using host::GraphicsItem;
using host::GraphicsWindow;
using Kind = GraphicsItem::Kind;

constexpr std::initializer_list<const char *> kApiLibraries = {"libscilab-cli.so.6", "libsciast.so.6"};
// Loaded by Scilab only when it runs with graphics (without, it loads the
// module's "-disable" stand-in, which has other names).
constexpr const char *kGraphicsLibrary = "libscigraphics.so.6";

template <class F>
F api_function(const char *name) {
    return reinterpret_cast<F>(
        scilab_function(name, kApiLibraries, reinterpret_cast<const void *>(&scilab_has_graphics)));
}

// The few entries of Scilab's C API the views use.
struct Api {
    decltype(&scilab_call) call = nullptr;
    decltype(&scilab_createDouble) create_double = nullptr;
    decltype(&scilab_createDoubleMatrix2d) create_matrix = nullptr;
    decltype(&scilab_getDoubleArray) double_array = nullptr;
    decltype(&scilab_createString) create_string = nullptr;
    decltype(&scilab_getBoolean) boolean = nullptr;
    bool complete() const {
        return call && create_double && create_matrix && double_array && create_string && boolean;
    }
};

const Api &api() {
    static const Api a = [] {
        Api f;
        f.call = api_function<decltype(f.call)>(VEXIL_NAME_OF(scilab_call));
        f.create_double = api_function<decltype(f.create_double)>(VEXIL_NAME_OF(scilab_createDouble));
        f.create_matrix = api_function<decltype(f.create_matrix)>(VEXIL_NAME_OF(scilab_createDoubleMatrix2d));
        f.double_array = api_function<decltype(f.double_array)>(VEXIL_NAME_OF(scilab_getDoubleArray));
        f.create_string = api_function<decltype(f.create_string)>(VEXIL_NAME_OF(scilab_createString));
        f.boolean = api_function<decltype(f.boolean)>(VEXIL_NAME_OF(scilab_getBoolean));
        return f;
    }();
    return a;
}

// What a gateway hands the API: a called function's error is written into
// it (a null one would be written through).
types::GatewayCStruct &environment() {
    static auto *env = new types::GatewayCStruct{"vexil scope", L""};
    return *env;
}
scilabEnv env() { return &environment(); }

// A value of Scilab's that this code owns: freed when its owner lets go
// (a value passed to a call is back to no reference once the call is over).
class Value {
public:
    Value() = default;
    explicit Value(scilabVar v) : v_(v) {}
    Value(Value &&o) noexcept : v_(o.v_) { o.v_ = nullptr; }
    Value &operator=(Value &&o) noexcept {
        if (this != &o) {
            release();
            v_ = o.v_;
            o.v_ = nullptr;
        }
        return *this;
    }
    Value(const Value &) = delete;
    Value &operator=(const Value &) = delete;
    ~Value() { release(); }
    scilabVar get() const { return v_; }
    explicit operator bool() const { return v_ != nullptr; }

private:
    void release() {
        if (v_) reinterpret_cast<types::InternalType *>(v_)->killMe();
        v_ = nullptr;
    }
    scilabVar v_ = nullptr;
};

// A call that Scilab refused: the view that made it is dropped.
struct Refused {};

Value number(double v) { return Value(api().create_double(env(), v)); }
Value text(const std::string &s) { return Value(api().create_string(env(), std::wstring(s.begin(), s.end()).c_str())); }
Value row(std::initializer_list<double> values) {
    Value m(api().create_matrix(env(), 1, static_cast<int>(values.size()), 0));
    double *d = nullptr;
    api().double_array(env(), m.get(), &d);
    std::copy(values.begin(), values.end(), d);
    return m;
}

// Property names, made once.
scilabVar name(const char *property) {
    static auto *names = new std::map<std::string, Value>;
    auto it = names->find(property);
    if (it == names->end()) it = names->emplace(property, text(property)).first;
    return it->second.get();
}

void call(const wchar_t *function, std::initializer_list<scilabVar> in, scilabVar *out = nullptr) {
    std::vector<scilabVar> args(in);
    if (api().call(env(), function, static_cast<int>(args.size()), args.data(), out ? 1 : 0, out) != 0)
        throw Refused{};
}

void set(scilabVar handle, const char *property, const Value &value) {
    call(L"set", {handle, name(property), value.get()});
}
void set(scilabVar handle, const char *property, const char *value) { set(handle, property, text(value)); }
void set(scilabVar handle, const char *property, double value) { set(handle, property, number(value)); }

Value get(scilabVar handle, const char *property) {
    scilabVar out = nullptr;
    if (handle) call(L"get", {handle, name(property)}, &out);
    else call(L"get", {name(property)}, &out);
    return Value(out);
}

bool valid(const Value &handle) {
    scilabVar out = nullptr;
    call(L"is_handle_valid", {handle.get()}, &out);
    Value answer(out);
    int yes = 0;
    return api().boolean(env(), out, &yes) == 0 && yes != 0;
}

// Scilab's default colour map has 32 colours; styles go round it.
double colour_of(int style) { return static_cast<double>((std::max(style, 1) - 1) % 32 + 1); }

// How one polyline is drawn, from its item's style and drawing state.
struct Look {
    int style = INT_MIN;
    bool bars = false;
    int colour_mode = 1, dashes = 0;
    bool operator==(const Look &o) const {
        return style == o.style && bars == o.bars && colour_mode == o.colour_mode && dashes == o.dashes;
    }
};

struct Curve {
    Value handle;
    Value data;  // rows x columns, refilled at each refresh
    int rows = 0, columns = 0;
    Look look;
    bool visible = true;
};

struct AxesLook {
    bool three_d = false;
    std::array<double, 6> bounds{};  // Scilab's data_bounds, column by column
    int bound_count = 0;
    std::array<double, 2> angles{};
    std::string title;
    int grid = -1;
};

class FigureView {
public:
    explicit FigureView(int number) : number_(number) {}
    // A figure was made for some window in this Scilab.
    static bool &any_opened() {
        static bool made = false;
        return made;
    }

    // Brings the figure up to date; Refused when Scilab refused a call.
    // Each change is drawn by Scilab as it comes: holding the drawing
    // ("immediate_drawing") until the picture is whole would make every
    // refresh wait for a whole redraw, some seventy times the cost.
    void follow(const GraphicsWindow &w) {
        if (w.revision == revision_) return;
        if (!figure_) open();
        try {
            settings(w);
            picture(w);
        } catch (const Refused &) {
            // The figure was closed since the last refresh: made again.
            if (valid(figure_)) throw;
            open();
            settings(w);
            picture(w);
        }
        revision_ = w.revision;
    }

private:
    void open() {
        curves_.clear();
        axes_look_ = AxesLook{};
        caption_.clear();
        size_ = position_ = {-1, -1};
        title_ = Value();
        // set("current_figure", n) makes figure n, or selects it.
        call(L"set", {name("current_figure"), number(number_).get()});
        figure_ = get(nullptr, "current_figure");
        axes_ = get(nullptr, "current_axes");
        // A figure of this number left from before (another view, the
        // user's) starts empty.
        try {
            call(L"delete", {get(axes_.get(), "children").get()});
        } catch (const Refused &) {
        }
        set(axes_.get(), "axes_visible", "on");
        set(axes_.get(), "box", "on");
        set(axes_.get(), "tight_limits", "on");
        set(axes_.get(), "auto_scale", "off");
        title_ = get(axes_.get(), "title");
        epoch_ = -1;
        items_seen_ = 0;
        any_opened() = true;
    }

    void settings(const GraphicsWindow &w) {
        if (!w.caption.empty() && w.caption != caption_) {
            set(figure_.get(), "figure_name", w.caption.c_str());
            caption_ = w.caption;
        }
        const std::array<int, 2> size{w.width, w.height}, position{w.x, w.y};
        if (w.size_set && size != size_) {
            set(figure_.get(), "axes_size", row({double(w.width), double(w.height)}));
            size_ = size;
        }
        if (w.position_set && position != position_) {
            set(figure_.get(), "figure_position", row({double(w.x), double(w.y)}));
            position_ = position;
        }
    }

    // The items since the view last looked: all of them when a new picture
    // began ("xstart", "xclear"), else the ones appended since.
    void picture(const GraphicsWindow &w) {
        const int epoch = w.pictures + w.clears;
        const bool fresh = epoch != epoch_ || w.items.size() < items_seen_;
        std::size_t first = fresh ? 0 : items_seen_;
        std::size_t curve = fresh ? 0 : used_;
        AxesLook look = fresh ? AxesLook{} : axes_look_;
        if (fresh) {
            look.three_d = axes_look_.three_d;
            look.bounds = axes_look_.bounds;
            look.bound_count = axes_look_.bound_count;
            look.angles = axes_look_.angles;
        }
        for (std::size_t k = first; k < w.items.size(); ++k) {
            const GraphicsItem &item = w.items[k];
            switch (item.kind) {
            case Kind::curves:
            case Kind::bars:
                plot_2d(item, look, curve);
                break;
            case Kind::curve3d:
                plot_3d(item, look, curve);
                break;
            case Kind::legend:
                if (look.title.empty()) look.title = item.text;
                break;
            case Kind::grid:
                look.grid = item.grid_style;
                break;
            case Kind::density:
                break;  // the host's own plots only, never a scope's
            }
        }
        if (fresh)
            for (std::size_t c = curve; c < curves_.size(); ++c) show(curves_[c], false);
        axes(look);
        used_ = curve;
        epoch_ = epoch;
        items_seen_ = w.items.size();
    }

    void plot_2d(const GraphicsItem &item, AxesLook &look, std::size_t &curve) {
        look.three_d = false;
        look.bound_count = 4;
        // data_bounds [xmin ymin; xmax ymax], column by column.
        look.bounds = {item.bounds[0], item.bounds[2], item.bounds[1], item.bounds[3], 0, 0};
        if (look.title.empty() && !item.plot_flags.empty() && item.plot_flags[0] == '1') look.title = item.text;
        const std::size_t np = static_cast<std::size_t>(item.np);
        for (int i = 0; i < item.nc; ++i) {
            const std::size_t first = static_cast<std::size_t>(i) * np;
            Look l{item.styles[static_cast<std::size_t>(i)], item.kind == Kind::bars, item.colour_mode,
                   item.dashes};
            draw(curve++, l, item.np, {item.x.data() + first, item.y.data() + first});
        }
    }

    void plot_3d(const GraphicsItem &item, AxesLook &look, std::size_t &curve) {
        look.three_d = true;
        look.bound_count = 6;
        look.bounds = item.box;  // xmin xmax ymin ymax zmin zmax: [xmin ymin zmin; xmax ymax zmax]
        look.angles = {item.alpha, item.theta};
        if (look.title.empty() && item.text.find('@') == std::string::npos) look.title = item.text;
        const std::size_t np = static_cast<std::size_t>(item.np);
        for (int i = 0; i < item.nc; ++i) {
            const std::size_t first = static_cast<std::size_t>(i) * np;
            const std::size_t c = item.colour_flag != 0 ? 0 : static_cast<std::size_t>(i);
            Look l{c < item.colours.size() ? item.colours[c] : 1, false, item.colour_mode, item.dashes};
            draw(curve++, l, item.np, {item.x.data() + first, item.y.data() + first, item.z.data() + first});
        }
    }

    // Curve `index` of the picture: the polyline of that place, made when
    // missing, its matrix refilled and sent whole.
    void draw(std::size_t index, const Look &look, int np, std::initializer_list<const double *> columns) {
        while (curves_.size() <= index) curves_.push_back(make_curve());
        Curve &c = curves_[index];
        const int ncol = static_cast<int>(columns.size());
        if (c.rows != np || c.columns != ncol) {
            c.data = Value(api().create_matrix(env(), np, ncol, 0));
            c.rows = np;
            c.columns = ncol;
        }
        double *d = nullptr;
        api().double_array(env(), c.data.get(), &d);
        int k = 0;
        for (const double *column : columns) std::memcpy(d + static_cast<std::size_t>(k++) * np, column, sizeof(double) * np);
        set(c.handle.get(), "data", c.data);
        if (!(c.look == look)) restyle(c, look);
        show(c, true);
    }

    Curve make_curve() {
        call(L"set", {name("current_axes"), axes_.get()});
        Value zero = number(0.0);
        call(L"xpoly", {zero.get(), zero.get()});
        Curve c;
        c.handle = get(nullptr, "current_entity");
        return c;
    }

    // Positive styles are line colours, the others marks of that type;
    // without colour the style picks a dash pattern.
    void restyle(Curve &c, const Look &look) {
        scilabVar h = c.handle.get();
        const bool marks = look.style <= 0 && !look.bars;
        set(h, "polyline_style", look.bars ? 3.0 : 1.0);
        if (marks) {
            set(h, "line_mode", "off");
            set(h, "mark_mode", "on");
            set(h, "mark_style", static_cast<double>(std::min(-look.style, 14)));
            set(h, "foreground", 1.0);
        } else {
            // Bars are the stems alone, as plot2d3 draws them.
            set(h, "mark_mode", "off");
            set(h, "line_mode", look.bars ? "off" : "on");
            const int style = std::max(look.style, 1);
            const int pattern = look.colour_mode == 0 ? (style - 1) % 6 : (look.dashes > 1 ? (look.dashes - 1) % 6 : 0);
            set(h, "foreground", look.colour_mode == 0 ? 1.0 : colour_of(style));
            set(h, "line_style", static_cast<double>(pattern + 1));
        }
        c.look = look;
    }

    void show(Curve &c, bool visible) {
        if (c.visible == visible) return;
        set(c.handle.get(), "visible", visible ? "on" : "off");
        c.visible = visible;
    }

    void axes(const AxesLook &look) {
        scilabVar a = axes_.get();
        if (look.three_d != axes_look_.three_d || axes_look_.bound_count == 0)
            set(a, "view", look.three_d ? "3d" : "2d");
        if (look.bound_count != 0 && (look.bounds != axes_look_.bounds || look.bound_count != axes_look_.bound_count) &&
            increasing(look)) {
            const int columns = look.bound_count / 2;
            Value m(api().create_matrix(env(), 2, columns, 0));
            double *d = nullptr;
            api().double_array(env(), m.get(), &d);
            std::copy(look.bounds.begin(), look.bounds.begin() + look.bound_count, d);
            set(a, "data_bounds", m);
        }
        if (look.three_d && look.angles != axes_look_.angles)
            set(a, "rotation_angles", row({look.angles[0], look.angles[1]}));
        if (look.title != axes_look_.title) set(title_.get(), "text", look.title.c_str());
        if (look.grid != axes_look_.grid) {
            const double g = look.grid >= 0 ? colour_of(look.grid) : -1.0;
            set(a, "grid", look.three_d ? row({g, g, g}) : row({g, g}));
        }
        axes_look_ = look;
    }

    // Scilab refuses bounds that do not increase (a flat signal's scope).
    static bool increasing(const AxesLook &look) {
        for (int k = 0; k + 1 < look.bound_count; k += 2)
            if (!(std::isfinite(look.bounds[k]) && std::isfinite(look.bounds[k + 1]) &&
                  look.bounds[k] < look.bounds[k + 1]))
                return false;
        return true;
    }

    int number_;
    Value figure_, axes_, title_;
    std::vector<Curve> curves_;
    std::size_t used_ = 0;
    int epoch_ = -1;
    std::size_t items_seen_ = 0;
    unsigned long long revision_ = ~0ULL;
    AxesLook axes_look_;
    std::string caption_;
    std::array<int, 2> size_{-1, -1}, position_{-1, -1};
};

// One view per window number, for the whole Scilab session (a figure kept
// between runs is reused).  Never freed: Scilab's values must not be
// released after Scilab has ended.
std::map<int, FigureView> &views() {
    static auto *all = new std::map<int, FigureView>;
    return *all;
}

}  // namespace

bool scilab_has_graphics() {
    using Mode = decltype(&getScilabMode);
    static const bool graphics = [] {
        const auto mode = api_function<Mode>("getScilabMode");
        if (!mode || mode() == SCILAB_NWNI || !api().complete()) return false;
        void *module = dlopen(kGraphicsLibrary, RTLD_NOW | RTLD_NOLOAD);
        if (!module) return false;
        dlclose(module);
        return true;
    }();
    return graphics;
}

bool show_in_scilab_windows() {
    if (!scilab_has_graphics()) return false;
    // Most scope calls draw nothing (a memory scope storing a sample).
    static unsigned long long seen = ~0ULL;
    const unsigned long long revision = host::graphics_revision();
    if (revision == seen) return true;
    bool shown = true, all_followed = true;
    for (int number : host::window_numbers()) {
        auto it = views().try_emplace(number, number).first;
        bool refused = false;
        host::look_at_graphics_window(number, [&](const GraphicsWindow &w) {
            try {
                it->second.follow(w);
            } catch (const Refused &) {
                refused = true;
            }
        });
        if (!refused) continue;
        // A figure closed in the middle of a refresh is made again at the
        // next call; when none could ever be made, there is no display.
        if (!FigureView::any_opened()) shown = false;
        views().erase(it);
        all_followed = false;
    }
    if (all_followed) seen = revision;
    return shown;
}

}  // namespace vexil::scilab
