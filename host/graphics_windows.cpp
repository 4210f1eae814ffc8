// The host's graphics windows: the routines the scopes call record each
// window's settings and picture; the pictures are rendered to files by
// graphics_render.cpp.  State is per thread (one simulation per thread).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "vexil_graphics_control.hpp"

namespace vexil::host {

namespace detail {
// Defined in graphics_renderer.cpp: "" on success, else what went wrong.
std::string draw_window_files(const GraphicsWindow &window, const std::string &png_path,
                              const std::string &svg_path);
}  // namespace detail

namespace {

using Clock = std::chrono::steady_clock;

// The bookkeeping kept beside a window: changed is set by note() and for a new record, and is
// cleared by write_files() once the files are written. A window whose rendering failed or was put
// off therefore stays due.
struct WindowRecord {
    GraphicsWindow window;
    bool changed = false;  // picture or settings changed since the last render
    bool ever_rendered = false;
    // Time of the last attempt, successful or not. It means something only once ever_rendered is
    // true, and the steady clock keeps the interval unaffected by changes to the system time.
    Clock::time_point last_render{};
};

struct GraphicsState {
    std::string directory;
    double redraw_interval = 0.0;
    int current = 0;
    std::string driver = "Rec";
    std::map<int, WindowRecord> windows;
    std::string last_error;
    unsigned long long revision = 0;  // changes of all windows
};

GraphicsState &graphics() {
    // Per thread, like the rest of the host: window 1 of one simulation in a
    // sweep is not window 1 of another.
    thread_local GraphicsState s;
    return s;
}

// Turns a null pointer into an empty string. The text is read up to its NUL; the length arguments
// of the exported routines are not used.
std::string text_of(const char *s) { return s != nullptr ? std::string(s) : std::string(); }

// Finds the window's record, creating it with default settings if needed. A new record counts as
// changed, so a window that was only selected is still rendered. References stay valid while other
// windows are added, because map nodes do not move, but not after reset_graphics().
WindowRecord &record(int number) {
    auto &windows = graphics().windows;
    auto it = windows.find(number);
    if (it == windows.end()) {
        it = windows.emplace(number, WindowRecord{}).first;
        it->second.window.number = number;
        it->second.changed = true;
    }
    return it->second;
}

WindowRecord &current_record() { return record(graphics().current); }

void note(WindowRecord &r, std::string command) {
    r.window.commands.push_back(std::move(command));
    ++r.window.revision;
    ++graphics().revision;
    r.changed = true;
}

std::string file_stem(const std::string &dir, int number) {
    return (std::filesystem::path(dir) / ("window-" + std::to_string(number))).string();
}

// Renders one window without looking at changed or at the interval, which are the caller's
// concern. Returns false when no directory is set or drawing failed.
bool write_files(WindowRecord &r) {
    GraphicsState &s = graphics();
    if (s.directory.empty()) return false;
    std::error_code ec;
    // The error_code overload reports a filesystem error without throwing. ec is not examined, so
    // the outcome rests on what draw_window_files() returns.
    std::filesystem::create_directories(s.directory, ec);
    const std::string stem = file_stem(s.directory, r.window.number);
    const std::string error =
        detail::draw_window_files(r.window, stem + ".png", stem + ".svg");
    // Set before the error is examined, so a failing window is also held to the redraw interval
    // instead of being retried at each redraw.
    r.ever_rendered = true;
    r.last_render = Clock::now();
    if (!error.empty()) {
        s.last_error = error;
        return false;
    }
    r.changed = false;
    ++r.window.renders;
    return true;
}

// A scope starts a drawing sequence: the pictures changed since their last
// rendering are complete, so their files are brought up to date.
void render_changed_windows() {
    // With no directory the changed flags are left alone, so pictures recorded so far are still
    // due if one is set later.
    GraphicsState &s = graphics();
    if (s.directory.empty()) return;
    const auto now = Clock::now();
    for (auto &[number, r] : s.windows) {
        if (!r.changed) continue;
        const double since =
            std::chrono::duration<double>(now - r.last_render).count();
        // With an interval of 0.5 s, a window last tried 0.2 s ago is skipped but stays changed,
        // so a later redraw or render_windows() picks it up. A window never tried before does not
        // wait.
        if (r.ever_rendered && since < s.redraw_interval) continue;
        write_files(r);
    }
}

// Creates the record at once, so the window appears in window_numbers() even if nothing is ever
// drawn in it.
void select(int number) {
    graphics().current = number;
    record(number);
}

// Empties the picture but keeps the window's settings, such as size, colour mode and scale. The
// command is noted after the clearing, so it becomes the first entry of the new list.
void begin_picture(WindowRecord &r, const char *command) {
    r.window.items.clear();
    r.window.commands.clear();
    note(r, command);
}

// Answers a query through the output pointers, either of which may be null. An unknown name leaves
// both untouched; a setting with one value puts 0 in the second.
void xget(const std::string &name, int *out, int *out2) {
    GraphicsState &s = graphics();
    if (name == "window") {
        // Must come before the caller starts its next picture, because xstart and xclear discard
        // the items that are rendered here.
        render_changed_windows();
        if (out != nullptr) *out = s.current;
        return;
    }
    auto it = s.windows.find(s.current);
    // A current window without a record is answered from the defaults, for example 600 by 400 for
    // wdim, and the query does not create it.
    const GraphicsWindow w = it != s.windows.end() ? it->second.window : GraphicsWindow{};
    int a = 0, b = 0;
    if (name == "wdim") {
        a = w.width, b = w.height;
    } else if (name == "wpos") {
        a = w.x, b = w.y;
    } else if (name == "use color") {
        a = w.colour_mode;
    } else if (name == "dashes") {
        a = w.dashes;
    } else if (name == "alufunction") {
        a = w.alufunction;
    } else if (name == "wresize") {
        a = w.wresize;
    } else {
        return;
    }
    if (out != nullptr) *out = a;
    if (out2 != nullptr) *out2 = b;
}

// Applies a setting to the current window and logs it: wdim with 500 and 300 sets the size and
// logs "xset wdim 500 300". A name not handled here is logged without changing a setting, and so
// is wpos or wdim without a second value.
void xset(const std::string &name, const int *a, const int *b) {
    if (a == nullptr) return;
    if (name == "window") {
        // The selection comes first so that the command is logged in the newly chosen window, not
        // the one being left.
        select(*a);
        note(current_record(), "xset window " + std::to_string(*a));
        return;
    }
    WindowRecord &r = current_record();
    GraphicsWindow &w = r.window;
    std::string command = "xset " + name + " " + std::to_string(*a);
    if ((name == "wpos" || name == "wdim") && b != nullptr) {
        command.append(" ").append(std::to_string(*b));
        if (name == "wpos") {
            w.x = *a, w.y = *b, w.position_set = true;
        } else {
            w.width = *a, w.height = *b, w.size_set = true;
        }
    } else if (name == "use color") {
        w.colour_mode = *a;
    } else if (name == "wresize") {
        w.wresize = *a;
    } else if (name == "alufunction") {
        w.alufunction = *a;
    } else if (name == "dashes") {
        w.dashes = *a;
    }
    note(r, command);
}

// Dispatches on the command name. The argument positions differ: xset takes its values from x2 and
// x3, while xget writes its answers to x3 and x4. Neither xget nor xsetdr is logged in a window.
void driver_command(const char *command, const char *name, int *x2, int *x3, int *x4) {
    const std::string cmd = text_of(command), arg = text_of(name);
    GraphicsState &s = graphics();
    if (cmd == "xget") {
        xget(arg, x3, x4);
    } else if (cmd == "xset") {
        xset(arg, x2, x3);
    } else if (cmd == "xsetdr") {
        s.driver = arg;
    } else if (cmd == "xclear") {
        WindowRecord &r = current_record();
        ++r.window.clears;
        begin_picture(r, "xclear v");
    } else if (cmd == "xstart") {
        // A null x2 restarts the picture of the current window; otherwise the named window becomes
        // current and stays so for later calls.
        if (x2 != nullptr) select(*x2);
        WindowRecord &r = current_record();
        ++r.window.pictures;
        begin_picture(r, "xstart v");
    } else if (cmd == "xname") {
        WindowRecord &r = current_record();
        r.window.caption = arg;
        note(r, "xname " + arg);
    } else {
        // Other commands are logged with their name argument and mark the window changed, but add
        // no item to its picture.
        note(current_record(), cmd + " " + arg);
    }
}

// The state a drawing call records with its data.
GraphicsItem item_of(GraphicsItem::Kind kind, const GraphicsWindow &w) {
    GraphicsItem item;
    item.kind = kind;
    item.colour_mode = w.colour_mode;
    item.dashes = w.dashes;
    return item;
}

// Widens both factors before multiplying, since 50000 curves of 50000 points would overflow a
// 32-bit int. Both must be positive: a negative value would become a huge count.
std::size_t count_of(int nc, int np) {
    return static_cast<std::size_t>(nc) * static_cast<std::size_t>(np);
}

// Shared by plot2d_ and plot2d3_. The data is copied, so the caller may reuse its arrays
// afterwards. The command is noted before the arguments are checked, so a call with unusable data
// is logged but adds no item.
void record_curves(GraphicsItem::Kind kind, const double *x, const double *y, const int *nc,
                   const int *np, const int *styles, const char *plot_flags,
                   const char *legend, const double *bounds, const int *graduations) {
    WindowRecord &r = current_record();
    GraphicsWindow &w = r.window;
    note(r, kind == GraphicsItem::Kind::bars ? "plot2d3" : "plot2d");
    if (nc == nullptr || np == nullptr || *nc < 1 || *np < 1 || x == nullptr ||
        y == nullptr || styles == nullptr)
        return;
    GraphicsItem item = item_of(kind, w);
    item.nc = *nc;
    item.np = *np;
    const std::size_t n = count_of(*nc, *np);
    item.x.assign(x, x + n);
    item.y.assign(y, y + n);
    item.styles.assign(styles, styles + *nc);
    item.plot_flags = text_of(plot_flags);
    item.text = text_of(legend);
    // The second flag character decides the scale: "011" takes the caller's bounds, while "100"
    // keeps the window's. Bounds taken are stored in the window, so a later call with '0' draws to
    // the same scale, as it does after setscale2d_.
    const bool own_bounds = item.plot_flags.size() < 2 || item.plot_flags[1] != '0';
    if (own_bounds && bounds != nullptr) {
        std::copy(bounds, bounds + 4, w.scale.begin());
    }
    item.bounds = w.scale;
    if (graduations != nullptr) std::copy(graduations, graduations + 4, item.graduations.begin());
    else item.graduations = {2, 10, 2, 10};
    w.items.push_back(std::move(item));
}

// Extents of n values, for a box fitted to the data.
void extent(const std::vector<double> &v, double &lo, double &hi) {
    lo = 0.0, hi = 0.0;
    // Without this flag, the values 3 and 5 would give 0 to 5 instead of 3 to 5. Infinities and
    // NaN are skipped, and 0 to 0 remains if nothing finite is found.
    bool any = false;
    for (double d : v) {
        if (!std::isfinite(d)) continue;
        if (!any || d < lo) lo = d;
        if (!any || d > hi) hi = d;
        any = true;
    }
}

// Chooses the 3D box from the second flag: an odd value takes the caller's box if given, and 0
// reuses that of the latest 3D curve in this picture. In the remaining cases, including 0 with no
// earlier curve, the box is fitted to the data.
std::array<double, 6> box_for(const GraphicsItem &item, const GraphicsWindow &w,
                              const double *given) {
    const int mode = item.flags3[1];
    if (mode % 2 != 0 && given != nullptr) {
        std::array<double, 6> box;
        std::copy(given, given + 6, box.begin());
        return box;
    }
    if (mode == 0) {
        for (auto it = w.items.rbegin(); it != w.items.rend(); ++it)
            if (it->kind == GraphicsItem::Kind::curve3d) return it->box;
    }
    std::array<double, 6> box;
    extent(item.x, box[0], box[1]);
    extent(item.y, box[2], box[3]);
    extent(item.z, box[4], box[5]);
    return box;
}

}  // namespace

// ---- control API -------------------------------------------------------

void set_graphics_directory(const std::string &dir) { graphics().directory = dir; }
std::string graphics_directory() { return graphics().directory; }
void set_redraw_interval(double seconds) {
    // Negative values and NaN both fail the comparison and become 0, which means no waiting.
    graphics().redraw_interval = seconds > 0.0 ? seconds : 0.0;
}

std::vector<int> render_windows() {
    std::vector<int> written;
    for (auto &[number, r] : graphics().windows)
        if (write_files(r)) written.push_back(number);
    return written;
}

std::vector<int> window_numbers() {
    std::vector<int> numbers;
    for (const auto &[number, r] : graphics().windows) numbers.push_back(number);
    return numbers;
}

unsigned long long graphics_revision() { return graphics().revision; }

// Returns a copy, which later drawing does not alter. Unlike record(), asking for an unknown
// number creates nothing.
std::optional<GraphicsWindow> graphics_window(int number) {
    const auto &windows = graphics().windows;
    auto it = windows.find(number);
    if (it == windows.end()) return std::nullopt;
    return it->second.window;
}

bool look_at_graphics_window(int number,
                             const std::function<void(const GraphicsWindow &)> &look) {
    const auto &windows = graphics().windows;
    auto it = windows.find(number);
    if (it == windows.end()) return false;
    look(it->second.window);
    return true;
}

int current_graphics_window() { return graphics().current; }
std::string graphics_driver() { return graphics().driver; }
// A later successful rendering does not clear this; it stays until another error replaces it or
// reset_graphics() is called.
std::string last_render_error() { return graphics().last_error; }

void reset_graphics() {
    // The revision goes on counting: a view never takes new windows for
    // ones it saw.
    const unsigned long long revision = graphics().revision;
    graphics() = GraphicsState{};
    graphics().revision = revision + 1;
}

// Draws a window supplied by the caller, so it needs no directory and leaves the recorded windows,
// their changed flags and their render counts alone.
bool render_window_files(const GraphicsWindow &window, const std::string &png_path,
                         const std::string &svg_path) {
    const std::string error = detail::draw_window_files(window, png_path, svg_path);
    if (!error.empty()) graphics().last_error = error;
    return error.empty();
}

}  // namespace vexil::host

// ---- the routines the scopes call ---------------------------------------
// Nothing may escape into the calling block: a failure to record (memory)
// leaves the picture as it was.

using namespace vexil::host;

extern "C" {

void dr1_(const char *command, const char *name, int *x2, int *x3, int *x4, int *, int *,
          int *, double *, double *, double *, double *, int, int) {
    try {
        driver_command(command, name, x2, x3, x4);
    } catch (...) {
    }
}

// Handled exactly like dr1_; the unnamed parameters are accepted and ignored in both.
void dr_(const char *command, const char *name, int *x2, int *x3, int *x4, int *, int *,
         int *, double *, double *, double *, double *, int, int) {
    try {
        driver_command(command, name, x2, x3, x4);
    } catch (...) {
    }
}

// Does nothing, as records are created on first use by record().
void sciwin_(void) {}

namespace {
// Maps a code to its character: 0 to 9 are digits, 10 to 35 lower case and -10 to -35 upper case,
// so 10 gives 'a' and -11 gives 'B'. Codes outside the table, such as -5 or 50, give '?'.
char character_of(int code) {
    if (code >= 0 && code <= 9) return static_cast<char>('0' + code);
    if (code >= 10 && code <= 35) return static_cast<char>('a' + code - 10);
    if (code <= -10 && code >= -35) return static_cast<char>('A' - code - 10);
    static const char extra[] = "._-+ (),:=/*%#";  // codes 36 ... 49
    if (code >= 36 && code <= 49) return extra[code - 36];
    return '?';
}

// Inverts character_of() by searching its codes. '?' marks an unknown code, so it has none of its
// own; it and other unlisted characters become 40, the space.
int code_of(char c) {
    for (int code = -35; code <= 49; ++code)
        if ((code <= -10 || code >= 0) && character_of(code) == c && c != '?') return code;
    return 40;
}
}  // namespace

// Converts n characters in place: a nonzero direction turns codes into text, zero turns text into
// codes, so "a1 " becomes 10, 1, 40. No terminating NUL is written, and both arrays must hold n
// elements.
void cvstr_(int *n, int *codes, char *text, int *direction) {
    if (n == nullptr || codes == nullptr || text == nullptr || direction == nullptr) return;
    for (int i = 0; i < *n; ++i) {
        if (*direction != 0) text[i] = character_of(codes[i]);
        else codes[i] = code_of(text[i]);
    }
}

void setscale2d_(double *frame, double *bounds, const char *log_flags, int) {
    try {
        WindowRecord &r = current_record();
        // A null frame or bounds keeps the window's earlier values.
        if (frame != nullptr) std::copy(frame, frame + 4, r.window.frame.begin());
        if (bounds != nullptr) std::copy(bounds, bounds + 4, r.window.scale.begin());
        r.window.log_flags = text_of(log_flags);
        note(r, "setscale2d");
    } catch (...) {
    }
}

void plot2d_(double *x, double *y, int *nc, int *np, int *styles, const char *plot_flags,
             const char *legend, double *bounds, int *graduations, int, int) {
    try {
        record_curves(GraphicsItem::Kind::curves, x, y, nc, np, styles, plot_flags, legend,
                      bounds, graduations);
    } catch (...) {
    }
}

void plot2d3_(const char *, double *x, double *y, int *nc, int *np, int *styles,
              const char *plot_flags, const char *legend, double *bounds, int *graduations,
              int, int, int) {
    try {
        record_curves(GraphicsItem::Kind::bars, x, y, nc, np, styles, plot_flags, legend,
                      bounds, graduations);
    } catch (...) {
    }
}

void param3d1_(double *x, double *y, double *z, int *m, int *n, int *colour_flag,
               int *colours, double *theta, double *alpha, const char *legend, int *flags,
               double *box, int) {
    try {
        WindowRecord &r = current_record();
        note(r, "param3d1");
        if (m == nullptr || n == nullptr || *m < 1 || *n < 1 || x == nullptr ||
            y == nullptr || z == nullptr)
            return;
        GraphicsItem item = item_of(GraphicsItem::Kind::curve3d, r.window);
        // m is the number of points per curve and n the number of curves, so x, y and z must each
        // hold m * n values.
        item.np = *m;
        item.nc = *n;
        const std::size_t count = count_of(*n, *m);
        item.x.assign(x, x + count);
        item.y.assign(y, y + count);
        item.z.assign(z, z + count);
        item.colour_flag = colour_flag != nullptr ? *colour_flag : 0;
        if (colours != nullptr) {
            // The length of the colours array depends on the flag: with m = 100 and n = 3, flag 0
            // reads 3 entries and a nonzero flag reads 100. The caller's array must be that long.
            const int k = item.colour_flag != 0 ? *m : *n;
            item.colours.assign(colours, colours + k);
        }
        item.styles = item.colours;
        if (theta != nullptr) item.theta = *theta;
        if (alpha != nullptr) item.alpha = *alpha;
        item.text = text_of(legend);
        if (flags != nullptr) std::copy(flags, flags + 3, item.flags3.begin());
        // Needs the coordinates and flags3 filled in already, and must run before the item is
        // added: otherwise mode 0 would find this very item and return its still empty box.
        item.box = box_for(item, r.window, box);
        r.window.items.push_back(std::move(item));
    } catch (...) {
    }
}

void Legends(int *curves, int *count, const char *text) {
    try {
        WindowRecord &r = current_record();
        note(r, "Legends");
        // The call is already logged at this point, so a legend without curves leaves a command
        // but no item.
        if (count == nullptr || *count < 1 || curves == nullptr) return;
        GraphicsItem item = item_of(GraphicsItem::Kind::legend, r.window);
        item.nc = *count;
        item.styles.assign(curves, curves + *count);
        item.text = text_of(text);
        r.window.items.push_back(std::move(item));
    } catch (...) {
    }
}

void xgrid_(int *style) {
    try {
        WindowRecord &r = current_record();
        note(r, "xgrid");
        GraphicsItem item = item_of(GraphicsItem::Kind::grid, r.window);
        // A null style counts as 1, not as the item's default of 0.
        item.grid_style = style != nullptr ? *style : 1;
        r.window.items.push_back(std::move(item));
    } catch (...) {
    }
}

}  // extern "C"
