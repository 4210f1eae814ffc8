// The evaluator answers plain numbers, names and comparisons of them
// without its parser, and makes the parser only for other texts: both
// ways must give the same values, the same names and the same messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "expressions.h"

namespace vexil::catalogue {
namespace {

// The parser's own value of a text: in brackets, which no plain form
// takes.
double by_parser(Expressions &expr, const std::string &text) { return expr.evaluate("(" + text + ")"); }

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Expressions, PlainComparisonsGiveTheParsersValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const char *const texts[] = {
        "n >= 1", "n>=1", "n > 0", "n <= 40", "n < 0.5", "n == 0", "n != 0", "0 <= n", "n == m",
        "n >= 1 && n <= 32", "n == 0 || n == 1", "n < m || m < k && k < n", "n < m && m < k || k < n",
        "n >= 1e-3 && m <= 2.5E+2 || k != .5", "n >= 1 && m >= 1 && k >= 1", "n == 1 || m == 1 || k == 1",
        "  n  >=  1  ",
    };
    const double values[] = {0.0, -0.0, 1.0, 0.5, -3.0, 1e-3, 250.0, 1e300, nan, inf, -inf};
    for (const char *text : texts)
        for (double n : values)
            for (double m : {0.0, 1.0, 0.5, nan})
                for (double k : {1.0, -inf}) {
                    Expressions expr;
                    expr.set("n", n);
                    expr.set("m", m);
                    expr.set("k", k);
                    const double plain = expr.evaluate(text);
                    EXPECT_TRUE(same_bits(plain, by_parser(expr, text)))
                        << text << " with n = " << n << ", m = " << m << ", k = " << k << ": " << plain;
                }
}

// Numbers out of range are the parser's to read or refuse, alone or in a
// comparison.
TEST(Expressions, NumbersOutOfRangeAreReadAsTheParserReadsThem) {
    for (const char *text : {"1e999", "n < 1e999", "1e-400", "n > 1e-400", "4.9e-324", "n > 4.9e-324", "1e308"}) {
        Expressions expr;
        expr.set("n", 0);
        bool parser_refuses = false;
        double parser_value = 0.0;
        try {
            parser_value = by_parser(expr, text);
        } catch (const std::runtime_error &) {
            parser_refuses = true;
        }
        try {
            const double value = expr.evaluate(text);
            EXPECT_FALSE(parser_refuses) << text << " gave " << value;
            EXPECT_TRUE(same_bits(value, parser_value)) << text << ": " << value << ", parser " << parser_value;
        } catch (const std::runtime_error &e) {
            EXPECT_TRUE(parser_refuses) << text << ": " << e.what();
        }
    }
}

// Texts that look like comparisons but are not plain ones reach the parser:
// its value, or its message.
TEST(Expressions, OtherTextsReachTheParser) {
    Expressions expr;
    expr.set("n", 3);
    expr.set("rate", 2);
    const struct {
        const char *text;
        double value;
    } values[] = {
        {"n * 2 >= 5", 1.0}, {"rate-1 >= 1", 1.0}, {"-n < 0", 1.0}, {"n >= -1", 1.0}, {"(n >= 1)", 1.0},
        {"n >= 1 ? 7 : 8", 7.0}, {"2 ^ 3", 8.0}, {"floor(2.5) == 2", 1.0}, {"pi > 3", 1.0}, {"_pi > 3", 1.0},
    };
    for (const auto &c : values) EXPECT_EQ(expr.evaluate(c.text), c.value) << c.text;
    for (const char *text : {"n >== 1", "n => 1", "n >= ", "m >= 1", "n >= 1 &&", "n >= 1 & n"}) {
        try {
            expr.evaluate(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()).rfind(std::string("cannot evaluate \"") + text + "\": ", 0), 0u)
                << e.what();
        }
    }
}

// Variables are defined in the parser when it is made; a name it would
// refuse is given to it at once, so the refusal comes where it always did.
TEST(Expressions, VariablesSetBeforeTheParserExistsAreItsOwnAndRefusalsComeAtOnce) {
    Expressions expr;
    expr.set("a", 2);
    expr.set("b", 5);
    expr.set("a", 3);  // redefined before the parser exists
    EXPECT_EQ(expr.evaluate("a * b + 1"), 16.0);
    expr.set("c", 4);  // after
    expr.set("b", 6);
    EXPECT_EQ(expr.evaluate("a * b + c"), 22.0);
    EXPECT_EQ(expr.names(), (std::vector<std::string>{"a", "b", "c"}));

    const std::string longest(100, 'q');
    Expressions fresh;
    fresh.set(longest, 1);
    EXPECT_EQ(fresh.evaluate(longest + " + 1"), 2.0);
    for (const std::string &name : {std::string("pi"), std::string("_pi"), std::string("_e"), std::string(101, 'q'),
                                    std::string("1a"), std::string("a.b"), std::string("")}) {
        for (bool parser_made : {false, true}) {
            Expressions e;
            e.set("x", 1);
            if (parser_made) {
                EXPECT_EQ(e.evaluate("x + 1"), 2.0);
            }
            try {
                e.set(name, 1);
                ADD_FAILURE() << "accepted '" << name.substr(0, 8) << "'";
            } catch (const std::runtime_error &err) {
                EXPECT_EQ(std::string(err.what()).rfind("cannot name a variable '" + name + "': ", 0), 0u)
                    << err.what();
            }
            EXPECT_FALSE(e.has(name));
            EXPECT_EQ(e.names(), std::vector<std::string>{"x"});
            EXPECT_EQ(e.evaluate("x * 3"), 3.0);
        }
    }
}

TEST(Expressions, ClearedVariablesAreUnknownToBothWays) {
    for (bool parser_made : {false, true}) {
        Expressions expr;
        expr.set("x", 1);
        if (parser_made) {
            EXPECT_EQ(expr.evaluate("x + 1"), 2.0);
        }
        expr.clear();
        EXPECT_FALSE(expr.has("x"));
        for (const char *text : {"x", "x >= 1", "x + 1"}) EXPECT_THROW(expr.evaluate(text), std::runtime_error) << text;
        expr.set("x", 5);
        EXPECT_EQ(expr.evaluate("x >= 5"), 1.0);
        EXPECT_EQ(expr.evaluate("x + 1"), 6.0);
    }
}

}  // namespace
}  // namespace vexil::catalogue
