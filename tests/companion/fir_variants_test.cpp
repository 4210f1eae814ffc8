// nfilter_c as built for each CPU variant of its cloned loop, against the
// direct convolution.  The library carries every variant but a machine
// dispatches to one, so each variant is also built into a module of its own
// (libvexil_fir_<variant>.so) and loaded by name; a variant the CPU cannot
// run is skipped.
#include <gtest/gtest.h>

#include <string>

#include "cpu_variants.h"
#include "fir_reference.h"

namespace vexil::test {
namespace {

const CpuVariant kVariants[] = {kBaseCpu, kAvx2Cpu};

// The variant's kernel; its module stays loaded (a Library never unloads).
NfilterKernel variant_kernel(const CpuVariant &v) {
    const Library module(std::string("libvexil_fir_") + v.name + ".so");
    return module.function<NfilterKernel>("nfilter_c");
}

using NfilterVariant = ::testing::TestWithParam<CpuVariant>;

TEST_P(NfilterVariant, EqualsTheDirectConvolutionOfTheWholeStream) {
    if (!GetParam().runs_here()) GTEST_SKIP() << "this CPU lacks " << GetParam().name;
    expect_direct_convolution(variant_kernel(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Clones, NfilterVariant, ::testing::ValuesIn(kVariants), variant_test_name);

}  // namespace
}  // namespace vexil::test
