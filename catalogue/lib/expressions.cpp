#include "expressions.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "expression_parser.h"

namespace vexil::catalogue {
namespace {

// Whether the parser takes the name as a variable: then defining it can
// wait until the parser is made.  Any other name is given to the parser at
// once, which rejects it with its own message (a constant's name, a name
// too long for it, or not a name at all).
bool parser_takes(const std::string &name) {
    return is_identifier(name) && name.size() <= kLongestParserName && name != "pi" && name != "_pi" && name != "_e";
}

// A number as the parser reads it, where the text holds one whole: digits
// or a point first, no hexadecimal, in range (the parser refuses a number
// beyond the largest, and reads its own way one below the smallest normal).
bool plain_number(const std::string &text, double &value) {
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.') ||
        text.find_first_of("xX") != std::string::npos)
        return false;
    char *end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && errno == 0;
}

// Comparisons of numbers and variables joined by && and || ("n >= 1",
// "bits >= 1 && bits <= 32", "toggle == 0 || toggle == 1"): what most
// domains and conditions are.  Their value is 1 or 0 whatever order the
// parser takes them in, so they need no parser; && binds tighter than ||,
// as in the parser.  False for any other text (arithmetic, a function,
// brackets, an unknown name), which the parser then evaluates or rejects.
class PlainComparisons {
public:
    PlainComparisons(const std::string &text, const std::map<std::string, double> &values)
        : text_(text), values_(values) {}

    bool evaluate(double &result) {
        bool any = false, all = true;
        for (;;) {
            bool holds = false;
            if (!comparison(holds)) return false;
            all = all && holds;
            if (skip("&&")) continue;
            any = any || all;
            all = true;
            if (skip("||")) continue;
            skip_spaces();
            if (at_ != text_.size()) return false;
            result = any ? 1.0 : 0.0;
            return true;
        }
    }

private:
    bool comparison(bool &holds) {
        double left = 0.0, right = 0.0;
        if (!operand(left)) return false;
        skip_spaces();
        static const char *const kOperators[] = {">=", "<=", "==", "!=", ">", "<"};
        int op = -1;
        for (int k = 0; k < 6 && op < 0; ++k)
            if (text_.compare(at_, std::strlen(kOperators[k]), kOperators[k]) == 0) op = k;
        if (op < 0) return false;
        at_ += std::strlen(kOperators[op]);
        if (at_ < text_.size() && (text_[at_] == '=' || text_[at_] == '<' || text_[at_] == '>')) return false;
        if (!operand(right)) return false;
        const bool results[] = {left >= right, left <= right, left == right,
                                left != right, left > right,  left < right};
        holds = results[op];
        return true;
    }

    // A known variable or a number.
    bool operand(double &value) {
        skip_spaces();
        const std::size_t start = at_;
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_' ||
                                      text_[at_] == '.' ||
                                      ((text_[at_] == '+' || text_[at_] == '-') && at_ > start &&
                                       (text_[at_ - 1] == 'e' || text_[at_ - 1] == 'E'))))
            ++at_;
        const std::string word = text_.substr(start, at_ - start);
        if (auto it = values_.find(word); it != values_.end()) {
            value = it->second;
            return true;
        }
        return plain_number(word, value);
    }

    bool skip(const char *token) {
        skip_spaces();
        if (text_.compare(at_, std::strlen(token), token) != 0) return false;
        at_ += std::strlen(token);
        return true;
    }

    void skip_spaces() {
        while (at_ < text_.size() && text_[at_] == ' ') ++at_;
    }

    const std::string &text_;
    const std::map<std::string, double> &values_;
    std::size_t at_ = 0;
};

}  // namespace

Expressions::Expressions() = default;

Expressions::~Expressions() = default;

ExpressionParser &Expressions::parser() {
    if (!parser_) {
        auto made = make_expression_parser();
        std::string message;
        for (const std::string &name : order_)
            if (!made->define_variable(name, &values_.at(name), message))
                throw std::runtime_error("cannot name a variable '" + name + "': " + message);
        parser_ = std::move(made);
    }
    return *parser_;
}

void Expressions::define(const std::string &name, double *value) {
    std::string message;
    if (!parser().define_variable(name, value, message))
        throw std::runtime_error("cannot name a variable '" + name + "': " + message);
}

void Expressions::set(const std::string &name, double value) {
    auto [it, inserted] = values_.try_emplace(name, value);
    if (!inserted) {
        it->second = value;
        return;
    }
    expression_.clear();  // compiled before the variable existed
    if (parser_ || !parser_takes(name)) {
        try {
            define(name, &it->second);
        } catch (...) {
            values_.erase(it);
            throw;
        }
    }
    order_.push_back(name);
}

void Expressions::clear() {
    if (parser_) parser_->clear_variables();
    values_.clear();
    order_.clear();
    expression_.clear();
}

bool Expressions::has(const std::string &name) const { return values_.count(name) != 0; }

double Expressions::get(const std::string &name) const { return values_.at(name); }

double Expressions::evaluate(const std::string &text) {
    // A lone number or variable, the commonest expressions by far, and the
    // plain comparisons of domains need no parser.
    if (auto it = values_.find(text); it != values_.end()) return it->second;
    double plain = 0.0;
    if (plain_number(text, plain) || PlainComparisons(text, values_).evaluate(plain)) return plain;
    ExpressionParser &p = parser();
    std::string message;
    // The parser keeps the compiled form of its expression: one checked
    // entry by entry over a long vector is compiled once.
    if (text != expression_) {
        expression_.clear();
        if (!p.set_expression(text, message)) throw std::runtime_error("cannot evaluate \"" + text + "\": " + message);
        expression_ = text;
    }
    double value = 0.0;
    if (!p.evaluate(value, message)) throw std::runtime_error("cannot evaluate \"" + text + "\": " + message);
    return value;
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
