// Reading a diagram file (diagram_reader.h): its context, blocks, links,
// settings, results and analyses, evaluated and checked.
#include "diagram_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#include "analysis_results.h"
#include "block_layout.h"
#include "diagram_values.h"
#include "expressions.h"
#include "host_kinds.h"
#include "results.h"
#include "vexil_common/integers.h"

namespace vexil::sim {

using Json = nlohmann::ordered_json;

namespace {

const Json *member(const Json &object, const char *key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string string_field(const Json &object, const char *key, const Where &w) {
    const Json *j = member(object, key);
    if (!j) w.sub(key).fail("missing");
    if (!j->is_string()) w.sub(key).fail("expected a string");
    return j->get<std::string>();
}

bool bool_field(const Json &object, const char *key, bool fallback, const Where &w) {
    const Json *j = member(object, key);
    if (!j) return fallback;
    if (!j->is_boolean()) w.sub(key).fail("expected true or false");
    return j->get<bool>();
}

const HostKindDescription &host_kind(const std::string &name, const Where &w) {
    if (const HostKindDescription *kind = find_host_kind(name)) return *kind;
    w.fail("unknown host block '" + name + "' (" + host_kind_names() + ")");
}

std::string unknown_block_message(const std::string &name, const Catalogue &catalogue) {
    const std::string near = catalogue.suggest(name);
    return "unknown block '" + name + "'" + (near.empty() ? "" : " (did you mean '" + near + "'?)");
}

// The entry whose layout a block follows: its own, or for an alias the
// one of the export it shares its entry point with.
const BlockEntry *layout_of(const BlockEntry *e, const Catalogue &catalogue) {
    if (!e || e->has_layout || e->alias_of.empty()) return e;
    const BlockEntry *target = catalogue.find(e->alias_of);
    return target && target->has_layout ? target : e;
}

// A block of the library written with raw arrays, as a model is pasted.
void read_raw_block(const Json &j, BlockDefinition &b, Evaluator &ev, const Where &w,
                    const Catalogue &catalogue) {
    Evaluator::check_keys(j, {"name", "function", "form", "rpar", "ipar", "z", "x", "in", "out",
                              "event_inputs", "event_outputs", "feedthrough", "always_active",
                              "firing", "comment"},
                          w);
    b.function = string_field(j, "function", w);
    const BlockEntry *known = catalogue.find(b.function);
    if (known && !known->is_block())
        w.sub("function").fail("'" + b.function + "' is a vector kernel or routine, not a block");
    const CallingForm known_form =
        known && known->form == "arglist" ? CallingForm::arglist : CallingForm::record;
    if (const Json *f = member(j, "form")) {
        if (*f == "record") b.form = CallingForm::record;
        else if (*f == "arglist") b.form = CallingForm::arglist;
        else w.sub("form").fail("expected \"record\" or \"arglist\"");
        if (known && known_form != b.form)
            w.sub("form").fail("'" + b.function + "' is called in " + form_name(known_form) + " form");
    } else if (known) {
        b.form = known_form;
    } else {
        // Blocks of another library (--library) say their form; a name
        // without one is most likely a misspelt block of the palette.
        w.sub("function").fail(unknown_block_message(b.function, catalogue) +
                               "; a block of another library gives its \"form\"");
    }
    if (const Json *v = member(j, "rpar")) b.rpar = ev.vector(*v, w.sub("rpar"));
    if (const Json *v = member(j, "ipar")) b.ipar = ev.int_vector(*v, w.sub("ipar"));
    if (const Json *v = member(j, "z")) b.z = ev.vector(*v, w.sub("z"));
    if (const Json *v = member(j, "x")) b.x = ev.vector(*v, w.sub("x"));
    for (const char *key : {"in", "out"}) {
        std::vector<int> &sizes = key[0] == 'i' ? b.in_sizes : b.out_sizes;
        if (const Json *v = member(j, key)) {
            sizes = ev.int_vector(*v, w.sub(key));
            (key[0] == 'i' ? b.written.in : b.written.out) = true;
        }
        for (int s : sizes)
            if (s < 1 || s > kMaxLength) w.sub(key).fail("a port holds 1 to 2^26 values");
    }
    if (const Json *v = member(j, "event_inputs")) {
        b.event_inputs = ev.count(*v, w.sub("event_inputs"));
        b.written.event_inputs = true;
    }
    if (const Json *v = member(j, "event_outputs")) {
        b.event_outputs = ev.count(*v, w.sub("event_outputs"));
        b.written.event_outputs = true;
    }
    if (b.event_inputs > 30) w.sub("event_inputs").fail("at most 30 event inputs");
    if (b.event_outputs > 30) w.sub("event_outputs").fail("at most 30 event outputs");
    b.written.feedthrough = member(j, "feedthrough") != nullptr;
    b.feedthrough = bool_field(j, "feedthrough", true, w);
    b.always_active = bool_field(j, "always_active", false, w) || !b.x.empty();
    if (const Json *v = member(j, "firing")) {
        b.firing = ev.vector(*v, w.sub("firing"));
        b.written.firing = true;
        if (static_cast<int>(b.firing.size()) > b.event_outputs)
            w.sub("firing").fail("more dates than event outputs");
    }
    if (const BlockEntry *layout = layout_of(known, catalogue); layout && layout->has_layout) {
        b.entry = layout;
        apply_layout(*layout, b, w.file);
    }
}

// A block of the library written by its named parameters.
void read_named_block(const Json &j, BlockDefinition &b, Evaluator &ev, const Where &w,
                      const Catalogue &catalogue) {
    Evaluator::check_keys(j, {"name", "block", "params", "comment"}, w);
    b.function = string_field(j, "block", w);
    const BlockEntry *known = catalogue.find(b.function);
    if (!known) w.sub("block").fail(unknown_block_message(b.function, catalogue));
    if (!known->is_block())
        w.sub("block").fail("'" + b.function + "' is a vector kernel or routine, not a block");
    known = layout_of(known, catalogue);
    if (!known->has_layout)
        w.sub("block").fail("the catalogue gives no parameters for '" + b.function +
                            "' yet; write it with \"function\" and raw arrays");
    b.form = known->form == "arglist" ? CallingForm::arglist : CallingForm::record;
    b.entry = known;
    b.named = true;
    build_from_parameters(*known, member(j, "params"), b, ev, w);
    apply_layout(*known, b, w.file);
}

// A block of the simulator's own: its kind's entry reads the kind's fields.
void read_host_block(const Json &j, BlockDefinition &b, Evaluator &ev, const Where &w) {
    const HostKindDescription &kind = host_kind(string_field(j, "host", w), w.sub("host"));
    b.host = &kind;
    b.form = CallingForm::record;
    std::vector<const char *> allowed = {"name", "host", "comment"};
    allowed.insert(allowed.end(), kind.fields.begin(), kind.fields.end());
    Evaluator::check_keys(j, allowed, w);
    kind.parse(HostFields(j, ev, w), b);
}

// "block:port" with the port counted from 1, checked against the number of
// data or event ports of that side.
PortRef parse_ref(const Json &j, const Diagram &d, bool output, bool events, const Where &w) {
    if (!j.is_string()) w.fail("expected \"block:port\"");
    const std::string text = j.get<std::string>();
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) w.fail("expected \"block:port\", found \"" + text + "\"");
    const std::string name = text.substr(0, colon);
    const std::string number = text.substr(colon + 1);
    const int b = d.find_block(name);
    if (b < 0) w.fail("no block named '" + name + "'");
    int port = 0;
    try {
        std::size_t used = 0;
        port = std::stoi(number, &used);
        if (used != number.size()) throw std::invalid_argument(number);
    } catch (const std::exception &) {
        w.fail("port number \"" + number + "\" is not an integer");
    }
    const BlockDefinition &def = d.blocks[b];
    const int count = events ? (output ? def.event_outputs : def.event_inputs)
                             : static_cast<int>(output ? def.out_sizes.size() : def.in_sizes.size());
    const char *kind = events ? (output ? " event output(s)" : " event input(s)")
                              : (output ? " output port(s)" : " input port(s)");
    if (port < 1 || port > count)
        w.fail("block '" + name + "' has " + std::to_string(count) + kind + "; port " + number +
               " does not exist");
    return PortRef{b, port - 1};
}

std::string link_text(const Diagram &d, const Link &l) {
    return d.blocks[l.from.block].name + ":" + std::to_string(l.from.port + 1) + " -> " +
           d.blocks[l.to.block].name + ":" + std::to_string(l.to.port + 1);
}

// Host blocks that take their size from what drives them.  The links are
// taken in file order, and a block that gains a size passes it on through
// its own links at once, so a chain costs its length in any order.
void infer_host_sizes(Diagram &d) {
    std::vector<std::vector<int>> leaving(d.blocks.size());  // link indices by driver
    for (std::size_t k = 0; k < d.links.size(); ++k) leaving[d.links[k].from.block].push_back(static_cast<int>(k));
    std::vector<int> pending;
    auto take = [&](const Link &l) {
        BlockDefinition &to = d.blocks[l.to.block];
        const int from_size = d.blocks[l.from.block].out_sizes[l.from.port];
        if (!to.host || to.in_sizes[l.to.port] != 0 || from_size == 0) return;
        if (host_traits(to).inputs_sized_apart) {
            to.in_sizes[l.to.port] = from_size;
            return;
        }
        for (int &s : to.in_sizes)
            if (s == 0) s = from_size;
        for (int &s : to.out_sizes)
            if (s == 0) s = from_size;
        pending.insert(pending.end(), leaving[l.to.block].rbegin(), leaving[l.to.block].rend());
    };
    for (const Link &l : d.links) {
        take(l);
        while (!pending.empty()) {
            const int k = pending.back();
            pending.pop_back();
            take(d.links[k]);
        }
    }
}

void check_links(Diagram &d) {
    infer_host_sizes(d);
    for (const BlockDefinition &b : d.blocks) {
        if (!b.host) continue;
        for (int s : b.in_sizes)
            if (s == 0)
                throw DiagramError(diagram_message(d.file, b.name, "size",
                                                   "cannot take the size from an input link; give it"));
    }
    std::vector<std::vector<int>> driven(d.blocks.size());
    for (std::size_t i = 0; i < d.blocks.size(); ++i)
        driven[i].assign(d.blocks[i].in_sizes.size(), 0);
    for (const Link &l : d.links) ++driven[l.to.block][l.to.port];
    // Inputs that exist only in another mode, left unlinked, are dropped.
    for (std::size_t i = 0; i < d.blocks.size(); ++i) {
        std::vector<int> &sizes = d.blocks[i].in_sizes;
        while (sizes.size() > d.blocks[i].inputs_read && driven[i][sizes.size() - 1] == 0) sizes.pop_back();
        driven[i].assign(sizes.size(), 0);
    }
    for (const Link &l : d.links) {
        const int from_size = d.blocks[l.from.block].out_sizes[l.from.port];
        const int to_size = d.blocks[l.to.block].in_sizes[l.to.port];
        const std::string &to_name = d.blocks[l.to.block].name;
        if (from_size != to_size)
            throw DiagramError(diagram_message(
                d.file, to_name, "links",
                "link " + link_text(d, l) + " joins ports of different sizes (" +
                    std::to_string(from_size) + " and " + std::to_string(to_size) + ")"));
        if (++driven[l.to.block][l.to.port] > 1)
            throw DiagramError(diagram_message(d.file, to_name, "links",
                                               "input port " + std::to_string(l.to.port + 1) +
                                                   " has more than one link"));
    }
    for (std::size_t i = 0; i < d.blocks.size(); ++i)
        for (std::size_t p = 0; p < driven[i].size(); ++p)
            if (driven[i][p] == 0)
                throw DiagramError(diagram_message(d.file, d.blocks[i].name, "links",
                                                   "input port " + std::to_string(p + 1) +
                                                       " is not connected"));
}

// A block that acts only on events must have one linked; a laid-out block
// whose event inputs are all left open takes its activations from what
// drives it instead, as a block without event inputs does.
void check_event_inputs(Diagram &d) {
    std::vector<int> linked(d.blocks.size(), 0);
    for (const Link &l : d.event_links) ++linked[l.to.block];
    for (std::size_t i = 0; i < d.blocks.size(); ++i) {
        BlockDefinition &b = d.blocks[i];
        if (linked[i] > 0 || !b.entry) continue;
        if (b.needs_event)
            throw DiagramError(diagram_message(
                d.file, b.name, "event_links",
                "'" + b.function + "' acts only on events: link an event output (a clock) to its event input" +
                    (b.event_inputs > 1 ? "s" : "")));
        b.event_inputs = 0;
    }
}

// "BLOCK.FIELD[K]" (FIELD rpar, ipar, z or x; K digits) split into its
// parts, read by hand rather than by a regular expression, whose recursion
// overflows the stack on long text; false when the text is not of that form.
bool split_block_target(const std::string &target, std::string &block, std::string &field, std::string &index) {
    const std::size_t dot = target.find('.');
    if (dot == std::string::npos || !is_identifier(target.substr(0, dot))) return false;
    const std::size_t open = target.find('[', dot);
    if (open == std::string::npos || target.back() != ']') return false;
    field = target.substr(dot + 1, open - dot - 1);
    if (field != "rpar" && field != "ipar" && field != "z" && field != "x") return false;
    index = target.substr(open + 1, target.size() - open - 2);
    if (index.empty() || index.find_first_not_of("0123456789") != std::string::npos) return false;
    block = target.substr(0, dot);
    return true;
}

void apply_block_setting(Diagram &d, const Setting &s, Expressions &expr) {
    std::string block, field, index;
    split_block_target(s.target, block, field, index);  // parse_setting made sure of its form
    const int b = d.find_block(block);
    const std::string where = "--set " + s.target;
    if (b < 0) throw DiagramError(diagram_message(d.file, "", "", where + ": no block named '" + block + "'"));
    BlockDefinition &def = d.blocks[b];
    const std::size_t k = index.size() > 9 ? SIZE_MAX : std::stoul(index);
    double v = 0.0;
    try {
        v = expr.evaluate(s.value);
    } catch (const std::runtime_error &e) {
        throw DiagramError(diagram_message(d.file, block, field, where + ": " + e.what()));
    }
    auto out_of_range = [&](std::size_t size) {
        throw DiagramError(diagram_message(d.file, block, field,
                                           where + ": index " + index + " is beyond its " +
                                               std::to_string(size) + " entries"));
    };
    if (field == "ipar") {
        if (k >= def.ipar.size()) out_of_range(def.ipar.size());
        if (v != std::floor(v) || v < INT32_MIN || v > INT32_MAX)
            throw DiagramError(diagram_message(d.file, block, field, where + ": not an integer"));
        def.ipar[k] = vexil::to_int(v);
        return;
    }
    std::vector<double> &vec = field == "rpar" ? def.rpar : field == "z" ? def.z : def.x;
    if (k >= vec.size()) out_of_range(vec.size());
    vec[k] = v;
}

}  // namespace

Setting parse_setting(const std::string &text) {
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos && equals + 1 < text.size()) {
        const std::string target = text.substr(0, equals), value = text.substr(equals + 1);
        std::string block, field, index;
        if (is_identifier(target) || split_block_target(target, block, field, index)) return Setting{target, value};
    }
    throw std::invalid_argument("a setting is NAME=VALUE or BLOCK.FIELD[K]=VALUE (FIELD rpar, "
                                "ipar, z or x), not \"" + text + "\"");
}

namespace {

// Builds the document from the parser's events.  The library's own builder
// looks each key up by a walk over the object's members, which makes an
// object of n members (a context of 10^5 variables) cost n^2; here an
// object large enough keeps a hash of its keys.  A key written twice keeps
// its last value, as the library's builder does.
class JsonBuilder : public nlohmann::json_sax<Json> {
public:
    Json root;
    std::string error;

    bool null() override { return place(Json(nullptr)); }
    bool boolean(bool v) override { return place(Json(v)); }
    bool number_integer(number_integer_t v) override { return place(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return place(Json(v)); }
    bool number_float(number_float_t v, const string_t &) override { return place(Json(v)); }
    bool string(string_t &v) override { return place(Json(std::move(v))); }
    bool binary(binary_t &v) override { return place(Json::binary(std::move(v))); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t &k) override {
        Open &top = open_.back();
        auto &members = static_cast<Members &>(top.value->get_ref<Json::object_t &>());
        std::size_t at = members.size();
        if (top.keys.empty() && members.size() < kHashedFrom) {
            for (std::size_t i = 0; i < members.size(); ++i)
                if (members[i].first == k) at = i;
        } else {
            if (top.keys.empty())
                for (std::size_t i = 0; i < members.size(); ++i) top.keys.emplace(members[i].first, i);
            at = top.keys.emplace(k, members.size()).first->second;
        }
        if (at == members.size()) members.emplace_back(std::move(k), Json());
        member_ = &members[at].second;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e) override {
        error = e.what();
        return false;
    }

private:
    using Members = Json::object_t::Container;
    static constexpr std::size_t kHashedFrom = 16;
    struct Open {
        Json *value;
        std::unordered_map<std::string, std::size_t> keys;  // filled once the object is large
    };
    std::vector<Open> open_;
    Json *member_ = nullptr;  // the value the last key names

    // Where a new value goes: the root, the end of the open array, or the
    // member the last key named.  Values already placed never move while
    // something inside them is still open.
    Json *put(Json v) {
        if (open_.empty()) {
            root = std::move(v);
            return &root;
        }
        Json &top = *open_.back().value;
        if (top.is_array()) {
            auto &items = top.get_ref<Json::array_t &>();
            items.push_back(std::move(v));
            return &items.back();
        }
        *member_ = std::move(v);
        return member_;
    }
    bool place(Json v) {
        put(std::move(v));
        return true;
    }
    bool open(Json v) {
        open_.push_back(Open{put(std::move(v)), {}});
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }
};

}  // namespace

DiagramSource diagram_from_text(const std::string &text, const std::string &name) {
    DiagramSource source{name, {}};
    JsonBuilder builder;
    if (!Json::sax_parse(text, &builder)) throw DiagramError(name + ": not valid JSON: " + builder.error);
    source.json = std::move(builder.root);
    if (!source.json.is_object()) throw DiagramError(name + ": a diagram is a JSON object");
    return source;
}

// Read through stdio, not a file stream: a stream's first use builds its
// locale's facets, a tenth of a millisecond of a small run's start.
DiagramSource read_diagram_file(const std::string &path) {
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (!in) throw DiagramError(path + ": cannot open the file");
    std::string text;
    char buffer[1 << 14];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    const int error = std::ferror(in) ? errno : 0;
    std::fclose(in);
    if (error != 0) throw DiagramError(path + ": cannot read the file: " + std::strerror(error));
    return diagram_from_text(text, path);
}

Diagram evaluate(const DiagramSource &source, const std::vector<Setting> &settings) {
    return evaluate(source, settings, palette());
}

namespace {

// The sections of a diagram file, each read by one function, in the order
// evaluate() reads them: a section may use what the ones before it gave.

// Context variables in file order; each may use the ones before it.  A
// setting of a context variable replaces its value.
void read_context(const Json &j, const std::vector<Setting> &settings, Evaluator &ev,
                  Expressions &expr, Diagram &d, const Where &top) {
    std::set<std::string> overridden;
    if (const Json *c = member(j, "context")) {
        if (!c->is_object()) top.sub("context").fail("expected an object of named values");
        for (auto it = c->begin(); it != c->end(); ++it) {
            const Where w = top.sub("context." + it.key());
            if (!is_identifier(it.key())) w.fail("a variable name is a letter or _ then letters, digits, _");
            double v = ev.number(it.value(), w);
            for (const Setting &s : settings)
                if (s.target == it.key()) {
                    v = ev.number(Json(s.value), top.sub("--set " + s.target));
                    overridden.insert(s.target);
                }
            try {
                expr.set(it.key(), v);
            } catch (const std::runtime_error &e) {
                w.fail(e.what());
            }
            d.context.emplace_back(it.key(), v);
        }
    }
    for (const Setting &s : settings)
        if (s.target.find('.') == std::string::npos && !overridden.count(s.target))
        {
            std::vector<std::string> names;
            for (const auto &[name, value] : d.context) names.push_back(name);
            std::string listed;
            for (const std::string &name : names) listed += (listed.empty() ? "" : ", ") + name;
            throw DiagramError(diagram_message(
                d.file, "", "",
                "--set " + s.target + ": no context variable of that name" +
                    (names.empty() ? " (the diagram has no context)" : " (it has " + listed + ")") +
                    did_you_mean(s.target, names)));
        }
}

void read_solver(const Json &v, Evaluator &ev, SolverSettings &solver, const Where &ws) {
    if (!v.is_object()) ws.fail("expected an object");
    Evaluator::check_keys(v, {"method", "rtol", "atol", "initial_step", "max_step"}, ws);
    if (member(v, "method")) solver.method = string_field(v, "method", ws);
    auto positive = [&](const char *key, double &out, bool allow_zero) {
        if (const Json *x = member(v, key)) {
            out = ev.number(*x, ws.sub(key));
            if (out < 0.0 || (!allow_zero && out == 0.0))
                ws.sub(key).fail((allow_zero ? "must not be negative" : "must be positive") + ev.context_of(*x));
        }
    };
    positive("rtol", solver.rtol, true);
    positive("atol", solver.atol, true);
    positive("initial_step", solver.initial_step, false);
    positive("max_step", solver.max_step, true);
    if (solver.rtol == 0.0 && solver.atol == 0.0) ws.fail("rtol and atol are both 0");
}

void read_simulation(const Json &j, Evaluator &ev, Diagram &d, const Where &top) {
    const Json *s = member(j, "simulation");
    if (!s) top.sub("simulation").fail("missing (it gives at least final_time)");
    const Where w = top.sub("simulation");
    Evaluator::check_keys(*s, {"final_time", "solver", "seed", "max_same_time_activations", "comment"}, w);
    if (!member(*s, "final_time")) w.sub("final_time").fail("missing");
    d.final_time = ev.number((*s)["final_time"], w.sub("final_time"));
    if (d.final_time < 0.0) w.sub("final_time").fail("must not be negative" + ev.context_of((*s)["final_time"]));
    if (const Json *v = member(*s, "seed")) {
        const double seed = ev.number(*v, w.sub("seed"));
        if (seed < 0 || seed != std::floor(seed) || seed > 9007199254740992.0)
            w.sub("seed").fail("a seed is a non-negative integer");
        d.seed = static_cast<std::uint64_t>(seed);  // whole, 0 ... 2^53: exact
    }
    if (const Json *v = member(*s, "max_same_time_activations")) {
        d.max_same_time_activations = ev.count(*v, w.sub("max_same_time_activations"));
        if (d.max_same_time_activations < 1) w.sub("max_same_time_activations").fail("at least 1");
    }
    if (const Json *v = member(*s, "solver")) read_solver(*v, ev, d.solver, w.sub("solver"));
}

void read_blocks(const Json &j, Evaluator &ev, Diagram &d, const Where &top, const Catalogue &catalogue) {
    const Json *blocks = member(j, "blocks");
    if (!blocks || !blocks->is_array() || blocks->empty()) top.sub("blocks").fail("expected a list of blocks");
    for (std::size_t i = 0; i < blocks->size(); ++i) {
        const Json &bj = (*blocks)[i];
        const Where unnamed{d.file, "#" + std::to_string(i + 1), ""};
        if (!bj.is_object()) unnamed.fail("a block is a JSON object");
        BlockDefinition b;
        b.name = string_field(bj, "name", unnamed);
        const Where w{d.file, b.name, ""};
        if (!is_identifier(b.name)) w.sub("name").fail("a block name is a letter or _ then letters, digits, _");
        if (d.find_block(b.name) >= 0) w.sub("name").fail("two blocks have this name");
        const int kinds = (member(bj, "host") != nullptr) + (member(bj, "function") != nullptr) +
                          (member(bj, "block") != nullptr);
        if (kinds != 1)
            w.fail("a block has one of 'block' (a block of the library by its parameters), "
                   "'function' (the same with raw arrays) or 'host'");
        if (member(bj, "host")) read_host_block(bj, b, ev, w);
        else if (member(bj, "block")) read_named_block(bj, b, ev, w, catalogue);
        else read_raw_block(bj, b, ev, w, catalogue);
        d.add_block(std::move(b));
    }
}

// The data links ("links") or the event links ("event_links").
void read_links(const Json &j, const char *key, bool events, Diagram &d, const Where &top) {
    const Json *links = member(j, key);
    if (!links) return;
    if (!links->is_array()) top.sub(key).fail("expected a list of links");
    for (std::size_t i = 0; i < links->size(); ++i) {
        const Json &lj = (*links)[i];
        const Where w = top.sub(std::string(key) + "[" + std::to_string(i) + "]");
        if (!lj.is_object() || !lj.contains("from") || !lj.contains("to"))
            w.fail("a link is {\"from\": \"block:port\", \"to\": \"block:port\"}");
        Evaluator::check_keys(lj, {"from", "to", "comment"}, w);
        Link l;
        l.from = parse_ref(lj["from"], d, true, events, w.sub("from"));
        l.to = parse_ref(lj["to"], d, false, events, w.sub("to"));
        (events ? d.event_links : d.links).push_back(l);
    }
}

// The settings of one entry of a block's array, applied after the blocks
// were read; a block of the library is laid out again from its entry.
void apply_block_settings(Diagram &d, const std::vector<Setting> &settings, Expressions &expr) {
    for (const Setting &s : settings)
        if (s.target.find('.') != std::string::npos) {
            apply_block_setting(d, s, expr);
            BlockDefinition &b = d.blocks[d.find_block(s.target.substr(0, s.target.find('.')))];
            if (b.entry) apply_layout(*b.entry, b, d.file);
        }
}

void read_report(const Json &j, Diagram &d, const Where &top) {
    const Json *r = member(j, "report");
    if (!r) return;
    if (!r->is_array()) top.sub("report").fail("expected a list of block names");
    for (const Json &name : *r) {
        if (!name.is_string() || d.find_block(name.get<std::string>()) < 0)
            top.sub("report").fail("no block named " + name.dump());
        d.report.push_back(name.get<std::string>());
    }
}

void read_results(const Json &j, Diagram &d, const Where &top) {
    const Json *r = member(j, "results");
    if (!r) return;
    if (!r->is_object()) top.sub("results").fail("expected an object of named expressions");
    for (auto it = r->begin(); it != r->end(); ++it) {
        const Where w = top.sub("results." + it.key());
        if (!is_identifier(it.key())) w.fail("a result name is a letter or _ then letters, digits, _");
        if (!it.value().is_string() && !it.value().is_number()) w.fail("expected an expression");
        d.results.push_back(ResultDefinition{it.key(), it.value().is_string() ? it.value().get<std::string>()
                                                                              : it.value().dump()});
    }
}

}  // namespace

Diagram evaluate(const DiagramSource &source, const std::vector<Setting> &settings,
                 const Catalogue &catalogue) {
    const Json &j = source.json;
    Diagram d;
    d.file = source.file;
    const Where top{d.file, "", ""};
    Evaluator::check_keys(j, {"context", "simulation", "blocks", "links", "event_links", "report",
                              "results", "analyses", "plot", "rates", "comment"},
                          top);
    Expressions expr;
    Evaluator ev(expr);
    read_context(j, settings, ev, expr, d, top);
    read_simulation(j, ev, d, top);
    read_blocks(j, ev, d, top, catalogue);
    read_links(j, "links", false, d, top);
    read_links(j, "event_links", true, d, top);
    check_event_inputs(d);
    check_links(d);
    apply_block_settings(d, settings, expr);
    read_report(j, d, top);
    read_results(j, d, top);
    if (const Json *a = member(j, "analyses")) read_analyses(*a, ev, d);
    check_results(d);  // a misspelt name is found now, not after every run
    return d;
}

}  // namespace vexil::sim
