// Reading values out of a diagram's JSON: numbers and expressions of the
// context, lists, counts, and where each comes from for messages.  Shared
// by the diagram reader and the block layouts.
#ifndef VEXIL_SIM_DIAGRAM_VALUES_H
#define VEXIL_SIM_DIAGRAM_VALUES_H

#include <cctype>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analyses.h"
#include "diagram.h"
#include "expressions.h"
#include "vexil_common/integers.h"

namespace vexil::sim {

using Json = nlohmann::ordered_json;

// No vector or port of a diagram needs more values than this; a larger one
// is a typing error that would otherwise exhaust memory.
constexpr double kMaxLength = 1 << 26;

// Where a value comes from, for messages.
struct Where {
    const std::string &file;
    std::string block;
    std::string field;

    [[noreturn]] void fail(const std::string &message) const {
        throw DiagramError(diagram_message(file, block, field, message));
    }
    Where sub(const std::string &name) const {
        return Where{file, block, field.empty() ? name : field + "." + name};
    }
};

// A block's parameter, named as the catalogue names it and placed by its
// slot: "FILE: block 'B', parameter 'M' (ipar[0]): message".
struct ParameterWhere {
    const std::string &file;
    std::string block;
    std::string parameter;
    std::string slot;  // "ipar[3]"; empty for a parameter without one

    [[noreturn]] void fail(const std::string &message) const {
        throw DiagramError(parameter_message(file, block, parameter, slot, message));
    }
};

class Evaluator {
public:
    explicit Evaluator(Expressions &expressions) : expr_(expressions) {}

    double number(const Json &j, const Where &w) {
        double v = 0.0;
        if (j.is_number()) {
            v = j.get<double>();
        } else if (j.is_string()) {
            try {
                v = expr_.evaluate(j.get<std::string>());
            } catch (const std::runtime_error &e) {
                w.fail(e.what());
            }
        } else {
            w.fail("expected a number or an expression, found " + std::string(j.type_name()));
        }
        if (!std::isfinite(v)) w.fail("the value is not a finite number");
        return v;
    }

    int integer(const Json &j, const Where &w, int lowest = INT32_MIN) {
        const double v = number(j, w);
        if (v != std::floor(v)) w.fail("expected an integer, found " + format(v));
        if (v < lowest || v > INT32_MAX)
            w.fail("the value " + format(v) + " is out of range (at least " +
                   std::to_string(lowest) + ")");
        return vexil::to_int(v);  // exact: checked whole and in range
    }

    int count(const Json &j, const Where &w) {
        const int n = integer(j, w, 0);
        if (n > kMaxLength) w.fail("the count " + std::to_string(n) + " is too large");
        return n;
    }

    // A scalar, or a list of items: numbers, expressions,
    // {"repeat": n, "value": v} and {"from": a, "to": b, "count": n}.
    std::vector<double> vector(const Json &j, const Where &w) {
        std::vector<double> out;
        if (!j.is_array()) {
            append_item(j, w, out);
            return out;
        }
        for (std::size_t i = 0; i < j.size(); ++i) append_item(j[i], w, out);
        return out;
    }

    std::vector<int> int_vector(const Json &j, const Where &w) {
        std::vector<int> out;
        for (double v : vector(j, w)) {
            if (v != std::floor(v) || v < INT32_MIN || v > INT32_MAX)
                w.fail("expected integers, found " + format(v));
            out.push_back(vexil::to_int(v));
        }
        return out;
    }

    // For a value written as an expression, the context variables it reads
    // and their values, for a message about the value: " (from frames =
    // -5)"; empty for a number or an expression that reads none.
    std::string context_of(const Json &j) const {
        if (!j.is_string()) return "";
        const std::string text = j.get<std::string>();
        std::string read;
        for (const std::string &name : expr_.names()) {
            const std::size_t at = text.find(name);
            const auto word = [&](std::size_t i) {
                return i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_');
            };
            bool found = false;
            for (std::size_t i = at; i != std::string::npos && !found; i = text.find(name, i + 1))
                found = (i == 0 || !word(i - 1)) && !word(i + name.size());
            if (found) read += (read.empty() ? "" : ", ") + name + " = " + format(expr_.get(name));
        }
        return read.empty() ? "" : " (from " + read + ")";
    }

    static std::string format(double v) {
        std::ostringstream s;
        s.precision(17);
        s << v;
        return s.str();
    }

private:
    void append_item(const Json &item, const Where &w, std::vector<double> &out) {
        if (!item.is_object()) {
            out.push_back(number(item, w));
            return;
        }
        if (item.contains("repeat")) {
            check_keys(item, {"repeat", "value"}, w);
            if (!item.contains("value")) w.fail("a repeat item needs 'value'");
            const int n = count(item["repeat"], w);
            const double v = number(item["value"], w);
            grow(out, n, w);
            out.insert(out.end(), n, v);
        } else if (item.contains("from")) {
            check_keys(item, {"from", "to", "count"}, w);
            if (!item.contains("to") || !item.contains("count"))
                w.fail("a range item needs 'from', 'to' and 'count'");
            const double a = number(item["from"], w), b = number(item["to"], w);
            const int n = count(item["count"], w);
            grow(out, n, w);
            for (int i = 0; i < n; ++i)
                out.push_back(n == 1 ? a : a + (b - a) * (static_cast<double>(i) / (n - 1)));
        } else if (item.contains("raised_cosine") || item.contains("root_raised_cosine")) {
            append_pulse(item, w, out);
        } else {
            w.fail("an object item is {\"repeat\": n, \"value\": v}, "
                   "{\"from\": a, \"to\": b, \"count\": n} or "
                   "{\"raised_cosine\" or \"root_raised_cosine\": {\"rolloff\": r, \"span\": symbols, "
                   "\"samples_per_symbol\": n, \"gain\": g}}");
        }
    }

    // A pulse's taps, span·samples_per_symbol + 1 of them, times the gain
    // (analyses.h: the raised cosine peaks at 1, the root one has unit
    // energy).
    void append_pulse(const Json &item, const Where &w, std::vector<double> &out) {
        const bool root = item.contains("root_raised_cosine");
        const char *key = root ? "root_raised_cosine" : "raised_cosine";
        check_keys(item, {key}, w);
        const Json &p = item[key];
        const Where pw = w.sub(key);
        if (!p.is_object()) pw.fail("expected {\"rolloff\": r, \"span\": symbols, \"samples_per_symbol\": n}");
        check_keys(p, {"rolloff", "span", "samples_per_symbol", "gain"}, pw);
        for (const char *needed : {"rolloff", "span", "samples_per_symbol"})
            if (!p.contains(needed)) pw.sub(needed).fail("missing");
        const double rolloff = number(p["rolloff"], pw.sub("rolloff"));
        const int span = count(p["span"], pw.sub("span"));
        const int sps = count(p["samples_per_symbol"], pw.sub("samples_per_symbol"));
        const double gain = p.contains("gain") ? number(p["gain"], pw.sub("gain")) : 1.0;
        std::vector<double> taps;
        try {
            taps = root ? vexil::analyses::root_raised_cosine(rolloff, span, sps)
                        : vexil::analyses::raised_cosine(rolloff, span, sps);
        } catch (const std::invalid_argument &e) {
            pw.fail(e.what());
        }
        grow(out, static_cast<int>(taps.size()), w);
        for (double t : taps) out.push_back(gain * t);
    }

    static void grow(const std::vector<double> &out, int n, const Where &w) {
        if (static_cast<double>(out.size()) + n > kMaxLength) w.fail("the list is too long");
    }

public:
    static void check_keys(const Json &object, std::initializer_list<const char *> allowed,
                           const Where &w) {
        check_keys_in(object, allowed, w);
    }
    // The same for a list made at run time (a host kind's fields).
    static void check_keys(const Json &object, const std::vector<const char *> &allowed, const Where &w) {
        check_keys_in(object, allowed, w);
    }

private:
    template <class Names>
    static void check_keys_in(const Json &object, const Names &allowed, const Where &w) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            bool known = false;
            for (const char *a : allowed) known = known || it.key() == a;
            if (!known) w.sub(it.key()).fail("unknown field");
        }
    }

private:
    Expressions &expr_;
};

}  // namespace vexil::sim

#endif
