// mllsrs_c and gold_c, which find several chips per step of the register,
// against the register stepped one chip at a time as defined: every chip and
// the contents left, for sparse and dense feedback, lengths that end inside
// and on the 64-chip words, and calls that continue one another.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "block_harness.h"

namespace vexil::test {
namespace {

using MllsrsFn = void (*)(int *, int *, double *, int *, int *);
using GoldFn = void (*)(int *, int *, double *, int *, int *, int *, int *);

// Per chip: b = s & 1, f = parity(s & C), s = (s >> 1) | (f << (B-1)).
struct ReferenceRegister {
    uint32_t s, C;
    int B;
    ReferenceRegister(int stages, int contents, int taps)
        : s(static_cast<uint32_t>(contents) & ((1u << stages) - 1)),
          C(static_cast<uint32_t>(taps) & ((1u << stages) - 1)),
          B(stages) {}
    uint32_t step() {
        const uint32_t b = s & 1u;
        const uint32_t f = static_cast<uint32_t>(__builtin_popcount(s & C) & 1);
        s = (s >> 1) | (f << (B - 1));
        return b;
    }
};

// (stages, taps): primitive trinomials whose highest tap leaves many chips
// per step, dense polynomials that leave one, no taps at all, every tap, and
// random taps.
std::vector<std::pair<int, int>> registers() {
    std::vector<std::pair<int, int>> r = {
        {15, 0b11}, {31, 0b1001}, {7, 0b1001}, {7, 0b1111}, {10, 0b1001}, {3, 0b011},
        {31, 0x7FFFFFFF}, {31, 0x40000001}, {5, 0}, {1, 1}, {1, 0}, {2, 3}, {20, 0b1000},
        {24, 0x87}, {12, 0x800 | 0x41}, {31, 1}, {4, 0b1100}};
    std::mt19937 gen(5);
    for (int i = 0; i < 20; ++i) {
        const int B = 1 + static_cast<int>(gen() % 31);
        r.emplace_back(B, static_cast<int>(gen() & ((1u << B) - 1)));
    }
    return r;
}

// The low `stages` bits of a word, as the int a register's contents travel in.
int low(int stages, uint32_t word) { return static_cast<int>(word & ((1u << stages) - 1u)); }

TEST(ShiftRegisterKernels, MaximalLengthChipsAndContentsAreTheStepByStepOnes) {
    auto mllsrs = real_companion<MllsrsFn>("mllsrs_c");
    const int lengths[] = {1, 5, 63, 64, 65, 200, 1000};
    for (const auto &[B, C] : registers()) {
        int stages = B, taps = C, s = 1 | low(B, 0x5A5A5A5Au);
        ReferenceRegister ref(B, s, C);
        for (int L : lengths) {
            std::vector<double> y(L + 1, kUntouched);
            int n = L;
            mllsrs(&stages, &n, y.data(), &s, &taps);
            for (int i = 0; i < L; ++i)
                ASSERT_EQ(y[i], 1.0 - 2.0 * ref.step()) << "B " << B << " C " << C << " L " << L << " chip " << i;
            ASSERT_EQ(y[L], kUntouched);
            ASSERT_EQ(static_cast<uint32_t>(s), ref.s) << "B " << B << " C " << C << " L " << L;
        }
    }
}

TEST(ShiftRegisterKernels, GoldChipsAndContentsAreTheStepByStepOnes) {
    auto gold = real_companion<GoldFn>("gold_c");
    const auto regs = registers();
    for (std::size_t j = 0; j + 1 < regs.size(); ++j) {
        // Two registers of one length, with different feedback.
        const int B = regs[j].first;
        int stages = B, C = regs[j].second, D = low(B, static_cast<uint32_t>(regs[j + 1].second));
        int s1 = low(B, 1u << (B - 1)) | 1, s2 = low(B, 0x3C3C3C3Cu) | 1;
        ReferenceRegister r1(B, s1, C), r2(B, s2, D);
        for (int L : {3, 64, 129, 777}) {
            std::vector<double> y(L, kUntouched);
            int n = L;
            gold(&stages, &n, y.data(), &s1, &s2, &C, &D);
            for (int i = 0; i < L; ++i)
                ASSERT_EQ(y[i], 1.0 - 2.0 * (r1.step() ^ r2.step())) << "B " << B << " chip " << i;
            ASSERT_EQ(static_cast<uint32_t>(s1), r1.s);
            ASSERT_EQ(static_cast<uint32_t>(s2), r2.s);
        }
    }
}

}  // namespace
}  // namespace vexil::test
