// The vector kernels of the mappers and decisions, each built for several
// CPU levels.  A kernel's file holds one body, a template over the level,
// and one named function per level that instantiates it under that level's
// target; the kernel's table lists them, the widest first, and the exported
// kernel runs the first one the machine has.  The tests run every entry of
// a table this machine can run, through a module that hands the tables out
// (tests/modulation/kernel_variants_module.cpp).
//
// Inside a body, everything down to the loops the compiler is to vectorise
// is inlined (`VEXIL_LEVEL_INLINE`), so that those loops are built for the
// level of the function that instantiates them.
#ifndef VEXIL_MODULATION_KERNEL_VARIANTS_H
#define VEXIL_MODULATION_KERNEL_VARIANTS_H

#include <cstdint>
#include <span>

#define VEXIL_LEVEL_INLINE [[gnu::always_inline]] inline
#define VEXIL_TARGET_AVX2 __attribute__((target("avx2")))
// AVX2 with the fused multiply-add, for the kernels whose AVX2 variant uses
// it (on sums and products that are exact, so the fusion changes no bit).
#define VEXIL_TARGET_AVX2_FMA __attribute__((target("avx2,fma")))
#define VEXIL_TARGET_AVX512 __attribute__((target("arch=x86-64-v4")))

namespace vexil::kernels {

enum class Level { kGeneric, kAvx2, kAvx512 };

// The signature the four symbol kernels share: count, orders, two inputs or
// one input and one output, output.
using SymbolKernel = void (*)(int *, int *, double *, double *, double *);

// The differing bits, among those `compared` marks, of n pairs of symbols
// truncated to 32-bit words (teb2's count).
using BitCounter = long (*)(const double *sent, const double *decided, int n, uint32_t compared);

template <class Fn>
struct Variant {
    const char *name;  // "avx512", "avx2", "generic"
    bool (*runs_here)();
    Fn run;
};
using KernelVariant = Variant<SymbolKernel>;

inline bool cpu_has_avx2() {
    static const bool has = [] {
        __builtin_cpu_init();  // the library may be asked before the CPU model is read
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

inline bool cpu_has_avx2_fma() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
    }();
    return has;
}

inline bool cpu_has_avx512() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("x86-64-v4") != 0;
    }();
    return has;
}

inline bool runs_anywhere() { return true; }

// The first variant this machine runs (the last, generic, runs anywhere).
template <class Fn>
Fn first_that_runs(std::span<const Variant<Fn>> variants) {
    for (const Variant<Fn> &v : variants)
        if (v.runs_here()) return v.run;
    return variants.back().run;
}

// The tables, by kernel.
extern const std::span<const KernelVariant> kPskMappingVariants;     // modpskv_c
extern const std::span<const KernelVariant> kQamMappingVariants;     // modqamv_c
extern const std::span<const KernelVariant> kPskDecisionVariants;    // demodpskv_c
extern const std::span<const KernelVariant> kQamDemappingVariants;   // demodqamv_c
extern const std::span<const Variant<BitCounter>> kBitCountVariants;  // teb2's count

// ---- shared by the kernels' bodies -----------------------------------------

// Entries are taken a chunk at a time where a kernel needs room of its own.
inline constexpr int kChunk = 256;

// True when orders[0 ... count-1] all equal orders[0].  Written as one
// reduction without an early exit, so that it vectorises.
VEXIL_LEVEL_INLINE bool one_order(const int *orders, int count) {
    const int first = orders[0];
    int differs = 0;
    for (int j = 0; j < count; ++j) differs |= orders[j] ^ first;
    return differs == 0;
}

// True when the t entries from a and from b share no element.
inline bool apart(const double *a, const double *b, int t) {
    const auto pa = reinterpret_cast<std::uintptr_t>(a), pb = reinterpret_cast<std::uintptr_t>(b);
    const auto bytes = static_cast<std::uintptr_t>(t) * sizeof(double);
    return pa + bytes <= pb || pb + bytes <= pa;
}

}  // namespace vexil::kernels

#endif
