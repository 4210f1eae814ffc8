#include "parameter_scope.h"

#include <algorithm>
#include <numeric>
#include <cctype>

namespace vexil::catalogue {

void ParameterScope::set(const ParameterSpec &p, const std::vector<double> &v) {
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

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// "len ( name )" (any blanks) at `at`, where no word character comes
// before: the function and the name, and where the call ends.
struct StatCall {
    std::string fn, name;
    std::size_t end = 0;
};

bool stat_call_at(const std::string &text, std::size_t at, StatCall &call) {
    if (at > 0 && word_char(text[at - 1])) return false;
    for (const char *fn : {"len", "sum", "max", "min"})
        if (text.compare(at, 3, fn) == 0) {
            call.fn = fn;
            break;
        }
    if (call.fn.empty()) return false;
    std::size_t i = at + 3;
    const auto skip_blanks = [&] {
        while (i < text.size() && blank(text[i])) ++i;
    };
    skip_blanks();
    if (i >= text.size() || text[i] != '(') return false;
    ++i;
    skip_blanks();
    const std::size_t first = i;
    if (i >= text.size() || !(std::isalpha(static_cast<unsigned char>(text[i])) != 0 || text[i] == '_')) return false;
    while (i < text.size() && word_char(text[i])) ++i;
    call.name = text.substr(first, i - first);
    skip_blanks();
    if (i >= text.size() || text[i] != ')') return false;
    call.end = i + 1;
    return true;
}

}  // namespace

// Every call of len, sum, max or min on a whole name becomes the variable
// that holds its value (a plain scan: this runs for every parameter of
// every point of a sweep).
std::string ParameterScope::substitute(const std::string &text) {
    if (text.find('(') == std::string::npos) return text;
    std::string out;
    std::size_t last = 0;
    for (std::size_t at = 0; at < text.size();) {
        StatCall m;
        if (!stat_call_at(text, at, m)) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        at = m.end;
        const auto known = stats_.find(m.name);
        if (known == stats_.end()) continue;
        const std::string var = stat_name(m.fn, m.name);
        if (!expr_.has(var)) expr_.set(var, known->second.of(m.fn));
        known->second.used = true;
        out += text.substr(last, start - last) + var;
        last = m.end;
    }
    return out + text.substr(last);
}

}  // namespace vexil::catalogue
