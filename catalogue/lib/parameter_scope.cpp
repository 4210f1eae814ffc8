#include "parameter_scope.h"

#include <algorithm>
#include <numeric>

namespace vexil::catalogue {

void ParameterScope::set(const ParameterSpec &p, const std::vector<double> &v) {
    substitution_known_ = false;  // a function of p may now be replaced
    expr_.set(p.name, v.empty() ? 0.0 : v[0]);
    Stats &st = stats_[p.name];
    st.len = static_cast<double>(v.size());
    st.sum = std::accumulate(v.begin(), v.end(), 0.0);
    st.max = v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
    st.min = v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
    // A function of it already in use sees the new value.
    if (st.used)
        for (const char *fn : {"len", "sum", "max", "min"})
            if (expr_.has(stat_name(fn, p.name))) expr_.set(stat_name(fn, p.name), st.of(fn));
}

void ParameterScope::clear() {
    substitution_known_ = false;
    expr_.clear();
    stats_.clear();
}

double ParameterScope::Stats::of(const std::string &fn) const {
    return fn == "len" ? len : fn == "sum" ? sum : fn == "max" ? max : min;
}

std::string ParameterScope::stat_name(const std::string &fn, const std::string &name) {
    return "vexil_" + fn + "_" + name;
}

namespace {

bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool word_char(char c) { return letter(c) || (c >= '0' && c <= '9'); }
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A call "len ( name )" (any blanks; len, sum, max or min, with no word
// character before it) around the parenthesis at `open`: where it starts
// and ends, the function and the name.
struct StatCall {
    std::size_t start = 0, end = 0;
    std::string fn, name;
};

bool stat_call_around(const std::string &text, std::size_t open, StatCall &call) {
    std::size_t i = open;
    while (i > 0 && blank(text[i - 1])) --i;
    if (i < 3 || (i > 3 && word_char(text[i - 4]))) return false;
    call.start = i - 3;
    call.fn = text.substr(call.start, 3);
    if (call.fn != "len" && call.fn != "sum" && call.fn != "max" && call.fn != "min") return false;
    std::size_t j = open + 1;
    while (j < text.size() && blank(text[j])) ++j;
    if (j >= text.size() || !letter(text[j])) return false;
    const std::size_t first = j;
    while (j < text.size() && word_char(text[j])) ++j;
    call.name = text.substr(first, j - first);
    while (j < text.size() && blank(text[j])) ++j;
    if (j >= text.size() || text[j] != ')') return false;
    call.end = j + 1;
    return true;
}

}  // namespace

double ParameterScope::evaluate(const std::string &text) {
    if (!substitution_known_ || text != substituted_from_) {
        substitution_known_ = false;
        substituted_ = substitute(text);
        substituted_from_ = text;
        substitution_known_ = true;
    }
    return expr_.evaluate(substituted_);
}

// Every call of len, sum, max or min on a whole name becomes the variable
// that holds its value.  A plain scan from one parenthesis to the next:
// this runs for every parameter of every point of a sweep (two calls
// never overlap, each holding one parenthesis of each kind).
std::string ParameterScope::substitute(const std::string &text) {
    std::string out;
    std::size_t last = 0;
    for (std::size_t open = text.find('('); open != std::string::npos; open = text.find('(', open + 1)) {
        StatCall m;
        if (!stat_call_around(text, open, m)) continue;
        const auto known = stats_.find(m.name);
        if (known == stats_.end()) continue;
        const std::string var = stat_name(m.fn, m.name);
        if (!expr_.has(var)) expr_.set(var, known->second.of(m.fn));
        known->second.used = true;
        out.append(text, last, m.start - last);
        out += var;
        last = m.end;
    }
    if (last == 0) return text;
    return out.append(text, last, std::string::npos);
}

}  // namespace vexil::catalogue
