#include "expression.h"

#include <cctype>
#include <vector>

namespace vexil::scilab {

namespace {

class Translator {
public:
    Translator(const std::string &text, const ExpressionNames &names) : s_(text), names_(names) {}

    std::string run() {
        std::string out = ternary();
        skip();
        // The grammar stops at the first thing it cannot continue with, so leftovers must be
        // refused here: "a b" would otherwise translate as just a.
        if (pos_ != s_.size()) fail("unexpected '" + s_.substr(pos_) + "'");
        return out;
    }

private:
    const std::string &s_;
    const ExpressionNames &names_;
    std::size_t pos_ = 0;

    // Being noreturn lets primary and call end in it without a return value.
    [[noreturn]] void fail(const std::string &why) const {
        throw std::runtime_error("expression \"" + s_ + "\": " + why);
    }
    void skip() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    }
    // Even when it returns false, leading blanks have been consumed. It matches a bare prefix, so
    // callers must try longer operators before shorter ones.
    bool take(const std::string &token) {
        skip();
        if (s_.compare(pos_, token.size(), token) != 0) return false;
        // "<" must not swallow the first half of "<=", "!" of "!=", "=" of "==".
        pos_ += token.size();
        return true;
    }
    bool peek_is(const std::string &token) {
        skip();
        return s_.compare(pos_, token.size(), token) == 0;
    }

    std::string ternary() {
        std::string c = logical_or();
        if (!take("?")) return c;
        std::string a = ternary();
        if (!take(":")) fail("'?' without ':'");
        std::string b = ternary();
        return "vx_if(" + c + ", " + a + ", " + b + ")";
    }
    std::string logical_or() {
        std::string left = logical_and();
        while (take("||")) left = "(" + left + " | " + logical_and() + ")";
        return left;
    }
    std::string logical_and() {
        std::string left = comparison();
        while (take("&&")) left = "(" + left + " & " + comparison() + ")";
        return left;
    }
    std::string comparison() {
        std::string left = additive();
        for (;;) {
            std::string op;
            if (take("==")) op = "==";
            else if (take("!=")) op = "<>";
            else if (take("<=")) op = "<=";
            else if (take(">=")) op = ">=";
            else if (take("<")) op = "<";
            else if (take(">")) op = ">";
            else return left;
            left = "(" + left + " " + op + " " + additive() + ")";
        }
    }
    std::string additive() {
        std::string left = multiplicative();
        for (;;) {
            if (take("+")) left = "(" + left + " + " + multiplicative() + ")";
            else if (take("-")) left = "(" + left + " - " + multiplicative() + ")";
            else return left;
        }
    }
    std::string multiplicative() {
        std::string left = unary();
        for (;;) {
            if (take("*")) left = "(" + left + " .* " + unary() + ")";
            else if (take("/")) left = "(" + left + " ./ " + unary() + ")";
            else if (take("%")) left = "modulo(" + left + ", " + unary() + ")";
            else return left;
        }
    }
    std::string unary() {
        if (take("-")) return "(-" + unary() + ")";
        if (take("+")) return unary();
        if (!peek_is("!=") && take("!")) return "(~" + unary() + ")";
        return power();
    }
    std::string power() {
        std::string base = primary();
        if (take("^")) return "(" + base + " .^ " + unary() + ")";
        return base;
    }
    std::string primary() {
        skip();
        if (pos_ >= s_.size()) fail("ends too early");
        const char c = s_[pos_];
        if (c == '(') {
            ++pos_;
            std::string inner = ternary();
            if (!take(")")) fail("missing ')'");
            return "(" + inner + ")";
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            const std::size_t start = pos_;
            while (pos_ < s_.size() &&
                   (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.' ||
                    ((s_[pos_] == '+' || s_[pos_] == '-') && (s_[pos_ - 1] == 'e' || s_[pos_ - 1] == 'E'))))
                ++pos_;
            return s_.substr(start, pos_ - start);
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            const std::size_t start = pos_;
            while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
                ++pos_;
            const std::string name = s_.substr(start, pos_ - start);
            if (!take("(")) return constant_or_variable(name);
            std::vector<std::string> args;
            std::vector<std::string> raw;
            if (!take(")")) {
                for (;;) {
                    skip();
                    const std::size_t arg_start = pos_;
                    args.push_back(ternary());
                    raw.push_back(s_.substr(arg_start, pos_ - arg_start));
                    if (take(")")) break;
                    if (!take(",")) fail("missing ',' or ')' in a call of " + name);
                }
            }
            return call(name, args, raw);
        }
        fail(std::string("unexpected '") + c + "'");
    }
    std::string constant_or_variable(const std::string &name) {
        if (name == "pi" || name == "_pi") return "%pi";
        if (name == "true") return "%t";
        if (name == "false") return "%f";
        return names_.variable(name);
    }
    std::string call(const std::string &name, const std::vector<std::string> &args,
                     const std::vector<std::string> &raw) {
        auto joined = [&] {
            std::string out;
            for (std::size_t i = 0; i < args.size(); ++i) out += (i ? ", " : "") + args[i];
            return out;
        };
        if (name == "len") {
            if (args.size() != 1) fail("len takes one argument");
            std::string arg = raw[0];
            while (!arg.empty() && std::isspace(static_cast<unsigned char>(arg.back()))) arg.pop_back();
            while (!arg.empty() && std::isspace(static_cast<unsigned char>(arg.front()))) arg.erase(0, 1);
            if (names_.is_text(arg)) return "length(" + args[0] + ")";
            return "size(" + args[0] + ", \"*\")";
        }
        if (name == "sum" || name == "max" || name == "min") {
            if (args.empty()) fail(name + " takes arguments");
            if (args.size() == 1) return name + "(" + args[0] + ")";
            return name + "(" + joined() + ")";
        }
        if (name == "ln") return "log(" + joined() + ")";
        if (name == "log10" || name == "log2" || name == "exp" || name == "sqrt" || name == "abs" ||
            name == "floor" || name == "ceil" || name == "round" || name == "sin" || name == "cos" ||
            name == "tan" || name == "atan" || name == "sign" || name == "erf" || name == "erfc")
            return name + "(" + joined() + ")";
        if (name == "rint") return "round(" + joined() + ")";
        // The FFT routines' lengths, as the helpers compute them in Scilab.
        if (name == "fft_work_length" || name == "radix842_length") return "vx_" + name + "(" + joined() + ")";
        fail("unknown function " + name);
    }
};

}  // namespace

std::string to_scilab(const std::string &expression, const ExpressionNames &names) {
    return Translator(expression, names).run();
}

}  // namespace vexil::scilab
