// Generates the palette's Scilab side from the block catalogue
// (catalogue/*.json, docs/catalogue.md):
//   vexil_entries.inc     the bridge's computational functions, one per block;
//   macros/VX_NAME.sci    the Scicos interface function of every block;
//   vexil_blocks.sce      the list the loader links and defines;
//   vexil_palette.sce     the Xcos palette of all blocks;
//   help/en_US/VX_NAME.xml  the block's help page (Scilab help XML);
//   images/{png,svg}/FAMILY  the icon of each family, for the palette
//                         browser (PNG) and the diagram (SVG).
// A block whose entry has no parameters yet gets an interface on its raw
// record (rpar, ipar, states, port sizes, event ports), so that every block
// can be placed and run.
//
//   vexil-scilab-gen CATALOGUE_FILE... --out DIR
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <cairo-svg.h>
#include <cairo.h>
#include <nlohmann/json.hpp>

#include "catalogue.h"
#include "expression.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using vexil::catalogue::BlockEntry;
using vexil::catalogue::ParameterType;
using vexil::scilab::ExpressionNames;
using vexil::scilab::to_scilab;

// Fontconfig, behind cairo's text in the icons, keeps its caches until the
// process ends; the sanitizer build runs this program while it builds.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

using Param = vexil::catalogue::ParameterSpec;

// A parameter whose dialog field takes a list of numbers.
bool has_length(const Param &p) { return !p.length.empty(); }
bool is_state(const Param &p) { return p.array == "z" || p.array == "x"; }
// Asked in the dialog: set by the user, not derived and not the block's
// own bookkeeping.
bool is_asked(const Param &p) { return p.derived.empty() && (!is_state(p) || p.settable); }

struct Block {
    std::string name, family, family_title, form, summary, description;
    std::vector<Param> params;
    std::string z, x, event_inputs = "0", event_outputs = "0";
    std::vector<std::string> inputs, outputs, firing;
    std::vector<std::string> inputs_when, outputs_when;  // per port; empty: always
    std::vector<std::pair<std::string, std::string>> checks;
    bool feedthrough = true, always_active = false, generic = false;
    // An event input the block can do without: in Scicos a block with an
    // event input left open is never activated, while one without event
    // inputs inherits its activation from what drives it, so the interface
    // lets the user choose (parameter "clocked", default: inherit).
    bool optional_events = false;
    bool scope() const { return family == "scopes"; }
    std::string gui() const {
        std::string g = "VX_" + name;
        std::transform(g.begin(), g.end(), g.begin(), [](unsigned char c) { return std::toupper(c); });
        return g;
    }
};

[[noreturn]] void fail(const std::string &where, const std::string &why) {
    throw std::runtime_error(where + ": " + why);
}

std::string text_of(const json &v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", v.get<double>());
        return buf;
    }
    if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
    fail("value", "not a number or an expression: " + v.dump());
}

Block read_block(const BlockEntry &e) {
    Block b;
    b.name = e.name;
    b.family = e.family;
    b.family_title = e.family_title.empty() ? e.family : e.family_title;
    b.form = e.form;
    b.summary = e.summary;
    b.description = e.description;
    b.params = e.params;
    b.generic = b.params.empty();
    b.z = e.z;
    b.x = e.x;
    b.inputs = e.inputs;
    b.outputs = e.outputs;
    b.inputs_when = e.inputs_when;
    b.outputs_when = e.outputs_when;
    // An alias has no layout of its own: its raw record starts without
    // event inputs, so that it inherits its activations.
    b.event_inputs = e.alias_of.empty() ? std::to_string(e.event_inputs) : "0";
    if (!e.event_outputs.empty()) b.event_outputs = e.event_outputs;
    b.firing = e.firing;
    for (const auto &c : e.checks) b.checks.emplace_back(c.expr, c.message);
    b.feedthrough = e.feedthrough.value_or(true);
    b.optional_events = !b.generic && !e.needs_event && b.event_inputs != "0";
    if (b.optional_events) {
        Param p;
        p.name = "clocked";
        p.type = ParameterType::integer;
        p.meaning = "1: activated by its event input; 0: by the blocks that drive it";
        p.default_value = 0;
        p.domain = "clocked == 0 || clocked == 1";
        b.params.push_back(p);
    }
    b.always_active = e.always_active;
    return b;
}

// A Scilab string literal.
std::string quoted(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\'') out += c;
        if (c == '\n') {
            out += " ";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string variable(const std::string &name) { return "p_" + name; }

ExpressionNames names_of(const Block &b) {
    ExpressionNames n;
    n.variable = [&b](const std::string &name) -> std::string {
        for (const Param &p : b.params)
            if (p.name == name) return variable(name);
        throw std::runtime_error("unknown name '" + name + "' in block " + b.name);
    };
    n.is_text = [&b](const std::string &name) {
        for (const Param &p : b.params)
            if (p.name == name) return p.is_text();
        return false;
    };
    return n;
}

std::string sci(const Block &b, const std::string &expression) {
    return to_scilab(expression, names_of(b));
}

// The text shown in a dialog field for a default value.
std::string default_text(const Param &p) {
    const json &v = p.default_value;
    if (p.is_text()) return v.is_string() ? v.get<std::string>() : "";
    if (v.is_null()) return "0";
    if (v.is_array()) {
        std::string out = "[";
        for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + text_of(v[i]);
        return out + "]";
    }
    return text_of(v);
}

// The raw record of a block that has no parameters yet.
std::vector<Param> raw_params(const Block &b) {
    auto list = [](const std::vector<std::string> &v) {
        std::string out = "[";
        for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + v[i];
        return out + "]";
    };
    auto number = [](const std::string &s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; };
    auto all_numbers = [&](const std::vector<std::string> &v) {
        return std::all_of(v.begin(), v.end(), number);
    };
    std::vector<Param> raw;
    auto add = [&](const std::string &name, const std::string &meaning, const std::string &value) {
        Param p;
        p.name = name;
        p.meaning = meaning;
        p.length = "n";
        p.default_value = value;
        raw.push_back(p);
    };
    add("rpar", "real parameters", "[]");
    add("ipar", "integer parameters", "[]");
    add("z", "initial discrete state", number(b.z) ? "zeros(" + b.z + ", 1)" : "[]");
    add("x", "initial continuous state", number(b.x) ? "zeros(" + b.x + ", 1)" : "[]");
    add("in", "sizes of the input ports", all_numbers(b.inputs) ? list(b.inputs) : "[]");
    add("out", "sizes of the output ports", all_numbers(b.outputs) ? list(b.outputs) : "[]");
    add("event_inputs", "number of event inputs", number(b.event_inputs) ? b.event_inputs : "0");
    add("event_outputs", "number of event outputs", number(b.event_outputs) ? b.event_outputs : "0");
    add("firing", "first date of each event output (negative: none)", "[]");
    raw[6].length.clear();
    raw[7].length.clear();
    return raw;
}

std::string label_of(const Param &p) {
    std::string l = is_state(p) ? "(initial state) " + p.name : p.name;
    if (!p.meaning.empty()) l += ": " + p.meaning;
    if (!p.unit.empty()) l += " (" + p.unit + ")";
    return l;
}

std::string getvalue_type(const Param &p) {
    if (p.is_text()) return "\"str\", 1";
    return has_length(p) ? "\"vec\", -1" : "\"vec\", 1";
}

// The fields of the block's dialog, in order: the parameters a user sets,
// then the initial states a user sets.  The same order is that of exprs and
// of the values the model function takes.
std::vector<Param> dialog_fields(const Block &b) {
    if (b.generic) return raw_params(b);
    std::vector<Param> fields;
    for (const Param &p : b.params)
        if (is_asked(p) && !is_state(p)) fields.push_back(p);
    for (const Param &p : b.params)
        if (is_asked(p) && is_state(p)) fields.push_back(p);
    return fields;
}

// The checks of one value as a user gave it: its type, then real, finite
// numbers of the right count, then its domain.  msg names the parameter.
void write_value_checks(std::ostream &o, const Block &b, const Param &p) {
    const std::string v = variable(p.name);
    auto refuse = [&](const std::string &condition, const std::string &why) {
        o << "    if " << condition << " then msg = " << quoted(p.name + " " + why) << "; return; end\n";
    };
    if (p.is_text()) {
        refuse("type(" + v + ") <> 10 | size(" + v + ", \"*\") <> 1", "must be one text");
        return;
    }
    refuse("and(type(" + v + ") <> [1 8])", "must be a number");
    o << "    " << v << " = double(" << v << ");\n";
    refuse("~isreal(" + v + ")", "must be real, not complex");
    refuse("or(isnan(" + v + ")) | or(isinf(" + v + "))", "must be finite (not %nan or %inf)");
    if (has_length(p)) {
        o << "    [" << v << ", msg] = vx_fill(" << v << ", " << sci(b, p.length) << ", " << quoted(p.name)
          << "); if msg <> \"\" then return; end\n";
    } else {
        refuse("size(" + v + ", \"*\") <> 1", "must be one number");
    }
    if (p.type == ParameterType::integer) refuse("~and(" + v + " == round(" + v + "))", "must be a whole number");
    if (!p.domain.empty())
        o << "    if ~and(" << sci(b, p.domain) << ") then msg = "
          << quoted(p.name + ": every entry must satisfy " + p.domain) << "; return; end\n";
}

// The function that turns parameter values into the block's model, with
// every domain and check of the catalogue: [model, msg] = GUI_model(model, values).
void write_model_function(std::ostream &o, const Block &b) {
    const std::string g = b.gui();
    o << "function [model, msg] = " << g << "_model(model, values)\n";
    o << "    // The block's record from its parameters; msg says what is refused.\n";
    o << "    msg = \"\";\n";
    const std::vector<Param> fields = dialog_fields(b);
    for (std::size_t k = 0; k < fields.size(); ++k)
        o << "    " << variable(fields[k].name) << " = values(" << k + 1 << ");\n";
    for (const Param &p : b.params) {
        const std::string v = variable(p.name);
        if (!p.derived.empty()) o << "    " << v << " = " << sci(b, p.derived) << ";\n";
        else if (!is_asked(p)) o << "    " << v << " = " << default_text(p) << ";\n";
        write_value_checks(o, b, p);
    }
    for (const auto &[expr, message] : b.checks)
        o << "    if ~and(" << sci(b, expr) << ") then msg = " << quoted((message.empty() ? expr : message) + " (" + expr + ")")
          << "; return; end\n";
    // Where each parameter lives.
    o << "    n_rpar = 0; n_ipar = 0; n_z = " << (b.z.empty() ? "0" : sci(b, b.z)) << "; n_x = "
      << (b.x.empty() ? "0" : sci(b, b.x)) << ";\n";
    auto entries = [&](const Param &p) {
        if (p.is_text()) return "length(" + variable(p.name) + ")";
        return has_length(p) ? "size(" + variable(p.name) + ", \"*\")" : std::string("1");
    };
    for (const Param &p : b.params) {
        if (p.array.empty()) continue;
        o << "    n_" << p.array << " = max(n_" << p.array << ", " << sci(b, p.offset) << " + "
          << entries(p) << ");\n";
    }
    o << "    rpar = zeros(n_rpar, 1); ipar = zeros(n_ipar, 1); z = zeros(n_z, 1); xs = zeros(n_x, 1);\n";
    for (const Param &p : b.params) {
        if (p.array.empty()) continue;
        const std::string target = p.array == "x" ? "xs" : p.array;
        const std::string value = p.is_text() ? "vx_codes(" + variable(p.name) + ")" : variable(p.name) + "(:)";
        o << "    if " << entries(p) << " > 0 then " << target << "(" << sci(b, p.offset) << " + (1:" << entries(p)
          << ")) = " << value << "; end\n";
    }
    o << "    if or(abs(ipar) > 2147483647) then msg = \"integer parameters beyond 32 bits\"; return; end\n";
    auto port_list = [&](const std::vector<std::string> &ports) {
        std::string out = "[";
        for (std::size_t i = 0; i < ports.size(); ++i) out += (i ? "; " : "") + sci(b, ports[i]);
        return out + "]";
    };
    // A port that exists only in some modes is built when its condition holds.
    auto build_ports = [&](const char *list, const std::vector<std::string> &sizes,
                           const std::vector<std::string> &when) {
        o << "    " << list << " = [];\n";
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const std::string size = sci(b, sizes[i]);
            if (i < when.size() && !when[i].empty())
                o << "    if " << sci(b, when[i]) << " then " << list << " = [" << list << "; " << size << "]; end\n";
            else o << "    " << list << " = [" << list << "; " << size << "];\n";
        }
    };
    build_ports("ins", b.inputs, b.inputs_when);
    build_ports("outs", b.outputs, b.outputs_when);
    o << "    if or(ins < 1) | or(outs < 1) then msg = \"every port holds at least one value\"; return; end\n";
    o << "    nevout = " << sci(b, b.event_outputs) << ";\n";
    std::string firing = "-ones(nevout, 1)";
    if (!b.firing.empty()) firing = port_list(b.firing);
    o << "    model.sim = list(" << quoted("vx_" + b.name) << ", " << (b.form == "record" ? 4 : 2) << ");\n";
    o << "    model.in = ins; model.in2 = ones(ins); model.intyp = ones(ins);\n";
    o << "    model.out = outs; model.out2 = ones(outs); model.outtyp = ones(outs);\n";
    const std::string evtin = b.optional_events ? "vx_if(p_clocked == 1, " + sci(b, b.event_inputs) + ", 0)"
                                                : sci(b, b.event_inputs);
    o << "    model.evtin = ones(" << evtin << ", 1); model.evtout = ones(nevout, 1);\n";
    o << "    model.firing = " << firing << ";\n";
    o << "    model.rpar = rpar; model.ipar = ipar; model.dstate = z; model.state = xs;\n";
    o << "    model.blocktype = " << (b.always_active || !b.x.empty() ? "\"c\"" : "\"d\"") << ";\n";
    o << "    model.dep_ut = [" << (b.feedthrough ? "%t" : "%f") << ", " << (b.always_active ? "%t" : "%f") << "];\n";
    o << "endfunction\n";
}

// The same for a block known only by its raw record.
void write_raw_model_function(std::ostream &o, const Block &b) {
    const std::string g = b.gui();
    o << "function [model, msg] = " << g << "_model(model, values)\n";
    o << "    // The block's record as given, entry by entry; msg says what is refused.\n";
    o << "    msg = \"\";\n";
    o << "    [rpar, ipar, z, xs, ins, outs, nevin, nevout, firing] = values(1:9);\n";
    o << "    for v = values\n";
    o << "        if type(v) <> 1 | ~isreal(v) | or(isnan(v)) | or(isinf(v)) then msg = \"every entry of the record is a real, finite number\"; return; end\n";
    o << "    end\n";
    o << "    if or(ipar <> round(ipar)) | or(abs(ipar) > 2147483647) then msg = \"ipar holds 32-bit integers\"; return; end\n";
    o << "    if or(ins < 1) | or(outs < 1) | or(ins <> round(ins)) | or(outs <> round(outs)) then msg = \"port sizes are whole numbers of at least 1\"; return; end\n";
    o << "    if size(nevin, \"*\") <> 1 | size(nevout, \"*\") <> 1 | nevin < 0 | nevout < 0 then msg = \"numbers of event ports are whole numbers\"; return; end\n";
    o << "    if firing == [] then firing = -ones(nevout, 1); end\n";
    o << "    if size(firing, \"*\") <> nevout then msg = \"firing gives one date per event output\"; return; end\n";
    o << "    model.sim = list(" << quoted("vx_" + b.name) << ", " << (b.form == "record" ? 4 : 2) << ");\n";
    o << "    model.in = ins(:); model.in2 = ones(ins(:)); model.intyp = ones(ins(:));\n";
    o << "    model.out = outs(:); model.out2 = ones(outs(:)); model.outtyp = ones(outs(:));\n";
    o << "    model.evtin = ones(nevin, 1); model.evtout = ones(nevout, 1); model.firing = firing(:);\n";
    o << "    model.rpar = rpar(:); model.ipar = ipar(:); model.dstate = z(:); model.state = xs(:);\n";
    o << "    model.blocktype = " << (b.always_active || !b.x.empty() ? "\"c\"" : "\"d\"") << ";\n";
    o << "    model.dep_ut = [" << (b.feedthrough ? "%t" : "%f") << ", " << (b.always_active ? "%t" : "%f") << "];\n";
    o << "endfunction\n";
}

void write_interface(const fs::path &file, const Block &b) {
    std::ofstream o(file);
    const std::string g = b.gui();
    const std::vector<Param> asked = dialog_fields(b);
    o << "// Generated from the block catalogue: do not edit.\n";
    o << "// " << b.name << ": " << b.summary << "\n";
    o << "function [x, y, typ] = " << g << "(job, arg1, arg2)\n";
    o << "    x = []; y = []; typ = [];\n";
    o << "    select job\n";
    o << "    case \"set\" then\n";
    o << "        x = arg1;\n";
    o << "        graphics = arg1.graphics; exprs = graphics.exprs; model = arg1.model;\n";
    o << "        while %t do\n";
    o << "            [ok";
    for (std::size_t i = 0; i < asked.size(); ++i) o << ", v" << i + 1;
    o << ", exprs] = scicos_getvalue(" << quoted("Set the parameters of " + b.name + (b.summary.empty() ? "" : ": " + b.summary)) << ", [";
    for (std::size_t i = 0; i < asked.size(); ++i) o << (i ? "; " : "") << quoted(label_of(asked[i]));
    o << "], list(";
    for (std::size_t i = 0; i < asked.size(); ++i) o << (i ? ", " : "") << getvalue_type(asked[i]);
    o << "), exprs);\n";
    o << "            if ~ok then break, end\n";
    o << "            [model2, msg] = " << g << "_model(model, list(";
    for (std::size_t i = 0; i < asked.size(); ++i) o << (i ? ", " : "") << "v" << i + 1;
    o << "));\n";
    o << "            if msg == \"\" then\n";
    // set_io resizes the graphics' ports by comparing the new ports with
    // the model it is given: it gets the block's current model, or a port
    // the new values add (an event input of a clocked block) would stay
    // without its place in the graphics.
    o << "                [unused, graphics2, ok] = set_io(model, graphics, list([model2.in, model2.in2], model2.intyp), "
         "list([model2.out, model2.out2], model2.outtyp), model2.evtin, model2.evtout);\n";
    o << "                if ok then\n";
    o << "                    graphics2.exprs = exprs; x.graphics = graphics2; x.model = model2;\n";
    o << "                    break;\n";
    o << "                end\n";
    o << "                msg = \"its ports cannot take these sizes\";\n";
    o << "            end\n";
    // Said here, not in a helper: while Scicos evaluates a diagram, its own
    // message() marks the block's evaluation as failed in the caller's
    // scope, which ends this loop instead of asking again for ever.
    o << "            if exists(\"%vexil_batch\") then error(" << quoted("vexil block " + b.name + ": ")
      << " + msg); end\n";
    o << "            message(" << quoted("vexil block " + b.name + ": ") << " + msg);\n";
    o << "        end\n";
    o << "    case \"define\" then\n";
    o << "        exprs = [";
    for (std::size_t i = 0; i < asked.size(); ++i) o << (i ? "; " : "") << quoted(default_text(asked[i]));
    o << "];\n";
    o << "        [model, msg] = " << g << "_model(scicos_model(), list(";
    for (std::size_t i = 0; i < asked.size(); ++i) {
        o << (i ? ", " : "");
        if (asked[i].is_text()) o << quoted(default_text(asked[i]));
        else o << (b.generic ? default_text(asked[i]) : "evstr(exprs(" + std::to_string(i + 1) + "))");
    }
    o << "));\n";
    o << "        if msg <> \"\" then error(" << quoted("vexil block " + b.name + ": its defaults are refused: ") << " + msg); end\n";
    o << "        x = standard_define([3 2], model, exprs, []);\n";
    o << "        x.graphics.style = " << quoted("blockWithLabel;displayedLabel=" + b.name) << ";\n";
    o << "    case \"names\" then\n";
    o << "        x = [";
    for (std::size_t i = 0; i < asked.size(); ++i) o << (i ? "; " : "") << quoted(asked[i].name);
    o << "];\n";
    o << "        y = [";
    for (std::size_t i = 0; i < asked.size(); ++i) o << (i ? "; " : "") << (asked[i].is_text() ? "%t" : "%f");
    o << "];\n";
    o << "    end\n";
    o << "endfunction\n\n";
    if (b.generic) write_raw_model_function(o, b);
    else write_model_function(o, b);
}


// A file whole or absent: written beside it, then renamed over it.
void write_whole(const fs::path &path, const std::string &text) {
    const fs::path part = path.string() + ".part";
    {
        std::ofstream o(part, std::ios::binary);
        o << text;
        o.close();
        if (!o) fail(part.string(), "cannot be written");
    }
    fs::rename(part, path);
}

// Text for XML character data.
std::string xml_text(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

void write_list_section(std::ostream &o, const std::string &title,
                        const std::vector<std::pair<std::string, std::string>> &items) {
    o << "  <refsection>\n    <title>" << title << "</title>\n";
    if (items.empty()) {
        o << "    <para>None.</para>\n  </refsection>\n";
        return;
    }
    o << "    <variablelist>\n";
    for (const auto &[term, text] : items)
        o << "      <varlistentry><term>" << xml_text(term) << "</term><listitem><para>" << xml_text(text)
          << "</para></listitem></varlistentry>\n";
    o << "    </variablelist>\n  </refsection>\n";
}

// The block's page in Scilab's help: what it does, the parameters of its
// dialog (meaning, default, domain), its ports and its events.
std::string help_page(const Block &b) {
    const std::string g = b.gui();
    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<!-- Generated from the block catalogue: do not edit. -->\n"
      << "<refentry xmlns=\"http://docbook.org/ns/docbook\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "xmlns:svg=\"http://www.w3.org/2000/svg\" xmlns:mml=\"http://www.w3.org/1998/Math/MathML\" "
         "xmlns:db=\"http://docbook.org/ns/docbook\" xmlns:scilab=\"http://www.scilab.org\" xml:lang=\"en\" xml:id=\""
      << g << "\">\n";
    o << "  <refnamediv>\n    <refname>" << g << "</refname>\n    <refpurpose>"
      << xml_text(b.summary.empty() ? b.name : b.summary) << "</refpurpose>\n  </refnamediv>\n";
    o << "  <refsection>\n    <title>Description</title>\n    <para>" << xml_text(b.name) << ", family "
      << xml_text(b.family_title) << ". " << xml_text(b.description) << "</para>\n"
      << "    <para>Computational function: vx_" << xml_text(b.name) << ". In a script: "
      << "<literal>vexil_set(" << g << "(\"define\"), \"name\", value, ...)</literal>.</para>\n  </refsection>\n";
    std::vector<std::pair<std::string, std::string>> params;
    for (const Param &p : dialog_fields(b)) {
        std::string text = p.meaning.empty() ? p.name : p.meaning;
        if (!p.unit.empty()) text += " (" + p.unit + ")";
        text += vexil::catalogue::read_when_note(p);
        if (is_state(p)) text += ". Initial state";
        text += ". Type: " + std::string(p.is_text() ? "text" : p.type == ParameterType::integer ? "whole number" : "real number");
        if (has_length(p)) text += ", " + p.length + " entries";
        text += ". Default: " + default_text(p);
        if (!p.domain.empty()) text += ". Domain: " + p.domain;
        params.emplace_back(p.name, text + ".");
    }
    write_list_section(o, "Parameters", params);
    auto ports = [](const std::vector<std::string> &sizes, const std::vector<std::string> &when, const std::string &what) {
        std::vector<std::pair<std::string, std::string>> items;
        for (std::size_t i = 0; i < sizes.size(); ++i)
            items.emplace_back(what + " " + std::to_string(i + 1),
                               sizes[i] + " values" + vexil::catalogue::exists_when_note(when, i));
        return items;
    };
    write_list_section(o, "Input ports", ports(b.inputs, b.inputs_when, "input"));
    write_list_section(o, "Output ports", ports(b.outputs, b.outputs_when, "output"));
    std::vector<std::pair<std::string, std::string>> events;
    if (b.event_inputs != "0")
        events.emplace_back("event inputs", b.event_inputs + (b.optional_events ? " (with clocked = 1; otherwise activated by the blocks that drive it)" : ""));
    if (b.event_outputs != "0") {
        std::string firing;
        for (std::size_t i = 0; i < b.firing.size(); ++i) firing += (i ? ", " : "") + b.firing[i];
        events.emplace_back("event outputs", b.event_outputs + (firing.empty() ? "" : "; first dates: " + firing));
    }
    if (b.always_active) events.emplace_back("activation", "always active (continuous time)");
    write_list_section(o, "Events", events);
    o << "</refentry>\n";
    return o.str();
}

// A family's icon: its name in a framed box, drawn once for the palette
// browser (PNG, which it requires) and once for the diagram (SVG).
void draw_icon(cairo_t *cr, double width, double height, const std::string &title) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.12, 0.29, 0.55);
    cairo_set_line_width(cr, 2);
    cairo_rectangle(cr, 1, 1, width - 2, height - 2);
    cairo_stroke(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, height / 4);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, title.c_str(), &ext);
    const double scale = std::min(1.0, (width - 6) / std::max(ext.width, 1.0));
    cairo_set_font_size(cr, height / 4 * scale);
    cairo_text_extents(cr, title.c_str(), &ext);
    cairo_move_to(cr, (width - ext.width) / 2 - ext.x_bearing, (height - ext.height) / 2 - ext.y_bearing);
    cairo_show_text(cr, title.c_str());
}

void check_cairo(cairo_status_t status, const fs::path &file) {
    if (status != CAIRO_STATUS_SUCCESS) fail(file.string(), cairo_status_to_string(status));
}

void write_icons(const fs::path &png, const fs::path &svg, const std::string &title) {
    fs::create_directories(png.parent_path());
    fs::create_directories(svg.parent_path());
    const fs::path png_part = png.string() + ".part", svg_part = svg.string() + ".part";
    cairo_surface_t *image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
    cairo_t *cr = cairo_create(image);
    draw_icon(cr, 40, 40, title);
    cairo_destroy(cr);
    const cairo_status_t png_status = cairo_surface_write_to_png(image, png_part.c_str());
    cairo_surface_destroy(image);
    check_cairo(png_status, png);
    cairo_surface_t *vector = cairo_svg_surface_create(svg_part.c_str(), 60, 40);
    cr = cairo_create(vector);
    draw_icon(cr, 60, 40, title);
    cairo_destroy(cr);
    cairo_surface_finish(vector);
    const cairo_status_t svg_status = cairo_surface_status(vector);
    cairo_surface_destroy(vector);
    check_cairo(svg_status, svg);
    fs::rename(png_part, png);
    fs::rename(svg_part, svg);
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> files;
    fs::path out;
    auto write_if_changed = [](const fs::path &path, const std::string &text) {
        std::ifstream in(path);
        std::stringstream old;
        old << in.rdbuf();
        if (in && old.str() == text) return;
        write_whole(path, text);
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) out = argv[++i];
        else files.push_back(a);
    }
    if (out.empty() || files.empty()) {
        std::cerr << "usage: vexil-scilab-gen CATALOGUE_FILE... --out DIR\n";
        return 2;
    }
    try {
        std::vector<Block> blocks;
        const auto catalogue = vexil::catalogue::Catalogue::from_files(files);
        for (const BlockEntry &e : catalogue.entries())
            if (e.is_block()) blocks.push_back(read_block(e));
        fs::create_directories(out / "macros");
        // Interfaces first: an expression the translator refuses stops here,
        // before the entries are rewritten.
        std::set<std::string> written;
        for (const Block &b : blocks) {
            write_interface(out / "macros" / (b.gui() + ".sci"), b);
            written.insert(b.gui() + ".sci");
        }
        for (const auto &f : fs::directory_iterator(out / "macros"))
            if (!written.count(f.path().filename().string())) fs::remove(f.path());
        fs::create_directories(out / "help" / "en_US");
        std::set<std::string> families;
        for (const Block &b : blocks) {
            write_whole(out / "help" / "en_US" / (b.gui() + ".xml"), help_page(b));
            if (families.insert(b.family).second)
                write_icons(out / "images" / "png" / (b.family + ".png"), out / "images" / "svg" / (b.family + ".svg"),
                            b.family);
        }
        std::ostringstream entries, list, palette;
        entries << "// Generated from the block catalogue: one entry per block.\n";
        list << "// Generated from the block catalogue: the palette's blocks.\n";
        list << "vexil_block_names = [\n";
        list << "// function, interface, form\n";
        palette << "// Generated from the block catalogue: the palette for Xcos.\n";
        palette << "vexil_palette = xcosPal(\"vexil\");\n";
        for (const Block &b : blocks) {
            entries << (b.form == "record" ? "VEXIL_RECORD_ENTRY(" : "VEXIL_ARGLIST_ENTRY(") << b.name << ", "
                    << (b.scope() ? "true" : "false") << ")\n";
            list << "    " << quoted("vx_" + b.name) << ", " << quoted(b.gui()) << ", " << quoted(b.form) << "\n";
            palette << "vexil_palette = xcosPalAddBlock(vexil_palette, " << quoted(b.gui()) << ", vexil_root + "
                    << quoted("/images/png/" + b.family + ".png") << ", vexil_root + "
                    << quoted("/images/svg/" + b.family + ".svg") << ");\n";
        }
        list << "];\n";
        palette << "xcosPalAdd(vexil_palette);\n";
        write_if_changed(out / "vexil_entries.inc", entries.str());
        write_if_changed(out / "vexil_blocks.sce", list.str());
        write_if_changed(out / "vexil_palette.sce", palette.str());
    } catch (const std::exception &e) {
        std::cerr << "vexil-scilab-gen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
