// The CPU variants a kernel's cloned loops are built for, as the tests that
// load one module per variant name them, and whether this machine runs
// each.  Tests of such a kernel are instantiated over the variants it has,
// with a variant this CPU lacks skipped.
#ifndef VEXIL_TEST_CPU_VARIANTS_H
#define VEXIL_TEST_CPU_VARIANTS_H

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace vexil::test {

struct CpuVariant {
    const char *name;  // as in the module's file name: lib..._<name>.so
    bool (*runs_here)();
};

inline constexpr CpuVariant kBaseCpu{"default", [] { return true; }};
inline constexpr CpuVariant kAvx2Cpu{"avx2", [] { return __builtin_cpu_supports("avx2") != 0; }};
inline constexpr CpuVariant kAvx512Cpu{"avx512", [] { return __builtin_cpu_supports("x86-64-v4") != 0; }};

inline void PrintTo(const CpuVariant &v, std::ostream *os) { *os << v.name; }

// The test name of an instantiation over variants: the variant's name.
inline std::string variant_test_name(const ::testing::TestParamInfo<CpuVariant> &info) {
    return info.param.name;
}

}  // namespace vexil::test

#endif
