// The host's copies between callers' split arrays and FFTW's buffers,
// every CPU level this machine runs, against the copy, product and quotient
// of each value.  Lengths around the vector step exercise the leftover
// values; the arrays are exactly as long as the call, so that a copy past
// the end shows under the sanitizers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fft_copies.hpp"

namespace vexil::test {
namespace {

using vexil::host::fft::CopyVariant;

// Every level the copies are built for.
const std::string kLevels[] = {"avx2", "generic"};

const CopyVariant *variant_named(const std::string &name) {
    for (const CopyVariant &v : vexil::host::fft::copy_variants())
        if (name == v.name) return &v;
    ADD_FAILURE() << "the copies have no variant " << name;
    return nullptr;
}

// Values whose products and quotients round: no copy of another lane or a
// neighbour can pass for the right one.
double value(int64_t k, double w) { return (static_cast<double>(k) + 0.1) * w - 1.0 / 3.0; }

const int64_t kTotals[] = {0, 1, 3, 4, 5, 7, 8, 9, 64, 4099};

using HostFftCopies = ::testing::TestWithParam<std::string>;

TEST_P(HostFftCopies, InterleaveAndDeinterleaveEveryValueInPlace) {
    const CopyVariant *v = variant_named(GetParam());
    if (v == nullptr) return;
    if (!v->runs_here()) GTEST_SKIP() << "this CPU cannot run " << GetParam();
    for (int64_t total : kTotals) {
        SCOPED_TRACE(total);
        std::vector<double> re(total), im(total);
        for (int64_t k = 0; k < total; ++k) re[k] = value(k, 1.5), im[k] = value(k, -2.25);
        std::vector<fftw_complex> buffer(total);
        v->interleave(re.data(), im.data(), buffer.data(), total);
        for (int64_t k = 0; k < total; ++k) {
            ASSERT_EQ(buffer[k][0], re[k]) << k;
            ASSERT_EQ(buffer[k][1], im[k]) << k;
        }
        std::vector<double> back_re(total), back_im(total);
        v->deinterleave(buffer.data(), back_re.data(), back_im.data(), total);
        EXPECT_EQ(back_re, re);
        EXPECT_EQ(back_im, im);
    }
}

TEST_P(HostFftCopies, ScaledAndDividedCopiesRoundEachValueOnce) {
    const CopyVariant *v = variant_named(GetParam());
    if (v == nullptr) return;
    if (!v->runs_here()) GTEST_SKIP() << "this CPU cannot run " << GetParam();
    for (int64_t total : kTotals) {
        SCOPED_TRACE(total);
        std::vector<fftw_complex> buffer(total);
        for (int64_t k = 0; k < total; ++k) buffer[k][0] = value(k, 3.7), buffer[k][1] = value(k, -0.3);
        std::vector<double> re(total), im(total);
        v->deinterleave_scaled(buffer.data(), 1.0 / 1024.0, re.data(), im.data(), total);
        for (int64_t k = 0; k < total; ++k) {
            ASSERT_EQ(re[k], buffer[k][0] * (1.0 / 1024.0)) << k;
            ASSERT_EQ(im[k], buffer[k][1] * (1.0 / 1024.0)) << k;
        }
        v->deinterleave_divided(buffer.data(), 97.0, re.data(), im.data(), total);
        for (int64_t k = 0; k < total; ++k) {
            ASSERT_EQ(re[k], buffer[k][0] / 97.0) << k;
            ASSERT_EQ(im[k], buffer[k][1] / 97.0) << k;
        }
    }
}

TEST_P(HostFftCopies, PairCopiesCopyScaleAndDivideEachValueOnce) {
    const CopyVariant *v = variant_named(GetParam());
    if (v == nullptr) return;
    if (!v->runs_here()) GTEST_SKIP() << "this CPU cannot run " << GetParam();
    for (int64_t total : kTotals) {
        SCOPED_TRACE(total);
        std::vector<double> re(total), im(total), to_re(total), to_im(total);
        for (int64_t k = 0; k < total; ++k) re[k] = value(k, 0.7), im[k] = value(k, -5.1);
        v->copy_pair(re.data(), im.data(), to_re.data(), to_im.data(), total);
        EXPECT_EQ(to_re, re);
        EXPECT_EQ(to_im, im);
        v->copy_pair_scaled(re.data(), im.data(), 1.0 / 64.0, to_re.data(), to_im.data(), total);
        for (int64_t k = 0; k < total; ++k) {
            ASSERT_EQ(to_re[k], re[k] * (1.0 / 64.0)) << k;
            ASSERT_EQ(to_im[k], im[k] * (1.0 / 64.0)) << k;
        }
        v->copy_pair_divided(re.data(), im.data(), 12.0, to_re.data(), to_im.data(), total);
        for (int64_t k = 0; k < total; ++k) {
            ASSERT_EQ(to_re[k], re[k] / 12.0) << k;
            ASSERT_EQ(to_im[k], im[k] / 12.0) << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, HostFftCopies, ::testing::ValuesIn(kLevels),
                         [](const auto &info) { return info.param; });

}  // namespace
}  // namespace vexil::test
