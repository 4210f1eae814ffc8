// nfilter_c as built for each CPU variant of its cloned loop, against the
// direct convolution.  The library carries every variant but a machine
// dispatches to one, so each variant is also built into a module of its own
// (libvexil_fir_<variant>.so) and loaded by name; a variant the CPU cannot
// run is skipped.
#include <gtest/gtest.h>

#include <string>

#include "fir_reference.h"

namespace vexil::test {
namespace {

struct Variant {
    const char *name;
    bool (*runs_here)();
};

const Variant kVariants[] = {
    {"default", [] { return true; }},
    {"avx2", [] { return __builtin_cpu_supports("avx2") != 0; }},
};

// The variant's kernel; its module stays loaded (a Library never unloads).
NfilterKernel variant_kernel(const Variant &v) {
    const Library module(std::string("libvexil_fir_") + v.name + ".so");
    return module.function<NfilterKernel>("nfilter_c");
}

using NfilterVariant = ::testing::TestWithParam<Variant>;

TEST_P(NfilterVariant, EqualsTheDirectConvolutionOfTheWholeStream) {
    if (!GetParam().runs_here()) GTEST_SKIP() << "this CPU lacks " << GetParam().name;
    expect_direct_convolution(variant_kernel(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Clones, NfilterVariant, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vexil::test
