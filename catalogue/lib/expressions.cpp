#include "expressions.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include <muParser.h>

#include "vexil_common/fft_lengths.h"

namespace vexil::catalogue {
namespace {

double erf_of(double v) { return std::erf(v); }
double erfc_of(double v) { return std::erfc(v); }
double floor_of(double v) { return std::floor(v); }
double ceil_of(double v) { return std::ceil(v); }

// A count as the integer it is, or -1 when it is none (never a whole number
// in range: no length the routines take).
int64_t length_of(double v) {
    return std::isfinite(v) && v == std::floor(v) && std::fabs(v) <= 2147483647.0 ? static_cast<int64_t>(v) : -1;
}
double fft_work_length_of(double n) {
    const int64_t length = length_of(n);
    return length < 0 ? -1.0 : vexil::mixed_radix_work_length(length);
}
double radix842_length_of(double n) { return vexil::is_radix842_length(length_of(n)) ? 1.0 : 0.0; }

}  // namespace

Expressions::Expressions() : parser_(std::make_unique<mu::Parser>()) {
    parser_->DefineFun("erf", erf_of);
    parser_->DefineFun("erfc", erfc_of);
    parser_->DefineFun("floor", floor_of);
    parser_->DefineFun("ceil", ceil_of);
    parser_->DefineFun("fft_work_length", fft_work_length_of);
    parser_->DefineFun("radix842_length", radix842_length_of);
    parser_->DefineConst("pi", M_PI);
}

Expressions::~Expressions() = default;

void Expressions::set(const std::string &name, double value) {
    auto [it, inserted] = values_.try_emplace(name, value);
    if (!inserted) {
        it->second = value;
        return;
    }
    expression_.clear();  // compiled before the variable existed
    try {
        parser_->DefineVar(name, &it->second);
    } catch (const mu::Parser::exception_type &e) {
        values_.erase(it);
        throw std::runtime_error("cannot name a variable '" + name + "': " + e.GetMsg());
    }
    order_.push_back(name);
}

void Expressions::clear() {
    parser_->ClearVar();
    values_.clear();
    order_.clear();
    expression_.clear();
}

bool Expressions::has(const std::string &name) const { return values_.count(name) != 0; }

double Expressions::get(const std::string &name) const { return values_.at(name); }

double Expressions::evaluate(const std::string &text) {
    // A lone number or variable, the commonest expressions by far, needs no
    // parser.
    if (auto it = values_.find(text); it != values_.end()) return it->second;
    if (!text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.') &&
        text.find_first_of("xX") == std::string::npos) {
        char *end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (end == text.c_str() + text.size()) return v;
    }
    try {
        // The parser keeps the compiled form of its expression: one checked
        // entry by entry over a long vector is compiled once.
        if (text != expression_) {
            expression_.clear();
            parser_->SetExpr(text);
            expression_ = text;
        }
        return parser_->Eval();
    } catch (const mu::Parser::exception_type &e) {
        throw std::runtime_error("cannot evaluate \"" + text + "\": " + e.GetMsg());
    }
}

bool is_identifier(const std::string &name) {
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

namespace {
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
}  // namespace

bool mentions_name(const std::string &text, const std::string &name) {
    if (name.empty()) return false;
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        if ((at == 0 || !word_char(text[at - 1])) && (end == text.size() || !word_char(text[end]))) return true;
    }
    return false;
}

std::string unknown_name(const std::string &text, const Expressions &expr) {
    for (std::size_t i = 0; i < text.size();) {
        if (!word_char(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && word_char(text[end])) ++end;
        // Digits start a number, whose exponent ("1e5") is no name.
        const bool number = std::isdigit(static_cast<unsigned char>(text[i])) ||
                            (i > 0 && text[i - 1] == '.' && i > 1 && std::isdigit(static_cast<unsigned char>(text[i - 2])));
        std::size_t next = end;
        while (next < text.size() && std::isspace(static_cast<unsigned char>(text[next]))) ++next;
        const std::string name = text.substr(i, end - i);
        const bool function = next < text.size() && text[next] == '(';
        if (!number && !function && !expr.has(name) && name != "pi" && name != "_pi" && name != "_e") return name;
        i = end;
    }
    return "";
}

}  // namespace vexil::catalogue
