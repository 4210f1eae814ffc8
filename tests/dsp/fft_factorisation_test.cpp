// d: work lengths and error codes of the mixed-radix factorisation, and the
// host's own computation of the same length.
#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <vector>

#include "block_harness.h"
#include "vexil_host_fft.h"

namespace vexil::test {
namespace {

using FactoriseFn = int (*)(int *, int *, int *);

struct Result {
    int returned, lw, ierr;
};

Result factorise(int n, int lw_before = -7) {
    Result r{-1, lw_before, -1};
    int length = n;
    r.returned = library_routine<FactoriseFn>("d")(&length, &r.lw, &r.ierr);
    EXPECT_EQ(length, n) << "n is only read";
    return r;
}

TEST(Factorisation, WorkLengthsOfWorkedExamples) {
    // n: 16 = 4.4 (largest 4, perm 3); 1000 = 5.2.2.5.2.5 (largest 5,
    // perm 9); 60 = 2.3.5.2 (perm 14); 210 = 2.3.5.7 (perm 209); -12 as 12
    // = 2.3.2; 2048 = 4.4.2.2.2.4.4 (perm 8); 9 = 3.3 (perm 3); a prime
    // is one factor, perm 2.
    struct Case { int n, lw; };
    const Case cases[] = {{16, 49},  {1000, 63}, {60, 68}, {210, 279}, {-12, 42},
                          {12, 42},  {2048, 54}, {2, 32},  {4, 48},    {9, 41},
                          {97, 792}, {8, 34}};
    for (const Case &c : cases) {
        const Result r = factorise(c.n);
        EXPECT_EQ(r.ierr, 0) << "n " << c.n;
        EXPECT_EQ(r.lw, c.lw) << "n " << c.n;
        EXPECT_EQ(r.returned, 0);
    }
}

TEST(Factorisation, UnitLengthZeroAndTooManyFactorsLeaveLwAlone) {
    struct Case { int n, ierr; };
    // 3^19: nine square factors and a 3 need 19 slots; 2^31 (INT_MIN, whose
    // magnitude is taken in 64 bits) needs 17.
    const Case cases[] = {{1, 0}, {-1, 0}, {0, 1}, {1162261467, 2}, {INT_MIN, 2}};
    for (const Case &c : cases) {
        const Result r = factorise(c.n, 1234);
        EXPECT_EQ(r.ierr, c.ierr) << "n " << c.n;
        EXPECT_EQ(r.lw, 1234) << "n " << c.n;
        EXPECT_EQ(r.returned, 0);
    }
}

TEST(Factorisation, LargePrimeLengthsStayDefined) {
    // 2^31 - 1 is prime: 9*(2^31 - 1) + 13 does not fit an int, so the length
    // saturates; the trial division stops at the square root.
    EXPECT_EQ(factorise(INT_MAX).lw, INT_MAX);
    EXPECT_EQ(factorise(INT_MAX).ierr, 0);
    // 2^30 = 16^7 * 4: the most 2s an int holds within fifteen slots.
    EXPECT_EQ(factorise(1 << 30).ierr, 0);
    EXPECT_EQ(factorise(1 << 30).lw, 8 * 4 + 16 + 14);
}

TEST(Factorisation, HostWorkLengthAgreesWithD) {
    for (int n = -50; n <= 6000; ++n) {
        const Result r = factorise(n, -1);
        const int host = vexil_host_dfft2_work_length(n);
        if (n == 1 || n == -1) {
            EXPECT_EQ(host, 0);
        } else if (r.ierr != 0) {
            EXPECT_EQ(host, -1) << "n " << n;
        } else {
            EXPECT_EQ(host, r.lw) << "n " << n;
        }
    }
    for (int n : {1162261467, INT_MAX, INT_MIN + 1, 1 << 30, 223092870, 901800900}) {
        const Result r = factorise(n, -1);
        EXPECT_EQ(vexil_host_dfft2_work_length(n), r.ierr == 0 ? r.lw : -1) << "n " << n;
    }
}

TEST(Factorisation, ThreadsCallingAtOnceGetTheOneThreadResults) {
    // Lengths with few and many factors, squares, large primes, errors.
    std::vector<int> lengths;
    for (int n = -300; n <= 3000; ++n) lengths.push_back(n);
    for (int n : {1162261467, INT_MAX, INT_MIN, 1 << 30, 223092870, 901800900, 2048, 1000})
        lengths.push_back(n);
    const FactoriseFn d = library_routine<FactoriseFn>("d");
    auto run = [d](int length) {
        Result r{-1, -7, -1};
        r.returned = d(&length, &r.lw, &r.ierr);
        return r;
    };
    std::vector<Result> alone;
    for (int n : lengths) alone.push_back(run(n));

    constexpr int kThreads = 8, kRounds = 20;
    std::vector<long> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread starts elsewhere in the list, so that different
            // lengths are factorised at the same moment.
            const size_t count = lengths.size();
            for (int round = 0; round < kRounds; ++round)
                for (size_t i = 0; i < count; ++i) {
                    const size_t k = (i + static_cast<size_t>(t) * count / kThreads) % count;
                    const Result r = run(lengths[k]);
                    const Result &want = alone[k];
                    if (r.returned != want.returned || r.lw != want.lw || r.ierr != want.ierr)
                        ++mismatches[static_cast<size_t>(t)];
                }
        });
    for (std::thread &th : threads) th.join();
    EXPECT_EQ(mismatches, std::vector<long>(kThreads, 0));
}

}  // namespace
}  // namespace vexil::test
