// The catalogue's expressions on muparser: its usual functions, plus erf,
// erfc, floor, ceil, pi and the FFT routines' lengths.
#include <cmath>
#include <cstdint>

#include <muParser.h>

#include "expression_parser.h"
#include "vexil_common/fft_lengths.h"

namespace vexil::catalogue {

static_assert(kLongestParserName == static_cast<std::size_t>(mu::MaxLenIdentifier));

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

class MuParser final : public ExpressionParser {
public:
    MuParser() {
        parser_.DefineFun("erf", erf_of);
        parser_.DefineFun("erfc", erfc_of);
        parser_.DefineFun("floor", floor_of);
        parser_.DefineFun("ceil", ceil_of);
        parser_.DefineFun("fft_work_length", fft_work_length_of);
        parser_.DefineFun("radix842_length", radix842_length_of);
        parser_.DefineConst("pi", M_PI);
    }

    bool define_variable(const std::string &name, double *value, std::string &message) override {
        try {
            parser_.DefineVar(name, value);
            return true;
        } catch (const mu::Parser::exception_type &e) {
            message = e.GetMsg();
            return false;
        }
    }

    void clear_variables() override { parser_.ClearVar(); }

    bool set_expression(const std::string &text, std::string &message) override {
        try {
            parser_.SetExpr(text);
            return true;
        } catch (const mu::Parser::exception_type &e) {
            message = e.GetMsg();
            return false;
        }
    }

    bool evaluate(double &value, std::string &message) override {
        try {
            value = parser_.Eval();
            return true;
        } catch (const mu::Parser::exception_type &e) {
            message = e.GetMsg();
            return false;
        }
    }

private:
    mu::Parser parser_;
};

}  // namespace

std::unique_ptr<ExpressionParser> make_muparser_parser() { return std::make_unique<MuParser>(); }

}  // namespace vexil::catalogue
