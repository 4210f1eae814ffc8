// The Gaussian lanes as built for each CPU level give the values and leave
// the lane states the generic variant does, bit for bit, values drawn again
// outside a layer's core included; taken from the module of the variants
// (libvexil_normal_fill_variants.so), a variant this CPU cannot run skipped.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "block_harness.h"
#include "normal_lanes.h"

namespace vexil::test {
namespace {

using lib::LaneGenerators;
using lib::NormalFillVariant;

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

LaneGenerators lanes_from(uint64_t seed) {
    LaneGenerators lanes;
    for (int w = 0; w < 4; ++w)
        for (int k = 0; k < LaneGenerators::kLanes; ++k) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            lanes.s[w][k] = seed ^ (seed >> 29);
        }
    return lanes;
}

using NormalVariant = ::testing::TestWithParam<std::string>;

TEST_P(NormalVariant, GivesTheGenericValuesAndStates) {
    const NormalFillVariant *v = variant(GetParam()), *generic = variant("generic");
    ASSERT_NE(v, nullptr) << "no variant " << GetParam();
    ASSERT_NE(generic, nullptr);
    if (!v->runs_here()) GTEST_SKIP() << "this CPU cannot run " << GetParam();
    const auto *tables = variants_module().function<const lib::ZigguratTables *(*)()>(
        "vexil_ziggurat_tables")();
    // Calls of several sizes one after the other, from the same lanes: about
    // 1.5 % of the values lie outside their layer's core and are drawn again.
    for (uint64_t seed : {1ull, 2ull, 0xDEADBEEFull}) {
        LaneGenerators a = lanes_from(seed), b = a;
        for (int groups : {1, 3, 255, 256, 257, 2000}) {
            std::vector<double> za(4 * static_cast<std::size_t>(groups)), zb(za.size());
            v->run(a, *tables, za.data(), groups);
            generic->run(b, *tables, zb.data(), groups);
            for (std::size_t i = 0; i < za.size(); ++i)
                ASSERT_EQ(std::bit_cast<uint64_t>(za[i]), std::bit_cast<uint64_t>(zb[i]))
                    << "seed " << seed << " groups " << groups << " value " << i;
            for (int w = 0; w < 4; ++w)
                for (int k = 0; k < LaneGenerators::kLanes; ++k)
                    ASSERT_EQ(a.s[w][k], b.s[w][k]) << "seed " << seed << " groups " << groups;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, NormalVariant, ::testing::Values("generic", "avx2"),
                         [](const auto &info) { return info.param; });

}  // namespace
}  // namespace vexil::test
