#include "block_docs.h"

#include <cctype>
#include <sstream>
#include <stdexcept>

#include "host_kinds.h"

namespace vexil::sim {

using Json = nlohmann::ordered_json;

namespace {

const char *type_name(const ParameterSpec &p) {
    switch (p.type) {
    case ParameterType::integer: return p.is_vector() ? "integer vector" : "integer";
    case ParameterType::real: return p.is_vector() ? "real vector" : "real";
    case ParameterType::text: return "text";
    }
    return "?";
}

// Where a parameter lives, as a user reads it: "ipar[0]", "rpar[2+n] (n entries)".
std::string place(const ParameterSpec &p) {
    if (p.array.empty()) return "port size";
    std::string s = p.slot_text();
    if (!p.length.empty()) s += " (" + p.length + " entries)";
    return s;
}

std::string default_text(const ParameterSpec &p) {
    if (!p.derived.empty()) return "= " + p.derived;
    if (!p.default_from.empty()) return p.default_from;
    if (p.default_value.is_null()) return "";
    return p.default_value.dump();
}

std::string yes_no(bool b) { return b ? "yes" : "no"; }

std::string port_list(const std::vector<std::string> &ports, const std::vector<std::string> &conditions) {
    if (ports.empty()) return "none";
    std::string s;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        s += (i ? ", " : "") + std::to_string(i + 1) + ": " + ports[i];
        s += catalogue::exists_when_note(conditions, i);
    }
    return s;
}

// A parameter's meaning, and when the block reads it if not always.
std::string meaning_of(const ParameterSpec &p) {
    return p.meaning + catalogue::read_when_note(p);
}

std::string events_text(const BlockEntry &e) {
    std::string s = std::to_string(e.event_inputs) + " input(s)";
    if (e.event_inputs > 0) s += e.needs_event ? ", acts only on events" : ", optional";
    s += "; " + (e.event_outputs.empty() ? std::string("0") : e.event_outputs) + " output(s)";
    if (!e.firing.empty()) {
        s += ", first dates";
        for (const std::string &f : e.firing) s += " " + f;
    }
    return s;
}

std::string states_text(const BlockEntry &e) {
    std::string s = "z: " + (e.z.empty() ? std::string("0") : e.z) + ", x: " + (e.x.empty() ? std::string("0") : e.x);
    if (e.always_active) s += " (continuous: called while the solver integrates)";
    return s;
}

const BlockEntry &entry_of(const Catalogue &catalogue, const std::string &name) {
    const BlockEntry *e = catalogue.find(name);
    if (!e) {
        const std::string near = catalogue.suggest(name);
        throw std::invalid_argument("unknown block '" + name + "'" +
                                    (near.empty() ? "" : " (did you mean '" + near + "'?)"));
    }
    return *e;
}

// Markdown table cells hold no bar and no line break.
std::string cell(std::string s) {
    for (char &c : s)
        if (c == '\n') c = ' ';
    std::string out;
    for (char c : s) out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

// A cell of code, or an empty cell for an empty text.
std::string code_cell(const std::string &text) {
    if (text.empty()) return {};
    std::string out = "`";
    out += cell(text);
    out += '`';
    return out;
}

// The anchor a Markdown renderer gives a heading: lower case, spaces as
// dashes, punctuation dropped.
std::string anchor(const std::string &title) {
    std::string a;
    for (char c : title) {
        if (std::isalnum(static_cast<unsigned char>(c))) a += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (c == ' ' || c == '-') a += '-';
        else if (c == '_') a += '_';
    }
    return a;
}

// Words filled into lines of at most 78 columns, each after the indent.
std::string wrapped(const std::string &text, const std::string &indent) {
    std::istringstream words(text);
    std::string out, line, word;
    while (words >> word) {
        if (!line.empty() && indent.size() + line.size() + 1 + word.size() > 78) {
            out += indent + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) out += indent + line + "\n";
    return out;
}

// The entry whose layout describes a block: an alias's target.
const BlockEntry &layout_entry(const Catalogue &catalogue, const BlockEntry &e) {
    if (e.has_layout || e.alias_of.empty()) return e;
    const BlockEntry *target = catalogue.find(e.alias_of);
    return target && target->has_layout ? *target : e;
}

// A block's example written by its own name, with the parameters of the
// entry that lays it out.
Json example_of(const BlockEntry &named, const BlockEntry &layout) {
    if (&named == &layout) return example_block(named);
    Json b = example_block(layout);
    b["name"] = named.name + "1";
    b["block"] = named.name;
    return b;
}

std::string host_description(const HostKindDescription &k) {
    std::ostringstream out;
    out << k.name << ": " << k.summary << "\n  host block, run by the simulator itself: {\"host\": \"" << k.name
        << "\", ...}\n\nFields:\n";
    for (const HostFieldDoc &f : k.field_docs) {
        out << "  " << f.name << (*f.default_value ? std::string("  default ") + f.default_value : "  required")
            << "\n" << wrapped(f.meaning, "      ");
    }
    out << "Ports: " << k.ports << "\n";
    return out.str();
}

}  // namespace

Json example_block(const BlockEntry &entry) {
    if (!entry.example.is_null()) return entry.example;
    Json params = Json::object();
    for (const ParameterSpec &p : entry.params)
        if (p.derived.empty() && !p.default_value.is_null()) params[p.name] = p.default_value;
    Json b = Json::object();
    b["name"] = entry.name + "1";
    b["block"] = entry.name;
    b["params"] = params;
    return b;
}

std::string palette_listing(const Catalogue &catalogue, const std::string &family) {
    bool known = family.empty();
    std::string names;
    for (const Family &f : catalogue.families()) {
        known = known || f.name == family;
        names += (names.empty() ? "" : ", ") + f.name;
    }
    if (!known) throw std::invalid_argument("unknown family '" + family + "' (" + names + ")");
    std::ostringstream out;
    for (const Family &f : catalogue.families()) {
        if (!family.empty() && f.name != family) continue;
        out << f.name << ": " << f.title << "\n";
        for (const BlockEntry &e : catalogue.entries()) {
            if (e.family != f.name) continue;
            std::string kind = e.is_block() ? e.form : e.kind;
            if (!e.alias_of.empty()) kind += ", alias of " + e.alias_of;
            out << "  " << e.name << std::string(e.name.size() < 16 ? 16 - e.name.size() : 1, ' ') << kind
                << std::string(kind.size() < 9 ? 9 - kind.size() : 1, ' ') << e.summary << "\n";
        }
    }
    return out.str();
}

std::string block_description(const Catalogue &catalogue, const std::string &name) {
    if (!catalogue.find(name))
        if (const HostKindDescription *k = find_host_kind(name)) return host_description(*k);
    const BlockEntry &named = entry_of(catalogue, name);
    std::ostringstream out;
    out << named.name << ": " << named.summary << "\n";
    out << "  " << (named.is_block() ? named.form + "-form block" : named.kind) << " of the " << named.family
        << " family (" << named.family_title << ")\n";
    if (!named.alias_of.empty()) out << "  the same function as " << named.alias_of << "\n";
    if (!named.is_block() && !declaration_of(named.name).empty())
        out << "  C: " << declaration_of(named.name) << ";"
            << (named.kind == "kernel" ? "  every argument by address, the count first" : "") << "\n";
    if (!named.description.empty()) out << "\n" << wrapped(named.description, "");
    if (!named.is_block()) return out.str();
    // An alias is written with its target's parameters.
    const BlockEntry &e = layout_entry(catalogue, named);
    if (!e.has_layout) {
        out << "\nIts layout is not in the catalogue yet: write it with \"function\" and raw arrays.\n";
        return out.str();
    }
    out << "\nParameters:\n";
    for (const ParameterSpec &p : e.params) {
        out << "  " << p.name << "  " << place(p) << "  " << type_name(p);
        if (!p.unit.empty()) out << ", " << p.unit;
        out << "\n" << wrapped(meaning_of(p), "      ");
        const std::string d = default_text(p);
        if (!d.empty()) out << "      default " << d << "\n";
        if (!p.domain.empty()) out << "      domain " << p.domain << "\n";
    }
    for (const CheckSpec &c : e.checks)
        out << "  requires " << c.expr << (c.message.empty() ? "" : " (" + c.message + ")") << "\n";
    out << "Ports: inputs " << port_list(e.inputs, e.inputs_when) << "; outputs " << port_list(e.outputs, e.outputs_when) << "\n";
    out << "Events: " << events_text(e) << "\n";
    out << "States: " << states_text(e) << "\n";
    out << "Feedthrough: " << yes_no(e.feedthrough.value_or(true)) << "\n";
    out << "Example:\n  " << example_of(named, e).dump() << "\n";
    return out.str();
}

std::string blocks_markdown(const Catalogue &catalogue) {
    std::ostringstream out;
    out << "# The block palette\n\n"
           "Generated from `catalogue/*.json` by `vexil-sim docs`: do not edit; a test fails\n"
           "when this file and the catalogue disagree.  `vexil-sim describe BLOCK` prints\n"
           "the same on a terminal.  A diagram writes a block by its parameters\n"
           "(`{\"name\": ..., \"block\": ..., \"params\": {...}}`); a parameter left out takes\n"
           "its default.\n\n";
    for (const Family &f : catalogue.families()) out << "- [" << f.title << "](#" << anchor(f.title) << ")\n";
    for (const Family &f : catalogue.families()) {
        out << "\n## " << f.title << "\n\n";
        out << "| export | form | what it computes |\n|---|---|---|\n";
        for (const BlockEntry &e : catalogue.entries())
            if (e.family == f.name)
                out << "| `" << e.name << "` | " << (e.is_block() ? e.form : e.kind) << " | " << cell(e.summary)
                    << (e.is_block() || declaration_of(e.name).empty() ? "" : ": `" + cell(declaration_of(e.name)) + "`")
                    << " |\n";
        for (const BlockEntry &named : catalogue.entries()) {
            if (named.family != f.name || !named.is_block()) continue;
            out << "\n### " << named.name << "\n\n";
            if (!named.summary.empty()) out << named.summary << ".\n\n";
            if (!named.alias_of.empty()) out << "The same function as `" << named.alias_of << "`, with its parameters.\n\n";
            if (!named.description.empty()) out << named.description << "\n\n";
            const BlockEntry &e = layout_entry(catalogue, named);
            if (!e.has_layout) {
                out << "Its layout is not in the catalogue yet: write it with `\"function\"` and raw arrays.\n";
                continue;
            }
            if (!e.params.empty()) {
                out << "| parameter | slot | type | meaning | unit | default | domain |\n"
                       "|---|---|---|---|---|---|---|\n";
                for (const ParameterSpec &p : e.params)
                    out << "| `" << p.name << "` | " << cell(place(p)) << " | " << type_name(p) << " | "
                        << cell(meaning_of(p)) << " | " << cell(p.unit) << " | " << cell(default_text(p)) << " | "
                        << code_cell(p.domain) << " |\n";
                out << "\n";
            }
            for (const CheckSpec &c : e.checks)
                out << "Requires `" << cell(c.expr) << "`" << (c.message.empty() ? "" : ": " + c.message) << ".\n";
            if (!e.checks.empty()) out << "\n";
            out << "- ports: inputs " << port_list(e.inputs, e.inputs_when) << "; outputs " << port_list(e.outputs, e.outputs_when) << "\n";
            out << "- events: " << events_text(e) << "\n";
            out << "- states: " << states_text(e) << "\n";
            out << "- feedthrough: " << yes_no(e.feedthrough.value_or(true)) << "\n\n";
            out << "```json\n" << example_of(named, e).dump() << "\n```\n";
        }
    }
    out << "\n## Host blocks\n\n"
           "Run by the simulator itself, written `{\"name\": ..., \"host\": KIND, FIELD: VALUE, ...}`.\n";
    for (const HostKindDescription &k : host_kinds()) {
        out << "\n### " << k.name << "\n\n" << k.summary << ".\n\n"
            << "| field | default | meaning |\n|---|---|---|\n";
        for (const HostFieldDoc &fd : k.field_docs)
            out << "| `" << fd.name << "` | " << cell(*fd.default_value ? fd.default_value : "required") << " | "
                << cell(fd.meaning) << " |\n";
        out << "\n- ports: " << k.ports << "\n";
    }
    return out.str();
}

}  // namespace vexil::sim
