// The Gaussian lanes as built for each CPU level: the values of the
// ziggurat written out draw by draw, and the lane states it leaves, bit for
// bit, values drawn again outside a layer's core and both layouts of the
// target (in order, in I and Q pairs) included; taken from the module of
// the variants (libvexil_normal_fill_variants.so), a variant this CPU cannot
// run skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "block_harness.h"
#include "normal_lanes.h"

namespace vexil::test {
namespace {

using lib::Generator;
using lib::LaneGenerators;
using lib::NormalFillVariant;
using lib::NormalTarget;
using lib::ZigguratTables;
constexpr int kLanes = LaneGenerators::kLanes;
static_assert(kLanes == 8, "the reference below is written for eight lanes");

const Library &variants_module() {
    static const Library module("libvexil_normal_fill_variants.so");
    return module;
}

const NormalFillVariant *variant(const std::string &name) {
    int count = 0;
    const auto *table = variants_module().function<const NormalFillVariant *(*)(int *)>(
        "vexil_normal_fill_variants")(&count);
    for (int i = 0; i < count; ++i)
        if (name == table[i].name) return &table[i];
    return nullptr;
}

const ZigguratTables &tables() {
    return *variants_module().function<const ZigguratTables *(*)()>("vexil_ziggurat_tables")();
}

LaneGenerators lanes_from(uint64_t seed) {
    LaneGenerators lanes;
    for (int w = 0; w < 4; ++w)
        for (int k = 0; k < kLanes; ++k) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            lanes.s[w][k] = seed ^ (seed >> 29);
        }
    return lanes;
}

// A call's values: first, then second when in pairs.
struct Filled {
    std::vector<double> first, second;
};

Filled fill_with(const NormalFillVariant &v, LaneGenerators &lanes, bool in_pairs, int count) {
    Filled f{std::vector<double>(static_cast<std::size_t>(count)),
             std::vector<double>(in_pairs ? static_cast<std::size_t>(count) : 0)};
    const NormalTarget target{0.75, -2.5, f.first.data(), in_pairs ? f.second.data() : nullptr, count};
    v.run(lanes, tables(), target);
    return f;
}

// Lane k's draw of a step, written out: the xoshiro256 step of its four
// words with the plain sum s0 + s3 for its output.
uint64_t sum_step(LaneGenerators &lanes, int k) {
    uint64_t s0 = lanes.s[0][k], s1 = lanes.s[1][k], s2 = lanes.s[2][k], s3 = lanes.s[3][k];
    const uint64_t bits = s0 + s3, t = s1 << 17;
    s2 ^= s0;
    s3 ^= s1;
    s1 ^= s2;
    s0 ^= s3;
    s2 ^= t;
    s3 = (s3 << 45) | (s3 >> 19);
    lanes.s[0][k] = s0, lanes.s[1][k] = s1, lanes.s[2][k] = s2, lanes.s[3][k] = s3;
    return bits;
}

// The stream as it is defined: the call's values by steps of the lanes,
// lane k's draw of step i (sum_step) giving value 8i + k, in blocks of 64
// steps; each value's layer from its draw's top 11 bits, the abscissa
// (m - 2^51)·2^-51 from its low 52 bits m, times the layer's width; then,
// in order, each value not inside its layer's core drawn again by its
// lane's generator (xoshiro256++, Generator::normal_outside_core); each
// value scaled as mean + spread·z into its place (group j of four values:
// first[4j + v] in order; in pairs first[2j + v] for v = 0, 1 and
// second[2j + v - 2] for v = 2, 3).
Filled reference(LaneGenerators &lanes, bool in_pairs, int count) {
    const ZigguratTables &t = tables();
    const double spread = 0.75, mean = -2.5;
    const int per_group = in_pairs ? 2 : 4;
    const int groups = (count + per_group - 1) / per_group;
    const int steps = (4 * groups + kLanes - 1) / kLanes;
    Filled f{std::vector<double>(static_cast<std::size_t>(count)),
             std::vector<double>(in_pairs ? static_cast<std::size_t>(count) : 0)};
    for (int start = 0; start < steps; start += 64) {
        const int block = std::min(64, steps - start);
        std::vector<double> z(kLanes * static_cast<std::size_t>(block));
        std::vector<unsigned> layer(z.size());
        for (int i = 0; i < block; ++i)
            for (int k = 0; k < kLanes; ++k) {
                const uint64_t bits = sum_step(lanes, k);
                const std::size_t v = kLanes * static_cast<std::size_t>(i) + static_cast<std::size_t>(k);
                layer[v] = static_cast<unsigned>(bits / (uint64_t{1} << 53));
                const double u = static_cast<double>(static_cast<int64_t>(bits % (uint64_t{1} << 52)) - (int64_t{1} << 51)) * 0x1.0p-51;
                z[v] = u * t.x[layer[v]];
            }
        for (std::size_t v = 0; v < z.size(); ++v) {
            if (std::fabs(z[v]) < t.x[layer[v] + 1]) continue;
            const int k = static_cast<int>(v % kLanes);
            Generator g = lanes.lane(k);
            z[v] = g.normal_outside_core(t, layer[v], z[v]);
            lanes.set_lane(k, g);
        }
        for (std::size_t v = 0; v < z.size(); ++v) {
            const double y = mean + spread * z[v];
            const int value = kLanes * start + static_cast<int>(v);
            const int group = value / 4, in_group = value % 4;
            const int place = in_pairs ? 2 * group + in_group % 2 : value;
            if (place >= count) continue;
            (in_pairs && in_group >= 2 ? f.second : f.first)[static_cast<std::size_t>(place)] = y;
        }
    }
    return f;
}

void expect_same_bits(const std::vector<double> &a, const std::vector<double> &b, const std::string &what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(std::bit_cast<uint64_t>(a[i]), std::bit_cast<uint64_t>(b[i])) << what << " value " << i;
}

void expect_same_lanes(const LaneGenerators &a, const LaneGenerators &b, const std::string &what) {
    for (int w = 0; w < 4; ++w)
        for (int k = 0; k < kLanes; ++k) ASSERT_EQ(a.s[w][k], b.s[w][k]) << what;
}

// Calls of several sizes one after the other from the same lanes: block
// edges (64 steps: 256 pairs, 512 values), partial last steps and groups,
// and enough values (about 0.4 % lie outside their layer's core) to draw
// again many.
constexpr int kCounts[] = {16, 17, 31, 127, 128, 129, 255, 256, 257, 511, 512, 513, 1001, 4099};

using NormalVariant = ::testing::TestWithParam<std::string>;

TEST_P(NormalVariant, GivesTheZigguratsValuesAndStates) {
    const NormalFillVariant *v = variant(GetParam());
    ASSERT_NE(v, nullptr) << "no variant " << GetParam();
    if (!v->runs_here()) GTEST_SKIP() << "this CPU cannot run " << GetParam();
    for (bool in_pairs : {false, true})
        for (uint64_t seed : {1ull, 2ull, 0xDEADBEEFull}) {
            LaneGenerators a = lanes_from(seed), b = a;
            for (int count : kCounts) {
                const std::string what = std::string(in_pairs ? "pairs" : "in order") + ", seed " +
                                         std::to_string(seed) + ", count " + std::to_string(count);
                const Filled got = fill_with(*v, a, in_pairs, count), want = reference(b, in_pairs, count);
                expect_same_bits(got.first, want.first, what);
                expect_same_bits(got.second, want.second, what);
                expect_same_lanes(a, b, what);
            }
        }
}

TEST_P(NormalVariant, GivesTheGenericValuesAndStates) {
    const NormalFillVariant *v = variant(GetParam()), *generic = variant("generic");
    ASSERT_NE(v, nullptr) << "no variant " << GetParam();
    ASSERT_NE(generic, nullptr);
    if (!v->runs_here()) GTEST_SKIP() << "this CPU cannot run " << GetParam();
    for (bool in_pairs : {false, true})
        for (uint64_t seed : {1ull, 2ull, 0xDEADBEEFull}) {
            LaneGenerators a = lanes_from(seed), b = a;
            for (int count : {4, 12, 1020, 1024, 1028, 8000}) {
                const std::string what = std::string(in_pairs ? "pairs" : "in order") + ", seed " +
                                         std::to_string(seed) + ", count " + std::to_string(count);
                const Filled got = fill_with(*v, a, in_pairs, count), want = fill_with(*generic, b, in_pairs, count);
                expect_same_bits(got.first, want.first, what);
                expect_same_bits(got.second, want.second, what);
                expect_same_lanes(a, b, what);
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Levels, NormalVariant, ::testing::Values("generic", "avx2"),
                         [](const auto &info) { return info.param; });

}  // namespace
}  // namespace vexil::test
