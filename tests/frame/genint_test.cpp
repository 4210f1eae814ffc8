// genint and genintv_c: the three formats, the job codes, skipped entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "block_harness.h"

namespace vexil::test {
namespace {

using GenintvFn = void (*)(int *, int *, int *, double *);

// Runs body on a fresh thread, whose shared random source starts at 1.
template <class F>
void on_fresh_source(F body) {
    // Joining before the return keeps locals captured by reference alive while the body runs, and
    // completes its checks before the caller goes on.
    std::thread(body).join();
}

// Draws of the source from state 1: 41, 18467, 6334, 26500, 19169, ...
constexpr int kDraw0 = 41, kDraw1 = 18467, kDraw2 = 6334;

TEST(Genintv, FormatsFromOneDrawEach) {
    // (format, bits, expected from draw 41)
    struct Case { int format, bits; double expected; };
    // 41 is 101001 in binary. Format 0 looks only at whether the draw is odd, giving 1 whatever
    // the bit count. Format 1 keeps the low bits: none give 0, three give 1, and 15 or more hold
    // the whole value.
    const Case cases[] = {
        {0, 0, 1.0},    {0, 7, 1.0},    {1, 0, 0.0},  {1, 3, 1.0},  {1, 15, 41.0},
        {1, 31, 41.0},  {2, 3, 1.0},    {2, 1, 1.0},  {2, 16, 41.0}, {2, 31, 41.0},
        {2, 32, 41.0},  {1, 32, 41.0},
    };
    for (const Case &c : cases) {
        on_fresh_source([&] {
            int n = 1, b = c.bits, m = c.format;
            double y = kUntouched;
            library_routine<GenintvFn>("genintv_c")(&n, &b, &m, &y);
            EXPECT_EQ(y, c.expected) << "format " << c.format << " bits " << c.bits;
        });
    }
}

TEST(Genintv, SignedFormatWrapsTheLowBits) {
    // Draws 41, 18467 (low bits 011), 6334 (low bits 110) read as 3-bit
    // two's complement: 1, 3, -2.
    on_fresh_source([] {
        int n = 3, b[] = {3, 3, 3}, m[] = {2, 2, 2};
        double y[3];
        library_routine<GenintvFn>("genintv_c")(&n, b, m, y);
        EXPECT_EQ(y[0], 1.0);
        // Subtracting 4, masking and subtracting 4 again maps the low three bits to -4..3. For
        // 18467: 18463 & 7 is 7, giving 3. For 6334: 6330 & 7 is 2, giving -2.
        EXPECT_EQ(y[1], ((kDraw1 - 4) & 7) - 4);
        EXPECT_EQ(y[2], ((kDraw2 - 4) & 7) - 4);
    });
}

TEST(Genintv, UnknownFormatKeepsItsEntryAndTakesNoDraw) {
    on_fresh_source([] {
        // Format 3 in the middle is the unknown one. The last entry then receives the second draw,
        // not the third, which shows that the skipped entry consumed none.
        int n = 3, b[] = {15, 15, 15}, m[] = {1, 3, 1};
        double y[] = {kUntouched, 7.5, kUntouched};
        library_routine<GenintvFn>("genintv_c")(&n, b, m, y);
        EXPECT_EQ(y[0], kDraw0);
        EXPECT_EQ(y[1], 7.5);
        EXPECT_EQ(y[2], kDraw1);
    });
}

// Long vectors, drawn a chunk at a time: the entries get the source's draws
// in order, one each, entries of an unknown format none, whatever chunk
// they fall in, and the source ends where draws one by one leave it.
TEST(Genintv, LongVectorsTakeTheDrawsInOrder) {
    for (int n : {255, 256, 257, 600, 1300}) {
        for (bool unknown : {false, true}) {
            on_fresh_source([&] {
                std::vector<int> b(static_cast<std::size_t>(n)), m(b.size());
                for (std::size_t i = 0; i < b.size(); ++i) {
                    b[i] = 1 + static_cast<int>(i % 15);
                    m[i] = static_cast<int>(i % 3);
                    if (unknown && i % 97 == 5) m[i] = 7;
                }
                std::vector<double> y(b.size(), kUntouched);
                int count = n;
                library_routine<GenintvFn>("genintv_c")(&count, b.data(), m.data(), y.data());
                uint32_t state = 1;
                const auto draw = [&] {
                    state = state * 214013u + 2531011u;
                    return static_cast<int>((state >> 16) & 0x7FFFu);
                };
                for (std::size_t i = 0; i < b.size(); ++i) {
                    if (m[i] == 7) {
                        ASSERT_EQ(y[i], kUntouched) << "entry " << i;
                        continue;
                    }
                    const int r = draw();
                    const int mask = (1 << b[i]) - 1, h = 1 << (b[i] - 1);
                    const double expected = m[i] == 0   ? 2.0 * (r & 1) - 1.0
                                            : m[i] == 1 ? r & mask
                                            : b[i] == 1 ? r & 1
                                                        : ((r - h) & mask) - h;
                    ASSERT_EQ(y[i], expected) << "n " << n << " entry " << i;
                }
                int one = 1, fifteen = 15, plain = 1;
                double next;
                library_routine<GenintvFn>("genintv_c")(&one, &fifteen, &plain, &next);
                EXPECT_EQ(next, draw()) << "n " << n;
            });
        }
    }
}

// A long vector of one format and one width, as a source of one alphabet
// is: every entry its draw's value by the format's formula, for widths in
// and out of the range (none below 1, the whole word from 32 on).
TEST(Genintv, LongVectorsOfOneFormatAndWidthAreTheFormulas) {
    for (int format : {0, 1, 2})
        for (int bits : {-1, 0, 1, 2, 15, 16, 31, 32, 40}) {
            on_fresh_source([&] {
                const int n = 1029;
                std::vector<int> b(n, bits), m(n, format);
                std::vector<double> y(n, kUntouched);
                int count = n;
                library_routine<GenintvFn>("genintv_c")(&count, b.data(), m.data(), y.data());
                const uint32_t mask = bits <= 0 ? 0u : bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
                const uint32_t h = bits >= 2 && bits <= 32 ? 1u << (bits - 1) : 0u;
                uint32_t state = 1;
                for (int i = 0; i < n; ++i) {
                    state = state * 214013u + 2531011u;
                    const uint32_t r = (state >> 16) & 0x7FFFu;
                    const uint32_t value = format == 0 ? 2u * (r & 1u) - 1u : format == 1 ? r & mask : ((r - h) & mask) - h;
                    ASSERT_EQ(y[static_cast<std::size_t>(i)], static_cast<double>(static_cast<int32_t>(value)))
                        << "format " << format << " bits " << bits << " entry " << i;
                }
            });
        }
}

TEST(Genintv, NonPositiveCountDoesNothing) {
    on_fresh_source([] {
        // Both counts run on the same thread as the final call, so a draw taken by either would
        // shift the value seen there.
        for (int count : {0, -3}) {
            int n = count, b = 15, m = 1;
            double y = kUntouched;
            library_routine<GenintvFn>("genintv_c")(&n, &b, &m, &y);
            EXPECT_EQ(y, kUntouched);
        }
        // Nothing was drawn: the next draw is still the first.
        int n = 1, b = 15, m = 1;
        double y;
        library_routine<GenintvFn>("genintv_c")(&n, &b, &m, &y);
        EXPECT_EQ(y, kDraw0);
    });
}

TEST(Genint, DrawsAtInitAndUpdateAndShowsStateAtOutputAndReinit) {
    on_fresh_source([] {
        auto genint = record_block("genint");
        BlockData b;
        // The bit counts of all entries come first, then their formats, so entry i reads ipar[i]
        // and ipar[n + i].
        b.ipar = {15, 15, 1, 0};  // entry 0: unsigned 15 bits; entry 1: antipodal
        b.z = {0.0, 0.0};
        b.outputs({2});

        call(genint, b, VEXIL_JOB_INIT);
        // Init fills z with one draw per entry. The second draw, 18467, is odd and becomes 1.
        EXPECT_EQ(b.z, (std::vector<double>{kDraw0, kDraw1 % 2 ? 1.0 : -1.0}));
        EXPECT_EQ(b.out[0][0], kUntouched) << "job 4 writes no output";

        call(genint, b, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(b.out[0], b.z);

        call(genint, b, VEXIL_JOB_STATE_UPDATE);
        // The update continues the sequence where init stopped, so entry 0 gets the third draw. It
        // is below 32768 and fits in 15 bits unchanged.
        EXPECT_EQ(b.z[0], kDraw2);
        // Cleared so that the values compared next must come from the reinit call and not from the
        // earlier output job.
        b.out[0] = {0.0, 0.0};
        call(genint, b, VEXIL_JOB_REINIT);
        EXPECT_EQ(b.out[0], b.z);
    });
}

TEST(Genint, IgnoresOtherJobs) {
    on_fresh_source([] {
        auto genint = record_block("genint");
        BlockData b;
        b.ipar = {15, 1};
        b.z = {3.0};
        b.outputs({1});
        for (int job : {0, 3, 5, 9}) call(genint, b, job);
        EXPECT_EQ(b.z[0], 3.0);
        EXPECT_EQ(b.out[0][0], kUntouched);
        EXPECT_EQ(b.work, nullptr);
        // No draw was consumed by the ignored jobs.
        call(genint, b, VEXIL_JOB_INIT);
        // Getting 41, the first draw, proves that the ignored jobs left the source alone.
        EXPECT_EQ(b.z[0], kDraw0);
    });
}

TEST(Genint, EmptyOutputDrawsAndCopiesNothing) {
    on_fresh_source([] {
        auto genint = record_block("genint");
        BlockData b;
        // A zero-length output makes the entry count zero, so the empty ipar and z are enough.
        b.outputs({0});
        call(genint, b, VEXIL_JOB_INIT);
        call(genint, b, VEXIL_JOB_OUTPUTS);
        // The probe runs on the same thread and thus shares the source; a draw by the empty block
        // would give it 18467 instead of 41.
        BlockData probe;
        probe.ipar = {15, 1};
        probe.z = {0.0};
        probe.outputs({1});
        call(genint, probe, VEXIL_JOB_INIT);
        EXPECT_EQ(probe.z[0], kDraw0);
    });
}

}  // namespace
}  // namespace vexil::test
