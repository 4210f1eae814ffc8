#include "block_layout.h"

#include "parameter_scope.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

namespace vexil::sim {
namespace {

// One per thread (sweeps lay out their diagrams on several).
ParameterScope &fresh_scope() {
    thread_local ParameterScope scope;
    scope.clear();
    return scope;
}

std::string number_text(double v) { return Evaluator::format(v); }

// A layout expression that must give a count of entries (a length, an
// offset, a port size); `what` names it in a message ("its length").
template <class W>
int count_of(ParameterScope &scope, const std::string &text, const std::string &what, const W &w) {
    double v = 0.0;
    try {
        v = scope.evaluate(text);
    } catch (const std::runtime_error &e) {
        w.fail(what + " cannot be worked out: " + e.what());
    }
    if (!std::isfinite(v) || v != std::floor(v) || v < 0)
        w.fail(what + " " + text + " = " + number_text(v) + " is not a count of entries");
    if (v > kMaxLength)
        w.fail(what + " " + text + " = " + number_text(v) + " is too large (at most 2^26)");
    return vexil::to_int(v);
}

// Anything but rpar and z is taken as x. Callers deal with ipar beforehand, since it holds
// integers and cannot be returned as a vector of doubles.
std::vector<double> &real_array(BlockDefinition &b, const std::string &array) {
    if (array == "rpar") return b.rpar;
    if (array == "z") return b.z;
    return b.x;
}

std::string slot_at(const std::string &array, long index) { return array + "[" + std::to_string(index) + "]"; }

// The vectors laid out so far, by name: in a domain, another vector of the
// same length stands for its entry of the same index ("format != 2 ||
// bits >= 1" pairs each format with its bits).
using VectorValues = std::map<std::string, std::vector<double>>;

// Every entry of a value meets the parameter's type and domain.  The
// message is made only for an entry that fails: vectors run long.
void check_value(const ParameterSpec &p, const std::vector<double> &v, ParameterScope &scope,
                 const std::string &file, const std::string &block, long offset, const VectorValues &vectors) {
    // "<what> (entry k)<rest>": the entry named right after its value.
    auto fail = [&](std::size_t k, const std::string &what, const std::string &rest) {
        const std::string slot = p.array.empty() ? "" : slot_at(p.array, offset + static_cast<long>(k));
        const std::string entry = v.size() > 1 ? " (entry " + std::to_string(k) + ")" : "";
        ParameterWhere{file, block, p.name, slot}.fail(what + entry + rest);
    };
    std::vector<const std::pair<const std::string, std::vector<double>> *> paired;
    if (!p.domain.empty() && v.size() > 1)
        for (const auto &q : vectors)
            if (q.first != p.name && q.second.size() == v.size() && mentions_name(p.domain, q.first))
                paired.push_back(&q);
    // Long vectors are mostly one value repeated (with their partners'):
    // an entry whose values are those of the entry before it is checked once.
    const auto repeats = [&](std::size_t k) {
        if (k == 0 || v[k] != v[k - 1]) return false;
        for (const auto *q : paired)
            if (q->second[k] != q->second[k - 1]) return false;
        return true;
    };
    for (std::size_t k = 0; k < v.size(); ++k) {
        if (p.type != ParameterType::real &&
            (!std::isfinite(v[k]) || v[k] != std::floor(v[k]) || std::fabs(v[k]) > INT32_MAX))
            fail(k, "expected an integer, found " + number_text(v[k]), "");
        if (p.domain.empty() || repeats(k)) continue;
        scope.set_entry(p.name, v[k]);
        for (const auto *q : paired) scope.set_entry(q->first, q->second[k]);
        double ok = 0.0;
        try {
            ok = scope.evaluate(p.domain);
        } catch (const std::runtime_error &e) {
            fail(k, "its domain cannot be checked", ": " + std::string(e.what()));
        }
        if (!(ok != 0.0) || std::isnan(v[k]))
            fail(k, "the value " + number_text(v[k]), " is outside its domain: " + p.domain);
    }
    // A vector's bare name is its first entry again.
    for (const auto *q : paired) scope.set_entry(q->first, q->second[0]);
}

void check_conditions(const BlockEntry &e, ParameterScope &scope, const std::string &file, const std::string &block) {
    for (const CheckSpec &c : e.checks) {
        double ok = 0.0;
        try {
            ok = scope.evaluate(c.expr);
        } catch (const std::runtime_error &err) {
            throw DiagramError(diagram_message(file, block, "params", "the condition " + c.expr +
                                                                          " cannot be checked: " + err.what()));
        }
        if (ok == 0.0)
            throw DiagramError(diagram_message(file, block, "params",
                                               "the parameters break " + c.expr +
                                                   (c.message.empty() ? "" : " (" + c.message + ")")));
    }
}

// Whether a catalogue condition (a port's or a parameter's "when") holds
// for these parameters; an empty one always does.
template <class W>
bool condition_holds(ParameterScope &scope, const std::string &condition, const W &w) {
    if (condition.empty()) return true;
    double v = 0.0;
    try {
        v = scope.evaluate(condition);
    } catch (const std::runtime_error &e) {
        w.fail("the condition " + condition + " cannot be worked out: " + e.what());
    }
    return v != 0.0;
}

// Ports, event ports and first dates from the parameters; a raw block's own
// sizes must agree with them.
void apply_ports(const BlockEntry &e, BlockDefinition &b, ParameterScope &scope, const std::string &file) {
    const Where w{file, b.name, ""};
    // A port whose condition fails does not exist in this mode: a raw block
    // may leave it out or give it with its size; a block written by its
    // parameters has it, as it always had, and an input of it left unlinked
    // is dropped (check_links).
    auto sizes = [&](const std::vector<std::string> &exprs, const std::vector<std::string> &conditions,
                     std::vector<int> &given, bool written, const char *field, const char *kind) {
        std::size_t existing = 0;
        for (std::size_t p = 0; p < exprs.size(); ++p)
            if (condition_holds(scope, conditions[p], w.sub(field))) existing = p + 1;
        if (kind[0] == 'i') b.inputs_read = existing;
        const std::size_t checked = written ? std::min(given.size(), exprs.size()) : exprs.size();
        std::vector<int> expected;
        for (std::size_t p = 0; p < checked; ++p) {
            const int n = count_of(scope, exprs[p], "the size of " + std::string(kind) + " port " + std::to_string(p + 1),
                                   w.sub(field));
            if (n < 1) w.sub(field).fail(std::string(kind) + " port " + std::to_string(p + 1) + " would hold " +
                                         exprs[p] + " = 0 values; a port holds at least one");
            expected.push_back(n);
        }
        if (!written) {
            given = expected;
            return;
        }
        if (given.size() < existing || given.size() > exprs.size()) {
            std::string absent;
            for (std::size_t p = existing; p < exprs.size(); ++p)
                absent += (absent.empty() ? "" : ", ") + std::string(kind) + " port " + std::to_string(p + 1) +
                          " exists when " + conditions[p];
            const std::string which =
                absent.empty() ? "" : " with these parameters (" + absent + ")";
            w.sub(field).fail("'" + e.name + "' has " + std::to_string(existing) + " " + kind + " port(s)" + which +
                              ", not " + std::to_string(given.size()));
        }
        for (std::size_t p = 0; p < expected.size(); ++p)
            if (given[p] != expected[p])
                w.sub(field).fail(std::string(kind) + " port " + std::to_string(p + 1) + " holds " +
                                  std::to_string(given[p]) + " values; its parameters give " + exprs[p] +
                                  " = " + std::to_string(expected[p]));
    };
    sizes(e.inputs, e.inputs_when, b.in_sizes, b.written.in, "in", "input");
    sizes(e.outputs, e.outputs_when, b.out_sizes, b.written.out, "out", "output");

    if (b.written.event_inputs && b.event_inputs > e.event_inputs)
        w.sub("event_inputs").fail("'" + e.name + "' has " + std::to_string(e.event_inputs) + " event input(s)");
    if (!b.written.event_inputs) b.event_inputs = e.event_inputs;

    const int outputs =
        e.event_outputs.empty() ? 0 : count_of(scope, e.event_outputs, "the number of event outputs", w.sub("event_outputs"));
    if (outputs > 30) w.sub("event_outputs").fail("at most 30 event outputs");
    // A block writes every event output its layout gives: fewer would let it
    // write past the event dates.
    if (b.written.event_outputs && b.event_outputs < outputs)
        w.sub("event_outputs").fail("'" + e.name + "' dates " + std::to_string(outputs) + " event output(s)");
    if (!b.written.event_outputs) b.event_outputs = outputs;
    if (!b.written.firing) {
        b.firing.clear();
        for (const std::string &f : e.firing) {
            double v = -1.0;
            try {
                v = scope.evaluate(f);
            } catch (const std::runtime_error &err) {
                w.sub("firing").fail(err.what());
            }
            b.firing.push_back(std::isfinite(v) ? v : -1.0);
        }
        b.firing.resize(std::min<std::size_t>(b.firing.size(), static_cast<std::size_t>(b.event_outputs)));
    }
    if (!b.written.feedthrough && e.feedthrough) b.feedthrough = *e.feedthrough;
    b.always_active = b.always_active || e.always_active || !b.x.empty();
    b.needs_event = e.needs_event;
}

// Total state lengths: the block reads and writes that many entries.
void apply_states(const BlockEntry &e, BlockDefinition &b, ParameterScope &scope, const std::string &file,
                  bool fill) {
    for (const char *array : {"z", "x"}) {
        const std::string &expr = array[0] == 'z' ? e.z : e.x;
        if (expr.empty()) continue;
        std::vector<double> &v = array[0] == 'z' ? b.z : b.x;
        const int n = count_of(scope, expr, std::string("the length of ") + array, Where{file, b.name, array});
        if (fill && static_cast<int>(v.size()) < n) v.resize(static_cast<std::size_t>(n), 0.0);
        if (static_cast<int>(v.size()) < n)
            Where{file, b.name, array}.fail("expected " + expr + " = " + std::to_string(n) + " entries, found " +
                                             std::to_string(v.size()));
    }
}

// The value of a parameter without a slot in a raw block: the size of the
// port, or the length of the state, that it alone gives.
std::optional<double> implied_by_sizes(const BlockEntry &e, const ParameterSpec &p, const BlockDefinition &b) {
    // Only an expression that is the bare name, spaces aside, gives the value back. A port sized
    // 2*n is not solved for n.
    auto trimmed = [](std::string s) {
        s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == ' '; }), s.end());
        return s;
    };
    // Port sizes count only when they were written, and inputs are tried before outputs. The state
    // lengths below have no such mark, so an empty z gives 0.
    for (std::size_t k = 0; k < e.inputs.size() && k < b.in_sizes.size(); ++k)
        if (b.written.in && trimmed(e.inputs[k]) == p.name) return b.in_sizes[k];
    for (std::size_t k = 0; k < e.outputs.size() && k < b.out_sizes.size(); ++k)
        if (b.written.out && trimmed(e.outputs[k]) == p.name) return b.out_sizes[k];
    if (trimmed(e.z) == p.name) return static_cast<double>(b.z.size());
    if (trimmed(e.x) == p.name) return static_cast<double>(b.x.size());
    return std::nullopt;
}

std::vector<double> json_default(const ParameterSpec &p, const ParameterWhere &w) {
    const Json &d = p.default_value;
    // No default at all counts as a single zero, which a vector parameter can still repeat to its
    // length.
    if (d.is_null()) return {p.type == ParameterType::text ? 0.0 : 0.0};
    if (d.is_string() && p.type == ParameterType::text) return text_codes(d.get<std::string>(), w);
    if (d.is_number()) return {d.get<double>()};
    if (d.is_array()) {
        std::vector<double> v;
        for (const Json &x : d) {
            if (!x.is_number()) w.fail("the catalogue's default is not a list of numbers");
            v.push_back(x.get<double>());
        }
        return v;
    }
    // The function ends here without a value, so it relies on fail() not returning.
    w.fail("the catalogue's default is not a number, a list or a text");
}

}  // namespace

// Gives one code per char of the string, so the number of codes equals text.size().
// build_from_parameters counts on this when it uses the text's length before the codes exist.
std::vector<double> text_codes(const std::string &text, const ParameterWhere &w) {
    std::vector<double> codes;
    for (char c : text) {
        const std::optional<int> code = character_code(c);
        if (!code)
            w.fail(std::string("the character '") + c +
                   "' cannot be shown (letters, digits, space and ._-+(),:=/*%#)");
        codes.push_back(*code);
    }
    return codes;
}

Json parameter_json(const ParameterSpec &p, const std::vector<double> &value) {
    // Whole numbers are written without a fraction, 3.0 as 3. The limit of 1e15 keeps the cast
    // within long long and leaves infinities as they are.
    auto number = [](double v) { return v == std::floor(v) && std::fabs(v) < 1e15 ? Json(static_cast<long long>(v)) : Json(v); };
    if (p.type == ParameterType::text) {
        std::string s;
        for (double c : value) s += code_character(vexil::to_int(c));
        return s;
    }
    if (!p.is_vector() && value.size() == 1) return number(value[0]);
    // {2, 2, 2} becomes repeat 3, value 2. A vector of one entry stays a list, so that it is not
    // read back as a scalar to be repeated.
    if (!value.empty() && std::all_of(value.begin(), value.end(), [&](double v) { return v == value[0]; }) &&
        value.size() > 1)
        return Json{{"repeat", value.size()}, {"value", number(value[0])}};
    Json list = Json::array();
    for (double v : value) list.push_back(number(v));
    return list;
}

void build_from_parameters(const BlockEntry &entry, const Json *params, BlockDefinition &b, Evaluator &ev,
                           const Where &w) {
    if (params && !params->is_object()) w.sub("params").fail("expected an object of named parameters");
    if (params)
        for (auto it = params->begin(); it != params->end(); ++it) {
            const ParameterSpec *p = entry.find_param(it.key());
            if (!p) {
                std::string names;
                std::vector<std::string> settable;
                for (const ParameterSpec &q : entry.params)
                    if (q.derived.empty()) {
                        names += (names.empty() ? "" : ", ") + q.name;
                        settable.push_back(q.name);
                    }
                const std::string near = nearest_name(it.key(), settable);
                w.sub("params").fail("'" + entry.name + "' has no parameter '" + it.key() + "'" +
                                     (near.empty() ? "" : " (did you mean '" + near + "'?)") + "; it has " +
                                     (names.empty() ? "none" : names));
            }
            if (!p->derived.empty())
                w.sub("params").fail("'" + it.key() + "' follows from the other parameters (" + p->derived +
                                     "); leave it out");
        }
    // Each parameter's written value first, so that a derived one (a
    // title's length) can read a parameter listed after it.
    ParameterScope &scope = fresh_scope();
    std::vector<std::vector<double>> written(entry.params.size());
    std::vector<std::string> texts(entry.params.size());
    std::vector<bool> scalar_written(entry.params.size(), false);
    for (std::size_t i = 0; i < entry.params.size(); ++i) {
        const ParameterSpec &p = entry.params[i];
        if (!p.derived.empty()) continue;
        const ParameterWhere pw{w.file, b.name, p.name, p.array.empty() ? "" : p.slot_text()};
        const Json *given = params && params->contains(p.name) ? &(*params)[p.name] : nullptr;
        if (p.type == ParameterType::text) {
            // Turned into codes once its slot is known, for the message.
            const Json &text = given ? *given : p.default_value;
            if (!text.is_string() && !text.is_null()) pw.fail("expected a text");
            texts[i] = text.is_string() ? text.get<std::string>() : "";
            written[i].assign(texts[i].size(), 0.0);
        } else if (!given) {
            written[i] = json_default(p, pw);
            scalar_written[i] = written[i].size() == 1 && !p.default_value.is_array();
        } else {
            written[i] = ev.vector(*given, w.sub("params." + p.name));
            scalar_written[i] = !given->is_array();
        }
        scope.set(p, written[i]);
    }

    std::vector<int> ipar;
    b.rpar.clear();
    b.z.clear();
    b.x.clear();
    // Each array's entries up to the last parameter the block reads with
    // these values (or the diagram gives): what follows is left out.
    std::map<std::string, std::size_t> read_extent;
    VectorValues vectors;
    for (std::size_t i = 0; i < entry.params.size(); ++i) {
        const ParameterSpec &p = entry.params[i];
        ParameterWhere pw{w.file, b.name, p.name, ""};
        const int offset = p.array.empty() ? 0 : count_of(scope, p.offset, "its slot", pw);
        if (!p.array.empty()) pw.slot = slot_at(p.array, offset);
        std::vector<double> value = written[i];
        if (p.type == ParameterType::text) value = text_codes(texts[i], pw);
        if (!p.default_from.empty() && !(params && params->contains(p.name))) {
            try {
                value = {scope.evaluate(p.default_from)};
            } catch (const std::runtime_error &e) {
                pw.fail(std::string("its default cannot be worked out: ") + e.what());
            }
            scalar_written[i] = true;
        }
        if (!p.derived.empty()) {
            try {
                value = {scope.evaluate(p.derived)};
            } catch (const std::runtime_error &e) {
                pw.fail(std::string("cannot be worked out: ") + e.what());
            }
        }
        if (p.is_vector() && !(p.type == ParameterType::text && p.length.empty())) {
            const int n = count_of(scope, p.length, "its length", pw);
            if (value.size() == 1 && (scalar_written[i] || !p.derived.empty()) && n != 1)
                value.assign(static_cast<std::size_t>(n), value[0]);
            else if (static_cast<int>(value.size()) != n)
                pw.fail("expected " + std::to_string(n) + " entries (" + p.length + "), found " +
                        std::to_string(value.size()));
        } else if (!p.is_vector() && value.size() != 1) {
            pw.fail("expected one value, found a list of " + std::to_string(value.size()));
        }
        // Before a later parameter's length or slot reads it: a size out of
        // its domain is said as such, not as a length that does not work out.
        try {
            check_value(p, value, scope, w.file, b.name, offset, vectors);
        } catch (const DiagramError &e) {
            // A value from the context says which variable gave it.
            const Json *given = params && params->contains(p.name) ? &(*params)[p.name] : nullptr;
            if (given == nullptr || ev.context_of(*given).empty()) throw;
            throw DiagramError(e.what() + ev.context_of(*given));
        }
        scope.set(p, value);
        if (p.is_vector()) vectors[p.name] = value;
        if (p.array.empty()) {
            b.port_parameters.emplace_back(p.name, value.empty() ? 0.0 : value[0]);
            continue;
        }
        if (static_cast<double>(offset) + static_cast<double>(value.size()) > kMaxLength)
            pw.fail("its entries would lie beyond 2^26");
        const bool given = params && params->contains(p.name);
        std::size_t &extent = read_extent[p.array];
        if (given || condition_holds(scope, p.when, pw))
            extent = std::max(extent, static_cast<std::size_t>(offset) + value.size());
        if (p.array == "ipar") {
            for (double v : value)
                if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) > INT32_MAX)
                    pw.fail("expected an integer, found " + number_text(v));  // a real parameter in ipar
            if (ipar.size() < offset + value.size()) ipar.resize(offset + value.size(), 0);
            for (std::size_t k = 0; k < value.size(); ++k) ipar[offset + k] = vexil::to_int(value[k]);
        } else {
            std::vector<double> &array = real_array(b, p.array);
            if (array.size() < offset + value.size()) array.resize(offset + value.size(), 0.0);
            std::copy(value.begin(), value.end(), array.begin() + offset);
        }
    }
    ipar.resize(std::min(ipar.size(), read_extent["ipar"]));
    for (const char *array : {"rpar", "z", "x"}) {
        std::vector<double> &v = real_array(b, array);
        v.resize(std::min(v.size(), read_extent[array]));
    }
    b.ipar = std::move(ipar);
    apply_states(entry, b, scope, w.file, true);
    b.written = {};
}

namespace {

// Reads a raw block's parameters back through the layout into a fresh
// scope: `solved` gives size parameters worked out from the sizes the
// diagram wrote; `defaulted` collects those taken at their default.
ParameterScope &lay_out_parameters(const BlockEntry &entry, BlockDefinition &b, const std::string &file,
                                   const std::map<std::string, double> &solved,
                                   std::vector<const ParameterSpec *> &defaulted) {
    ParameterScope &scope = fresh_scope();
    defaulted.clear();
    VectorValues vectors;
    struct LeftOut {
        const ParameterSpec *p;
        ParameterWhere where;
        std::string missing;
        long offset;
        std::vector<double> value;
    };
    std::vector<LeftOut> left_out;
    for (const ParameterSpec &p : entry.params) {
        const std::string slot = p.array.empty() ? "" : p.slot_text();
        ParameterWhere pw{file, b.name, p.name, slot};
        std::vector<double> value;
        long offset = 0;
        if (p.array.empty()) {
            auto named = std::find_if(b.port_parameters.begin(), b.port_parameters.end(),
                                      [&](const auto &kv) { return kv.first == p.name; });
            const auto found = solved.find(p.name);
            if (named != b.port_parameters.end()) value = {named->second};
            else if (found != solved.end()) value = {found->second};
            else if (std::optional<double> v = implied_by_sizes(entry, p, b)) value = {*v};
            else if (!p.derived.empty()) {
                try {
                    value = {scope.evaluate(p.derived)};
                } catch (const std::runtime_error &e) {
                    pw.fail(std::string("cannot be worked out: ") + e.what());
                }
            } else {
                value = json_default(p, pw);
                defaulted.push_back(&p);
            }
            if (p.is_vector() && !p.length.empty() && value.size() == 1) {
                const int n = count_of(scope, p.length, "its length", pw);
                value.assign(static_cast<std::size_t>(n), value[0]);
            }
        } else {
            offset = count_of(scope, p.offset, "its slot", pw);
            pw.slot = slot_at(p.array, offset);
            const std::size_t size = p.array == "ipar" ? b.ipar.size()
                                     : p.array == "rpar" ? b.rpar.size()
                                     : p.array == "z"    ? b.z.size()
                                                         : b.x.size();
            int n = 1;
            if (p.is_vector()) {
                if (!p.length.empty()) n = count_of(scope, p.length, "its length", pw);
                else n = static_cast<int>(size > static_cast<std::size_t>(offset) ? size - offset : 0);
            }
            if (size < static_cast<std::size_t>(offset) + static_cast<std::size_t>(n)) {
                const std::string extent = n == 1 ? pw.slot : pw.slot + " ... " + slot_at(p.array, offset + n - 1);
                const std::string missing =
                    "expected " + extent + (p.length.empty() ? "" : " (" + p.length + " = " + std::to_string(n) + " entries)") +
                    ", but " + p.array + " has " + std::to_string(size) + " entries";
                if (p.when.empty()) pw.fail(missing);
                // Left out: sound if the block does not read it with these
                // parameters, which the condition may tell only once every
                // parameter is known.
                value = json_default(p, pw);
                if (value.size() == 1 && n != 1) value.assign(static_cast<std::size_t>(n), value[0]);
                scope.set(p, value);
                left_out.push_back({&p, pw, missing, offset, value});
                continue;
            }
            value.resize(static_cast<std::size_t>(n));
            for (int k = 0; k < n; ++k)
                value[k] = p.array == "ipar"   ? b.ipar[offset + k]
                           : p.array == "rpar" ? b.rpar[offset + k]
                           : p.array == "z"    ? b.z[offset + k]
                                               : b.x[offset + k];
        }
        check_value(p, value, scope, file, b.name, offset, vectors);
        scope.set(p, value);
        if (p.is_vector()) vectors[p.name] = value;
    }
    for (const LeftOut &l : left_out) {
        if (condition_holds(scope, l.p->when, l.where)) l.where.fail(l.missing + " (it is read when " + l.p->when + ")");
        // A state entry the block does not read is still the host's to
        // hold (a block with a state is called at the state-update job):
        // one left out at the end of its state is added.
        if (l.p->array != "z" && l.p->array != "x") continue;
        std::vector<double> &state = real_array(b, l.p->array);
        if (static_cast<long>(state.size()) == l.offset) state.insert(state.end(), l.value.begin(), l.value.end());
    }
    return scope;
}

// The value of a size parameter that the sizes a raw block wrote give: a
// port size, a state's length or the length of the last vector of an array,
// whose expression in it is linear (a bare name, a branch of a condition,
// n + 2, 2·n).  Probed at two values, solved, and kept when it gives the
// written size exactly.
std::optional<double> solve_size(const BlockEntry &e, const ParameterSpec &p, const BlockDefinition &b,
                                 ParameterScope &scope) {
    std::vector<std::pair<std::string, double>> sizes;
    for (std::size_t k = 0; b.written.in && k < e.inputs.size() && k < b.in_sizes.size(); ++k)
        sizes.emplace_back(e.inputs[k], b.in_sizes[k]);
    for (std::size_t k = 0; b.written.out && k < e.outputs.size() && k < b.out_sizes.size(); ++k)
        sizes.emplace_back(e.outputs[k], b.out_sizes[k]);
    if (!e.z.empty()) sizes.emplace_back(e.z, static_cast<double>(b.z.size()));
    if (!e.x.empty()) sizes.emplace_back(e.x, static_cast<double>(b.x.size()));
    // The last vector of each array runs to the array's end.
    std::map<std::string, std::pair<double, const ParameterSpec *>> last;
    for (const ParameterSpec &q : e.params) {
        if (q.array.empty() || q.length.empty() || q.is_text()) continue;
        try {
            const double offset = scope.evaluate(q.offset);
            auto &l = last[q.array];
            if (!l.second || offset > l.first) l = {offset, &q};
        } catch (const std::runtime_error &) {
        }
    }
    for (const auto &[array, l] : last) {
        const std::size_t size = array == "ipar"   ? b.ipar.size()
                                 : array == "rpar" ? b.rpar.size()
                                 : array == "z"    ? b.z.size()
                                                   : b.x.size();
        if (size >= l.first) sizes.emplace_back(l.second->length, static_cast<double>(size) - l.first);
    }
    const double at_default = p.default_value.is_number() ? p.default_value.get<double>() : 0.0;
    std::optional<double> answer;
    for (const auto &[expr, size] : sizes) {
        if (!mentions_name(expr, p.name)) continue;
        try {
            constexpr double kProbe1 = 7919, kProbe2 = 104729;
            scope.set_entry(p.name, kProbe1);
            const double v1 = scope.evaluate(expr);
            scope.set_entry(p.name, kProbe2);
            const double v2 = scope.evaluate(expr);
            const double slope = (v2 - v1) / (kProbe2 - kProbe1);
            if (slope == 0.0 || !std::isfinite(slope)) continue;
            const double candidate = std::round((size - (v1 - slope * kProbe1)) / slope);
            scope.set_entry(p.name, candidate);
            if (candidate >= 0 && candidate <= kMaxLength && scope.evaluate(expr) == size) {
                answer = candidate;
                break;
            }
        } catch (const std::runtime_error &) {
        }
    }
    scope.set_entry(p.name, at_default);
    return answer;
}

}  // namespace

void apply_layout(const BlockEntry &entry, BlockDefinition &b, const std::string &file) {
    std::map<std::string, double> solved;
    std::vector<const ParameterSpec *> defaulted;
    ParameterScope *scope = &lay_out_parameters(entry, b, file, solved, defaulted);
    // Size parameters a raw block states only through its sizes are read
    // from them, never defaulted; the layout is read again with them, and
    // the sizes are then checked against each other as always.
    for (const ParameterSpec *p : defaulted)
        if (std::optional<double> v = solve_size(entry, *p, b, *scope)) solved[p->name] = *v;
    if (!solved.empty()) scope = &lay_out_parameters(entry, b, file, solved, defaulted);
    apply_states(entry, b, *scope, file, false);
    check_conditions(entry, *scope, file, b.name);
    apply_ports(entry, b, *scope, file);
    // What the layout filled in is fixed from now on: a later setting of an
    // entry is checked against it, never silently resizes a linked port.
    b.written = {true, true, true, true, true, true};
}

}  // namespace vexil::sim
