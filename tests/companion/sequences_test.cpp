// Maximal-length and Gold sequences: the properties a spreading code is
// chosen for (period, balance, correlation), checked over whole periods.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "kernels.h"

namespace vexil::test {
namespace {

// p(x) = x^B + sum c_k x^k as sum c_k 2^k, for primitive trinomials.
struct Primitive { int B, C; };
const Primitive kPrimitive[] = {
    {2, 0b11},  // x^2 + x + 1
    {3, 0b11},  // x^3 + x + 1
    {5, 0b101}, // x^5 + x^2 + 1
    {7, 0b11},  // x^7 + x + 1
    {10, 0b1001},  // x^10 + x^3 + 1
    {15, 0b11},    // x^15 + x + 1
    {20, 0b1001},  // x^20 + x^3 + 1
};

TEST(Mllsrs, PrimitivePolynomialGivesFullPeriodAndBalance) {
    auto mllsrs = KERNEL(mllsrs_c);
    for (const Primitive &p : kPrimitive) {
        const int period = (1 << p.B) - 1;
        int B = p.B, C = p.C, s = 1, L = period;
        std::vector<double> y(static_cast<std::size_t>(period));
        mllsrs(&B, &L, y.data(), &s, &C);
        EXPECT_EQ(s, 1) << "B " << p.B << ": the register is back after 2^B - 1 chips";
        int minus = 0;
        for (double v : y) {
            ASSERT_TRUE(v == 1.0 || v == -1.0);
            minus += (v == -1.0);
        }
        EXPECT_EQ(minus, 1 << (p.B - 1)) << "B " << p.B;
        // ... and not earlier: the first return to the start state.
        s = 1;
        int one = 1, first_return = 0;
        double chip;
        for (int i = 1; i <= period; ++i) {
            mllsrs(&B, &one, &chip, &s, &C);
            if (s == 1) { first_return = i; break; }
        }
        EXPECT_EQ(first_return, period) << "B " << p.B;
    }
}

TEST(Mllsrs, ChipsContinueAcrossCalls) {
    auto mllsrs = KERNEL(mllsrs_c);
    int B = 10, C = 0b1001, s1 = 0x155, s2 = 0x155, all = 300, part = 0;
    std::vector<double> whole(300), pieces(300);
    mllsrs(&B, &all, whole.data(), &s1, &C);
    int done = 0;
    for (int len : {1, 99, 57, 143}) {
        part = len;
        mllsrs(&B, &part, pieces.data() + done, &s2, &C);
        done += len;
    }
    EXPECT_EQ(whole, pieces);
    EXPECT_EQ(s1, s2);
}

TEST(Mllsrs, RegisterLengthsOutsideOneTo31WriteNothing) {
    auto mllsrs = KERNEL(mllsrs_c);
    for (int B : {0, -1, 32, 33, 1 << 30}) {
        int b = B, L = 4, s = 5, C = 3;
        double y[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
        mllsrs(&b, &L, y, &s, &C);
        EXPECT_EQ(y[0], kUntouched) << B;
        EXPECT_EQ(s, 5) << B;
    }
}

TEST(Mllsrs, WidestRegisterAndStrayHighBits) {
    auto mllsrs = KERNEL(mllsrs_c);
    // B = 31 with x^31 + x^3 + 1: the feedback bit enters at bit 30.
    // Contents -1: the bit above bit 30 does not belong to the register.
    int B = 31, C = 0b1001, L = 1000, s = -1;
    std::vector<double> y(1000);
    mllsrs(&B, &L, y.data(), &s, &C);
    EXPECT_GE(s, 0);  // 31 bits: never the sign bit
    // B = 1: p(x) = x + 1 gives the constant sequence of a one-stage register.
    int b1 = 1, c1 = 1, s1 = 1, four = 4;
    double z[4];
    mllsrs(&b1, &four, z, &s1, &c1);
    for (double v : z) EXPECT_EQ(v, -1.0);
    EXPECT_EQ(s1, 1);
}

// Periodic cross-correlation of two ±1 sequences of one period.
std::vector<int> periodic_correlation(const std::vector<double> &a, const std::vector<double> &b) {
    const std::size_t n = a.size();
    std::vector<int> r(n);
    for (std::size_t lag = 0; lag < n; ++lag) {
        double acc = 0.0;
        for (std::size_t i = 0; i < n; ++i) acc += a[i] * b[(i + lag) % n];
        r[lag] = static_cast<int>(std::lround(acc));
    }
    return r;
}

TEST(Gold, PreferredPairGivesThreeValuedCorrelations) {
    auto gold = KERNEL(gold_c);
    // Preferred pairs: x^5 + x^2 + 1 with x^5 + x^4 + x^3 + x^2 + 1, and
    // x^7 + x^3 + 1 with x^7 + x^3 + x^2 + x + 1.
    struct Pair { int B, C, D; };
    for (const Pair &p : {Pair{5, 0b101, 0b11101}, Pair{7, 0b1001, 0b1111}}) {
        const int period = (1 << p.B) - 1;
        const int t = (1 << ((p.B + 1) / 2)) + 1;
        const std::set<int> allowed = {-1, -t, t - 2};
        // Members of the family: register 2 started from different contents.
        std::vector<std::vector<double>> codes;
        for (int start2 : {1, 2, 3, 17, period}) {
            int B = p.B, C = p.C, D = p.D, L = period, s1 = 1, s2 = start2;
            std::vector<double> y(static_cast<std::size_t>(period));
            gold(&B, &L, y.data(), &s1, &s2, &C, &D);
            EXPECT_EQ(s1, 1);
            EXPECT_EQ(s2, start2);
            codes.push_back(y);
        }
        for (std::size_t i = 0; i < codes.size(); ++i) {
            for (std::size_t j = 0; j < codes.size(); ++j) {
                const auto r = periodic_correlation(codes[i], codes[j]);
                for (std::size_t lag = 0; lag < r.size(); ++lag) {
                    if (i == j && lag == 0) {
                        EXPECT_EQ(r[0], period);
                        continue;
                    }
                    EXPECT_TRUE(allowed.count(r[lag])) << "B " << p.B << " codes " << i << "," << j
                                                       << " lag " << lag << " value " << r[lag];
                }
            }
        }
    }
}

TEST(Gold, IsTheProductOfTheTwoRegistersChips) {
    int B = 5, C = 0b101, D = 0b11101, L = 40, s1 = 7, s2 = 19, m1 = 7, m2 = 19;
    std::vector<double> y(40), a(40), b(40);
    KERNEL(gold_c)(&B, &L, y.data(), &s1, &s2, &C, &D);
    KERNEL(mllsrs_c)(&B, &L, a.data(), &m1, &C);
    KERNEL(mllsrs_c)(&B, &L, b.data(), &m2, &D);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(y[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(i)] * b[static_cast<std::size_t>(i)]);
    EXPECT_EQ(s1, m1);
    EXPECT_EQ(s2, m2);
    int bad = 40;
    double untouched = kUntouched;
    int one = 1;
    KERNEL(gold_c)(&bad, &one, &untouched, &s1, &s2, &C, &D);
    EXPECT_EQ(untouched, kUntouched);
}

}  // namespace
}  // namespace vexil::test
