// nfilter_c with each CPU level's tile loop, against the direct
// convolution.  The library carries every level's variant but a machine
// dispatches to one, so the tests take nfilter_c with each variant from a
// module built from the FIR's sources that hands them out by name
// (libvexil_fir_variants.so); a variant the CPU cannot run is skipped.
#include <gtest/gtest.h>

#include <string>

#include "fir_reference.h"

namespace vexil::test {
namespace {

// Every level the tile loop is built for.
const std::string kVariants[] = {"generic", "avx2", "avx512"};

struct NfilterVariantEntry {
    const char *name;
    bool (*runs_here)();
    NfilterKernel run;
};

// nfilter_c with the variant's tile loop, or nullptr when this CPU cannot
// run it (a level the table lacks fails the test).  The module stays
// loaded (a Library never unloads).
NfilterKernel variant_kernel(const std::string &variant) {
    const Library module("libvexil_fir_variants.so");
    int count = 0;
    const auto *table = module.function<const NfilterVariantEntry *(*)(int *)>(
        "vexil_nfilter_variants")(&count);
    for (int i = 0; i < count; ++i)
        if (variant == table[i].name) return table[i].runs_here() ? table[i].run : nullptr;
    ADD_FAILURE() << "the FIR has no variant " << variant;
    return nullptr;
}

using NfilterVariant = ::testing::TestWithParam<std::string>;

TEST_P(NfilterVariant, EqualsTheDirectConvolutionOfTheWholeStream) {
    const NfilterKernel nfilter = variant_kernel(GetParam());
    if (nfilter == nullptr) GTEST_SKIP() << "this CPU cannot run " << GetParam();
    expect_direct_convolution(nfilter);
}

INSTANTIATE_TEST_SUITE_P(Levels, NfilterVariant, ::testing::ValuesIn(kVariants),
                         [](const auto &info) { return info.param; });

}  // namespace
}  // namespace vexil::test
