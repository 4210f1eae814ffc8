#include "parameter_scope.h"

#include <algorithm>
#include <numeric>
#include <regex>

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

std::string ParameterScope::substitute(const std::string &text) {
    if (text.find('(') == std::string::npos) return text;
    static const std::regex call(R"(\b(len|sum|max|min)\s*\(\s*([A-Za-z_][A-Za-z0-9_]*)\s*\))");
    std::string out;
    std::size_t last = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
        const std::smatch &m = *it;
        const auto known = stats_.find(m[2].str());
        if (known == stats_.end()) continue;
        const std::string var = stat_name(m[1], m[2]);
        if (!expr_.has(var)) expr_.set(var, known->second.of(m[1]));
        known->second.used = true;
        out += text.substr(last, static_cast<std::size_t>(m.position(0)) - last) + var;
        last = static_cast<std::size_t>(m.position(0) + m.length(0));
    }
    return out + text.substr(last);
}

}  // namespace vexil::catalogue
