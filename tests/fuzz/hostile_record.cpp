/*
 * Builds the data that a fuzz case hands to a block and prints it on one line. All randomness
 * comes from the caller's Choices, so a seed gives the same record only while the number and order
 * of draws stay as they are; adding or swapping one shifts the values drawn after it.
 * fitting_record and anything start from an empty record, while near_default, beyond_counts and
 * below_layout change a copy they receive by value. Modest helpers feed the plausible records;
 * hostile_int and hostile_double feed the extreme ones and may measure a value against the record
 * as it stands at that moment.
 */
#include "hostile_record.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace vexil::fuzz {

namespace {

constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Widths, counts and boundaries at which integer arithmetic in a block
// typically breaks: shifts by 31 and 32, 2^16 channels, the int limits.
const std::vector<int> kEdgeInts = {
    0, -1, 1, 2, 3, 7, 8, 15, 16, 31, 32, 33, 63, 64, 255, 256, 1000, 4096, 65535, 65536,
    1 << 20, 1 << 30, kIntMax, kIntMax - 1, kIntMin, kIntMin + 1, -2, -31, -32, -65536};

// The large values straddle the limits of int: 2147483647.0 still converts, 2147483648.0 and
// -2147483649.0 no longer do. With 2.7 and -2.7, truncation (2, -2) and rounding (3, -3) give
// different results.
const std::vector<double> kEdgeDoubles = {
    0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 3.0, -2.7, 2.7, 1e-300, -1e-300, 1e300, -1e300,
    1e121, 2147483647.0, 2147483648.0, -2147483649.0, 4294967296.0, 1e10, 65535.0,
    std::numeric_limits<double>::quiet_NaN(), kInf, -kInf,
    std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()};

// The record's own lengths, so that a value can sit exactly at or one past
// the end of an array.
std::vector<int> lengths_of(const Record &r) {
    // Holds at least these seven entries even for an empty record, so pick never divides by a size
    // of zero.
    std::vector<int> n = {static_cast<int>(r.z.size()), static_cast<int>(r.x.size()),
                          static_cast<int>(r.rpar.size()), static_cast<int>(r.ipar.size()),
                          static_cast<int>(r.evout.size()), static_cast<int>(r.in.size()),
                          static_cast<int>(r.out.size())};
    for (auto &p : r.in) n.push_back(static_cast<int>(p.size()));
    for (auto &p : r.out) n.push_back(static_cast<int>(p.size()));
    return n;
}

int small_positive(Choices &c) {
    // Repetition sets the weights: 1 comes up four times in eleven, 2 three times, and 3, 4, 0 and
    // 8 once each.
    static const std::vector<int> v = {1, 1, 1, 1, 2, 2, 2, 3, 4, 0, 8};
    return c.pick(v);
}

double modest_double(Choices &c) {
    static const std::vector<double> v = {0.0, 0.0, 1.0, 1.0, 0.5, 2.0, -1.0, 0.25, 3.0, 10.0};
    // One draw in three gives a quarter step from -2 to 2, such as -7 / 4 = -1.75, which a double
    // holds exactly.
    if (c.one_in(3)) return static_cast<double>(c.between(-8, 8)) / 4.0;
    return c.pick(v);
}

// A port size of a fitting record: the common size most of the time, so
// that blocks asking for equal ports accept the record.
int port_length(Choices &c, int common) {
    // Four ports in five get the common size. The fifth picks from the table and may still land on
    // the common size.
    if (!c.one_in(5)) return common;
    static const std::vector<int> v = {1, 2, 4, 8, 16, 32};
    return c.pick(v);
}

void fill_ports(Choices &c, std::vector<std::vector<double>> &ports, int count, int common,
                bool inputs) {
    ports.assign(static_cast<size_t>(count), {});
    for (auto &p : ports) {
        p.assign(static_cast<size_t>(port_length(c, common)), 0.0);
        // Only inputs draw values. Outputs stay at zero and use up no draws beyond their length.
        if (inputs)
            for (auto &v : p) v = modest_double(c);
    }
}

std::vector<double> doubles(Choices &c, int n, bool modest) {
    // n must not be negative, because the cast would turn it into a huge size.
    std::vector<double> v(static_cast<size_t>(n));
    for (auto &e : v) e = modest ? modest_double(c) : c.pick(kEdgeDoubles);
    return v;
}

}  // namespace

const char *kind_name(Kind k) {
    switch (k) {
        case Kind::layout_default: return "layout default";
        case Kind::fitting: return "fitting";
        case Kind::beyond_counts: return "beyond-counts";
        case Kind::below_layout: return "below-layout";
        case Kind::anything: return "anything";
    }
    // Reached only by a value outside the enumeration. The switch has no default label, so
    // compilers can warn when a new Kind lacks its name.
    return "?";
}

int hostile_int(Choices &c, const Record &r) {
    switch (c.below(4)) {
        case 0: return c.pick(kEdgeInts);
        case 1: {  // exactly at, or just past, one of the record's lengths
            const int n = c.pick(lengths_of(r));
            // With an ipar of length 3 this gives 2, 3, 4 or 5: the last valid index, the length
            // itself, and one or two past it. For an empty record the range is -1 to 2.
            return n + c.between(-1, 2);
        }
        case 2: return c.between(-4, 40);
        // Keeps the low 32 bits of the draw, so any int can appear, negative ones about half the
        // time.
        default: return static_cast<int>(static_cast<uint32_t>(c.bits()));
    }
}

double hostile_double(Choices &c, const Record &r) {
    switch (c.below(4)) {
        case 0:
        case 1: return c.pick(kEdgeDoubles);
        // Whole numbers held as reals, including those near the record's lengths, reach code that
        // turns a real into a count or an index.
        case 2: return static_cast<double>(hostile_int(c, r));
        default: {
            // Any bit pattern: subnormals, NaNs with payloads, huge values.
            const uint64_t b = c.bits();
            double d;
            static_assert(sizeof d == sizeof b);
            // Copying the bytes reinterprets the bits without breaking the aliasing rules, as a
            // pointer cast would.
            __builtin_memcpy(&d, &b, sizeof d);
            return d;
        }
    }
}

Record fitting_record(Choices &c, Form form) {
    static const std::vector<int> array_lengths = {0, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32};
    static const std::vector<int> common_sizes = {1, 1, 2, 3, 4, 8, 16};
    Record r;
    r.form = form;
    // Uniform parameters (every count 1, every length 2, ...) are what makes
    // a record self-consistent without knowing its layout: sums of n equal
    // lengths then match ports of n times that size often enough.
    const bool uniform = c.one_in(2);
    // Drawn even when the record is not uniform, where it goes unused. In a uniform record with
    // common_int 2 and three parameters, ipar becomes {2, 2, 2}.
    const int common_int = small_positive(c);
    r.ipar.resize(static_cast<size_t>(c.pick(array_lengths)));
    for (auto &v : r.ipar) v = uniform ? common_int : small_positive(c);
    r.rpar = doubles(c, c.pick(array_lengths), true);
    r.z = doubles(c, c.pick(array_lengths), true);
    // Half the records start from zero states. They are cleared after being drawn, so the length
    // stays as chosen.
    if (c.one_in(2))
        for (auto &v : r.z) v = 0.0;
    if (c.one_in(4)) {
        r.x = doubles(c, c.between(1, 4), true);
        // xd must keep the length of x, here and wherever x is resized.
        r.xd.assign(r.x.size(), 0.0);
    }
    // Inputs and outputs share this one size, so blocks that need input and output ports to match
    // still accept many records.
    const int common = c.pick(common_sizes);
    fill_ports(c, r.in, c.between(0, 4), common, true);
    fill_ports(c, r.out, c.between(1, 3), common, false);
    r.evout.assign(static_cast<size_t>(c.between(0, 3)), 0.0);
    r.nevprt = c.between(0, 3);
    return r;
}

// Changes values only; each array and port keeps its length, and x and the outputs stay as they
// came.
Record near_default(Choices &c, Record r) {
    for (auto &p : r.in)
        for (auto &v : p) v = modest_double(c);
    if (c.one_in(2))
        for (auto &v : r.z) v = modest_double(c);
    // A parameter of 4 becomes 3 or 5. The emptiness test must come before the index, because
    // below(0) would divide by zero.
    if (c.one_in(3) && !r.ipar.empty()) r.ipar[c.below(r.ipar.size())] += c.one_in(2) ? 1 : -1;
    if (c.one_in(3) && !r.rpar.empty()) r.rpar[c.below(r.rpar.size())] = modest_double(c);
    r.nevprt = c.between(0, 3);
    return r;
}

Record beyond_counts(Choices &c, Record r) {
    const int changes = c.between(1, 3);
    // Changes build on each other: after a port has grown to 4097, a later round may set a
    // parameter to 4098. A round that meets an empty array may change nothing, and two rounds may
    // hit the same entry.
    for (int i = 0; i < changes; ++i) {
        switch (c.below(6)) {
            case 0:
            case 1:
                if (!r.ipar.empty()) r.ipar[c.below(r.ipar.size())] = hostile_int(c, r);
                break;
            case 2:
                if (!r.rpar.empty()) r.rpar[c.below(r.rpar.size())] = hostile_double(c, r);
                break;
            case 3:
                if (!r.z.empty()) r.z[c.below(r.z.size())] = hostile_double(c, r);
                break;
            case 4: {  // a port much larger than the parameters say
                auto &ports = c.one_in(2) ? r.in : r.out;
                if (ports.empty()) break;
                static const std::vector<int> big = {64, 100, 255, 256, 1000, 1024, 4097};
                auto &p = ports[c.below(ports.size())];
                // Replaces the whole port, so its former values are lost. The parameters stay
                // untouched, which is what makes the port disagree with them.
                p.assign(static_cast<size_t>(c.pick(big)), 0.5);
                break;
            }
            default:
                if (!r.in.empty()) {
                    auto &p = r.in[c.below(r.in.size())];
                    if (!p.empty()) p[c.below(p.size())] = hostile_double(c, r);
                }
                // Set on each pass through this case, even if there was no input to change.
                r.nevprt = hostile_int(c, r);
                break;
        }
    }
    return r;
}

Record below_layout(Choices &c, Record r) {
    auto cut = [&c](auto &v) {
        // below(size) is less than size, so a non-empty vector always gets shorter: length 3
        // becomes 0, 1 or 2. An empty one is left alone.
        if (!v.empty()) v.resize(c.below(v.size()));
    };
    switch (c.below(7)) {
        case 0: cut(r.ipar); break;
        case 1: cut(r.rpar); break;
        case 2: cut(r.z); break;
        case 3:
            cut(r.x);
            // Follows the length cut has just chosen; a second cut would draw another and part the
            // two arrays.
            r.xd.resize(r.x.size());
            break;
        // Cutting the outer vector drops whole ports from the end, whereas the next case shortens
        // a single port.
        case 4: c.one_in(2) ? cut(r.in) : cut(r.out); break;
        case 5: {  // a port of size 0, or one entry short
            auto &ports = c.one_in(2) ? r.in : r.out;
            if (ports.empty()) break;
            cut(ports[c.below(ports.size())]);
            break;
        }
        default: cut(r.evout); break;
    }
    return r;
}

Record anything(Choices &c, Form form) {
    Record r;
    r.form = form;
    r.ipar.resize(c.below(12));
    // The other arrays are still empty here, so values chosen relative to a length can only refer
    // to 0 or to the size of ipar.
    for (auto &v : r.ipar) v = hostile_int(c, r);
    r.rpar = doubles(c, static_cast<int>(c.below(12)), false);
    r.z = doubles(c, static_cast<int>(c.below(12)), false);
    r.x = doubles(c, static_cast<int>(c.below(3)), false);
    r.xd.assign(r.x.size(), 0.0);
    r.in.resize(c.below(4));
    for (auto &p : r.in) p = doubles(c, static_cast<int>(c.below(9)), false);
    r.out.resize(c.below(4));
    for (auto &p : r.out) p.assign(c.below(9), 0.0);
    r.evout.assign(c.below(3), 0.0);
    // Drawn last, when all arrays exist, so it can land next to any of their lengths.
    r.nevprt = hostile_int(c, r);
    return r;
}

namespace {

void append(std::string &s, double v) {
    char buf[40];
    // C libraries may print a NaN with a sign or a payload; a fixed word keeps the line the same
    // everywhere.
    if (std::isnan(v))
        std::snprintf(buf, sizeof buf, "nan");
    else
        std::snprintf(buf, sizeof buf, "%.17g", v);
    s += buf;
}

void append(std::string &s, int v) { s += std::to_string(v); }

// Leaves a comma after the list, so another member must follow it. The element type selects the
// append overload.
template <class T>
void append_list(std::string &s, const char *name, const std::vector<T> &v) {
    s += '"';
    s += name;
    s += "\":[";
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) s += ',';
        append(s, v[i]);
    }
    s += "],";
}

}  // namespace

std::string describe(const Record &r) {
    std::string s = "{\"form\":\"";
    s += r.form == Form::record ? "record" : "arglist";
    s += "\",";
    append_list(s, "ipar", r.ipar);
    append_list(s, "rpar", r.rpar);
    append_list(s, "z", r.z);
    append_list(s, "x", r.x);
    s += "\"in\":[";
    for (size_t i = 0; i < r.in.size(); ++i) {
        if (i) s += ',';
        std::string one;
        append_list(one, "", r.in[i]);
        // With an empty name, {1, 2} gives "":[1,2], which is nine characters. Skipping the first
        // three and dropping the last comma leaves the five of [1,2].
        s += one.substr(3, one.size() - 4);  // the bare list
    }
    s += "],\"out\":[";
    for (size_t i = 0; i < r.out.size(); ++i) {
        if (i) s += ',';
        s += std::to_string(r.out[i].size());
    }
    s += "],\"nevout\":" + std::to_string(r.evout.size());
    s += ",\"nevprt\":" + std::to_string(r.nevprt) + "}";
    return s;
}

}  // namespace vexil::fuzz
