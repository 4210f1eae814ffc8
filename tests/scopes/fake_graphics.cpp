// Recording graphics routines.  The test program exports them, so the
// library loaded by name calls these instead of the host's.
#include "fake_graphics.h"

#include <gtest/gtest.h>

#include <sstream>

#include "vexil_platform.h"

namespace vexil::test {

// Records graphics calls in place of drawing them. Each exported routine formats its scalars and
// strings into a line, copies the arrays worth checking into a GraphicsCall, and appends that to
// the single list behind fake_graphics(). The list is shared by the routines and the tests that
// read it and grows until reset_fake_graphics() replaces the state, so a test resets first, drives
// the scope, then compares lines() or named(). Two kinds of call also answer the caller: "xget"
// writes the current window and cvstr_ writes the converted text.
FakeGraphics &fake_graphics() {
    static FakeGraphics g;
    return g;
}

// Assigning a new object empties the state in place, so a reference obtained from fake_graphics()
// stays usable, while references to earlier recorded calls do not.
void reset_fake_graphics(int current_window) {
    fake_graphics() = FakeGraphics{};
    fake_graphics().current_window = current_window;
}

std::vector<std::string> FakeGraphics::lines() const {
    std::vector<std::string> out;
    for (const auto &c : calls) out.push_back(c.line);
    return out;
}

// Matches the whole first word, not just a prefix: the routine must be followed by a space or be
// the entire line. Asking for "plot2d" therefore leaves out "plot2d3 gnn ...", and "sciwin",
// recorded without arguments, is found by the equality test.
std::vector<GraphicsCall> FakeGraphics::named(const std::string &routine) const {
    std::vector<GraphicsCall> out;
    for (const auto &c : calls)
        if (c.line.rfind(routine + " ", 0) == 0 || c.line == routine) out.push_back(c);
    return out;
}

namespace {

// Lower case counts up from 10 and upper case mirrors it below zero: -10 gives 'A' + 10 - 10 = 'A'
// and -35 gives 'Z'. A code outside the ranges, such as -5, becomes a space here, where the host's
// own cvstr_ is expected to give '?'.
char character_of(int code) {
    if (code >= 0 && code <= 9) return static_cast<char>('0' + code);
    if (code >= 10 && code <= 35) return static_cast<char>('a' + code - 10);
    if (code <= -10 && code >= -35) return static_cast<char>('A' - code - 10);
    if (code == 36) return '.';
    return ' ';
}

// Building a std::string from a null pointer is undefined, so null gets a visible marker that a
// line comparison can show.
std::string str(const char *s) { return s != nullptr ? s : "<null>"; }

// The values are copied because the caller may reuse its arrays once the routine returns. A null
// pointer gives an empty vector, which a test can tell apart from an array of zeros; otherwise p
// must hold n values.
std::vector<double> copy(const double *p, std::size_t n) {
    return p != nullptr ? std::vector<double>(p, p + n) : std::vector<double>{};
}
std::vector<int> copy(const int *p, std::size_t n) {
    return p != nullptr ? std::vector<int>(p, p + n) : std::vector<int>{};
}

// The driver commands: the scopes use at most three of the int pointers;
// everything after them must be null and the lengths 0.
void driver(const char *routine, const char *command, const char *name, int *x2, int *x3,
            int *x4, int *x5, int *x6, int *x7, double *d1, double *d2, double *d3,
            double *d4, int l1, int l2) {
    // EXPECT rather than ASSERT: a wrong argument fails the test, yet the call is still recorded
    // and the sequence stays complete.
    EXPECT_TRUE(x5 == nullptr && x6 == nullptr && x7 == nullptr) << routine << " " << str(command);
    EXPECT_TRUE(d1 == nullptr && d2 == nullptr && d3 == nullptr && d4 == nullptr);
    EXPECT_EQ(l1, 0);
    EXPECT_EQ(l2, 0);
    std::ostringstream line;
    line << routine << " " << str(command) << " " << str(name);
    GraphicsCall call;
    // x2 is an input and goes into the line; x3 receives the window number. The outputs are not
    // printed, since before the call they hold whatever the caller left there. x4 only has to be
    // present and is not written.
    if (str(command) == "xget") {
        // &0, then two outputs.
        EXPECT_NE(x3, nullptr);
        EXPECT_NE(x4, nullptr);
        if (x2 != nullptr) line << " " << *x2;
        if (x3 != nullptr) *x3 = fake_graphics().current_window;
    } else {
        // Prints the integers up to the first null pointer, so "xset" "wdim" with 320 and 240 is
        // recorded as "dr1 xset wdim 320 240".
        for (int *p : {x2, x3, x4}) {
            if (p == nullptr) break;
            line << " " << *p;
        }
        // The loop stops at a null x2, so later values would vanish from the line; this turns that
        // case into a failure.
        EXPECT_TRUE(x2 != nullptr || (x3 == nullptr && x4 == nullptr));
    }
    call.line = line.str();
    fake_graphics().calls.push_back(call);
}

}  // namespace
}  // namespace vexil::test

using vexil::test::GraphicsCall;
using vexil::test::fake_graphics;

extern "C" {

// C linkage keeps the plain symbol name that a lookup by name needs. dr1_ and dr_ share one body
// and differ only in the first word recorded, which lets a test check which of them was called.
void dr1_(const char *command, const char *name, int *x2, int *x3, int *x4, int *x5, int *x6,
          int *x7, double *d1, double *d2, double *d3, double *d4, int l1, int l2) {
    vexil::test::driver("dr1", command, name, x2, x3, x4, x5, x6, x7, d1, d2, d3, d4, l1, l2);
}

void dr_(const char *command, const char *name, int *x2, int *x3, int *x4, int *x5, int *x6,
         int *x7, double *d1, double *d2, double *d3, double *d4, int l1, int l2) {
    vexil::test::driver("dr", command, name, x2, x3, x4, x5, x6, x7, d1, d2, d3, d4, l1, l2);
}

namespace {
void record_line(std::string line) {
    GraphicsCall call;
    call.line = std::move(line);
    fake_graphics().calls.push_back(call);
}
}  // namespace

void sciwin_(void) { record_line("sciwin"); }

// Converts codes to text whatever the direction, which is only recorded. Exactly *n characters are
// written with no terminator, so call.text is built from the length; the codes themselves are kept
// in styles.
void cvstr_(int *n, int *codes, char *text, int *direction) {
    GraphicsCall call;
    call.line = "cvstr " + std::to_string(*n) + " " + std::to_string(*direction);
    call.styles.assign(codes, codes + *n);
    for (int i = 0; i < *n; ++i) text[i] = vexil::test::character_of(codes[i]);
    call.text.assign(text, static_cast<std::size_t>(*n));
    fake_graphics().calls.push_back(call);
}

// The frame is kept in x, as GraphicsCall has no field of its own for it. The length goes into the
// line instead of being checked against 0.
void setscale2d_(double *frame, double *bounds, const char *log_flags, int len) {
    GraphicsCall call;
    call.line = "setscale2d " + vexil::test::str(log_flags) + " " + std::to_string(len);
    call.x = vexil::test::copy(frame, 4);
    call.bounds = vexil::test::copy(bounds, 4);
    fake_graphics().calls.push_back(call);
}

namespace {
GraphicsCall curves_call(const std::string &head, double *x, double *y, int *nc, int *np,
                         int *styles, const char *flags, const char *legend, double *bounds,
                         int *graduations) {
    GraphicsCall call;
    call.line = head + " " + std::to_string(*nc) + " " + std::to_string(*np) + " " +
                vexil::test::str(flags) + " [" + vexil::test::str(legend) + "]";
    // Each factor is widened before multiplying, so the product is not limited to the int range.
    // With nc = 2 and np = 3, six values are copied from x and from y, but only two styles, one
    // for each curve.
    const std::size_t n = static_cast<std::size_t>(*nc) * static_cast<std::size_t>(*np);
    call.nc = *nc;
    call.np = *np;
    call.x = vexil::test::copy(x, n);
    call.y = vexil::test::copy(y, n);
    call.styles = vexil::test::copy(styles, static_cast<std::size_t>(*nc));
    call.bounds = vexil::test::copy(bounds, 4);
    call.graduations = vexil::test::copy(graduations, 4);
    call.text = vexil::test::str(legend);
    return call;
}
}  // namespace

void plot2d_(double *x, double *y, int *nc, int *np, int *styles, const char *flags,
             const char *legend, double *bounds, int *graduations, int l1, int l2) {
    EXPECT_EQ(l1, 0);
    EXPECT_EQ(l2, 0);
    fake_graphics().calls.push_back(
        curves_call("plot2d", x, y, nc, np, styles, flags, legend, bounds, graduations));
}

void plot2d3_(const char *mode, double *x, double *y, int *nc, int *np, int *styles,
              const char *flags, const char *legend, double *bounds, int *graduations, int l1,
              int l2, int l3) {
    EXPECT_EQ(l1, 0);
    EXPECT_EQ(l2, 0);
    EXPECT_EQ(l3, 0);
    // The mode joins the routine name ahead of the counts, giving a line such as "plot2d3 gnn 1 4
    // ...".
    fake_graphics().calls.push_back(curves_call("plot2d3 " + vexil::test::str(mode), x, y, nc,
                                                np, styles, flags, legend, bounds,
                                                graduations));
}

void param3d1_(double *x, double *y, double *z, int *m, int *n, int *colour_flag,
               int *colours, double *theta, double *alpha, const char *legend, int *flags,
               double *box, int len) {
    EXPECT_EQ(len, 0);
    GraphicsCall call;
    call.line = "param3d1 " + std::to_string(*m) + " " + std::to_string(*n) + " " +
                std::to_string(*colour_flag) + " [" + vexil::test::str(legend) + "]";
    const std::size_t count = static_cast<std::size_t>(*m) * static_cast<std::size_t>(*n);
    // The first count is stored as points and the second as curves, so tests read np and nc the
    // same way as for the plane plots.
    call.np = *m;
    call.nc = *n;
    call.colour_flag = *colour_flag;
    call.x = vexil::test::copy(x, count);
    call.y = vexil::test::copy(y, count);
    call.z = vexil::test::copy(z, count);
    call.styles = vexil::test::copy(colours, static_cast<std::size_t>(*m));
    call.theta = *theta;
    call.alpha = *alpha;
    call.flags = vexil::test::copy(flags, 3);
    call.box = vexil::test::copy(box, 6);
    call.text = vexil::test::str(legend);
    fake_graphics().calls.push_back(call);
}

void Legends(int *styles, int *count, const char *text) {
    GraphicsCall call;
    call.line = "Legends " + std::to_string(*styles) + " " + std::to_string(*count) + " [" +
                vexil::test::str(text) + "]";
    fake_graphics().calls.push_back(call);
}

void xgrid_(int *style) {
    record_line("xgrid " + std::to_string(*style));
}

}  // extern "C"
