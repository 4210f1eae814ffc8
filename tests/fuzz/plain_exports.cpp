/*
 * Calls a library function by its export name with arguments drawn to be awkward. call_plain finds
 * the caller for the name; that caller draws its arguments, passes a text about them to announce,
 * and then calls through a pointer cast to the type declared in vexil.h. The announcement has to
 * come first, because a call that crashes or hangs would leave nothing to report. Functions taking
 * arrays receive the count as drawn, even when negative, with arrays that hold exactly that many
 * entries or none.
 */
#include "plain_exports.h"

#include <map>
#include <memory>
#include <vector>

#include "vexil.h"

namespace vexil::fuzz {

namespace {

// Stands in where hostile_int and hostile_double want a record. All its lengths are 0, so their
// length-relative choice yields -1 to 2.
const Record kNoRecord;

// An array of exactly max(n, 0) entries.
template <class T>
struct Exact {
    std::unique_ptr<T[]> data;
    int n;
    // The trailing () sets all entries to zero. A count of -5 gives n = 0 and a zero-length array,
    // whose pointer is not null but must not be read or written through.
    explicit Exact(int count) : data(new T[count > 0 ? count : 0]()), n(count > 0 ? count : 0) {}
    T *get() { return data.get(); }
};

int hostile_count(Choices &c) {
    // Two entries in twelve are negative and one is zero, so a function must cope with a count
    // that allows no access at all.
    static const std::vector<int> v = {-5, -1, 0, 1, 1, 2, 3, 4, 7, 16, 33, 100};
    return c.pick(v);
}

Exact<int> ints(Choices &c, int n) {
    Exact<int> a(n);
    // Runs to a.n, so a negative count draws nothing.
    for (int i = 0; i < a.n; ++i) a.data[i] = hostile_int(c, kNoRecord);
    return a;
}

Exact<double> reals(Choices &c, int n) {
    Exact<double> a(n);
    for (int i = 0; i < a.n; ++i) a.data[i] = hostile_double(c, kNoRecord);
    return a;
}

template <class T>
std::string list(const Exact<T> &a) {
    std::string s = "[";
    for (int i = 0; i < a.n; ++i) {
        if (i) s += ',';
        // The untaken branch is discarded for each T, so integers print in plain decimal and reals
        // with the 17 digits that restore the same double.
        if constexpr (std::is_same_v<T, int>)
            s += std::to_string(a.data[i]);
        else {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.17g", a.data[i]);
            s += buf;
        }
    }
    return s + "]";
}

std::string real_text(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

using Caller = void (*)(void *, Choices &, const Announce &);

// Kernels of the form f(int *n, int *per_entry, double *in, double *out1, double *out2).
template <class F>
void mapper(void *fn, Choices &c, const Announce &announce) {
    int n = hostile_count(c);
    auto per_entry = ints(c, n);
    auto u = reals(c, n);
    // Output buffers have exactly the count's length, so a write at index n falls outside the
    // allocation.
    Exact<double> a(n), b(n);
    announce("n=" + std::to_string(n) + " ints=" + list(per_entry) + " u=" + list(u));
    // F comes from decltype of the declared function, which needs only the declaration and follows
    // any change to it. The count goes by address, as a local copy that the function may alter
    // without harm to the arrays.
    reinterpret_cast<F>(fn)(&n, per_entry.get(), u.get(), a.get(), b.get());
}

// f(int *n, int *per_entry, double *I, double *Q, double *y).
template <class F>
void demapper(void *fn, Choices &c, const Announce &announce) {
    int n = hostile_count(c);
    auto per_entry = ints(c, n);
    // Separate declarators are evaluated in order, so i is always drawn before q.
    auto i = reals(c, n), q = reals(c, n);
    Exact<double> y(n);
    announce("n=" + std::to_string(n) + " ints=" + list(per_entry) + " I=" + list(i) +
             " Q=" + list(q));
    reinterpret_cast<F>(fn)(&n, per_entry.get(), i.get(), q.get(), y.get());
}

void genint_kernel(void *fn, Choices &c, const Announce &announce) {
    int n = hostile_count(c);
    auto bits = ints(c, n), formats = ints(c, n);
    Exact<double> y(n);
    announce("n=" + std::to_string(n) + " b=" + list(bits) + " m=" + list(formats));
    reinterpret_cast<decltype(&genintv_c)>(fn)(&n, bits.get(), formats.get(), y.get());
}

void comp_kernel(void *fn, Choices &c, const Announce &announce) {
    int n = hostile_count(c);
    auto a = reals(c, n), u = reals(c, n);
    Exact<double> y(n);
    announce("n=" + std::to_string(n) + " a=" + list(a) + " u=" + list(u));
    reinterpret_cast<decltype(&compv_c)>(fn)(&n, a.get(), u.get(), y.get());
}

void noise_kernel(void *fn, Choices &c, const Announce &announce) {
    int n = hostile_count(c);
    // Half the draws stay in -1 to 4, around the modes that the tests below tell apart; the rest
    // may be any int.
    int mode = c.one_in(2) ? c.between(-1, 4) : hostile_int(c, kNoRecord);
    auto dev = reals(c, n), mean = reals(c, n);
    Exact<double> out1(n), out2(n);
    // A buffer the mode does not write may be absent: the first in mode 1,
    // the second in mode 0, both in any other mode.
    const bool writes_first = mode == 0 || mode == 2, writes_second = mode == 1 || mode == 2;
    // For a buffer the mode writes, the test stops early and makes no draw. Otherwise the buffer
    // is null one time in three. Mode 0, for instance, always gets out1 but may lack out2, while
    // mode 2 gets both.
    const bool first = writes_first || !c.one_in(3);
    const bool second = writes_second || !c.one_in(3);
    announce("count=" + std::to_string(n) + " mode=" + std::to_string(mode) + " dev=" +
             list(dev) + " mean=" + list(mean) + (first ? "" : " out1=null") +
             (second ? "" : " out2=null"));
    reinterpret_cast<decltype(&noiseblkv_c)>(fn)(&n, &mode, dev.get(), mean.get(),
                                                  first ? out1.get() : nullptr,
                                                  second ? out2.get() : nullptr);
}

void carrier_kernel(void *fn, Choices &c, const Announce &announce) {
    int n = hostile_count(c);
    int mode = c.one_in(2) ? c.between(0, 3) : hostile_int(c, kNoRecord);
    double amplitude = hostile_double(c, kNoRecord), step = hostile_double(c, kNoRecord);
    double phase = hostile_double(c, kNoRecord);
    Exact<double> out(n);
    announce("n=" + std::to_string(n) + " A=" + real_text(amplitude) + " mode=" +
             std::to_string(mode) + " w=" + real_text(step) + " phase=" + real_text(phase));
    // The argument order differs from the order of drawing: out comes before phase. The scalars go
    // by address and were put into the text beforehand, so it shows the values as they were before
    // the call.
    reinterpret_cast<decltype(&cwr_c)>(fn)(&n, &amplitude, &mode, &step, out.get(), &phase);
}

void factorisation(void *fn, Choices &c, const Announce &announce) {
    // Lengths with many small factors, large primes and the int limits.
    static const std::vector<int> lengths = {
        0, 1, -1, 16, 1000, 60, 2147483647, -2147483647 - 1, 2147483646, 1 << 30,
        65536 * 3 * 3, 2 * 3 * 5 * 7 * 11 * 13 * 17 * 19, 1073741789, 43046721, 1 << 28};
    // The lowest int in the table is written as -2147483647 - 1 because 2147483648 does not fit an
    // int literal. The products, such as 9699690 for the primes up to 19, stay within int.
    int n = c.one_in(2) ? c.pick(lengths) : hostile_int(c, kNoRecord);
    // Both start with arbitrary values instead of zero, so a result that depends on what they held
    // beforehand can show up.
    int lw = hostile_int(c, kNoRecord), ierr = hostile_int(c, kNoRecord);
    announce("n=" + std::to_string(n) + " lw=" + std::to_string(lw) +
             " ierr=" + std::to_string(ierr));
    reinterpret_cast<decltype(&d)>(fn)(&n, &lw, &ierr);
}

cmplx_t any_complex(Choices &c) {
    // Braces evaluate from left to right, so the first part is drawn before the second on every
    // compiler. Parentheses around function arguments would not promise that.
    return cmplx_t{hostile_double(c, kNoRecord), hostile_double(c, kNoRecord)};
}

void complex_helper(const char *name, void *fn, Choices &c, const Announce &announce) {
    // Both operands are drawn for each helper, even one that takes only a or nothing of either, so
    // the text has one form.
    const cmplx_t a = any_complex(c), b = any_complex(c);
    announce(std::string(name) + " a=(" + real_text(a.re) + "," + real_text(a.im) + ") b=(" +
             real_text(b.re) + "," + real_text(b.im) + ")");
    const std::string n = name;
    // Storing into a volatile makes each result used, so the compiler cannot discard it.
    volatile double sink = 0.0;
    // At most one comparison holds, and it selects the cast. The name must belong to fn, since
    // calling through the wrong function type is undefined.
    if (n == "real") sink = reinterpret_cast<decltype(&real)>(fn)(a);
    if (n == "imag") sink = reinterpret_cast<decltype(&imag)>(fn)(a);
    if (n == "cmplx") sink = reinterpret_cast<decltype(&cmplx)>(fn)(a.re, a.im).re;
    if (n == "add_cmplx") sink = reinterpret_cast<decltype(&add_cmplx)>(fn)(a, b).im;
    if (n == "mul_cmplx") sink = reinterpret_cast<decltype(&mul_cmplx)>(fn)(a, b).re;
    if (n == "cmplx_tab") {
        const int w = hostile_int(c, kNoRecord);
        // Three different arguments from one draw: w = 5 gives 5, -6 and 4.
        sink = reinterpret_cast<decltype(&cmplx_tab)>(fn)(w, ~w, w ^ 1).w1;
    }
    (void)sink;
}

}  // namespace

// Returns true once a caller for the name has run, and false for an unknown name, without touching
// c or calling announce. The function pointer must be the export of that very name, because the
// name alone decides the type it is called with.
bool call_plain(const std::string &name, void *function, Choices &c, const Announce &announce) {
    static const std::map<std::string, Caller> callers = {
        {"genintv_c", genint_kernel},
        {"modpskv_c", mapper<decltype(&modpskv_c)>},
        {"modqamv_c", mapper<decltype(&modqamv_c)>},
        {"demodpskv_c", demapper<decltype(&demodpskv_c)>},
        {"demodqamv_c", demapper<decltype(&demodqamv_c)>},
        {"compv_c", comp_kernel},
        {"noiseblkv_c", noise_kernel},
        {"cwr_c", carrier_kernel},
        {"d", factorisation},
    };
    // Keep this list in step with the comparisons in complex_helper: a name found only here would
    // be announced and reported as handled without any call.
    static const std::vector<std::string> helpers = {"real",      "imag",      "cmplx",
                                                     "add_cmplx", "mul_cmplx", "cmplx_tab"};
    if (auto it = callers.find(name); it != callers.end()) {
        it->second(function, c, announce);
        return true;
    }
    for (auto &h : helpers)
        if (h == name) {
            complex_helper(h.c_str(), function, c, announce);
            return true;
        }
    return false;
}

}  // namespace vexil::fuzz
