// A test module built from the symbol kernels' own sources that hands out
// their variant tables by kernel name, so that a test runs every variant
// this machine can run and not only the one the library dispatches to.
#include <cstring>
#include <span>

#include "modulation/kernel_variants.h"
#include "sources/symbol_draws.h"

using vexil::kernels::KernelVariant;

// The variants of `kernel` (an exported kernel's name) in *count, widest
// first; nullptr and 0 for a name without a table.
extern "C" __attribute__((visibility("default"))) const KernelVariant *vexil_kernel_variants(
    const char *kernel, int *count) {
    struct Named {
        const char *kernel;
        const std::span<const KernelVariant> *variants;
    };
    const Named tables[] = {{"modpskv_c", &vexil::kernels::kPskMappingVariants},
                            {"modqamv_c", &vexil::kernels::kQamMappingVariants},
                            {"demodpskv_c", &vexil::kernels::kPskDecisionVariants},
                            {"demodqamv_c", &vexil::kernels::kQamDemappingVariants}};
    for (const Named &t : tables)
        if (std::strcmp(t.kernel, kernel) == 0) {
            *count = static_cast<int>(t.variants->size());
            return t.variants->data();
        }
    *count = 0;
    return nullptr;
}

// teb2's count, the variants of the bit counter.
extern "C" __attribute__((visibility("default"))) const vexil::kernels::Variant<
    vexil::kernels::BitCounter> *
vexil_bit_count_variants(int *count) {
    *count = static_cast<int>(vexil::kernels::kBitCountVariants.size());
    return vexil::kernels::kBitCountVariants.data();
}

// genint's one-pass symbol draws, the variants of the drawer.
extern "C" __attribute__((visibility("default"))) const vexil::kernels::Variant<
    vexil::kernels::SymbolDrawer> *
vexil_symbol_draw_variants(int *count) {
    *count = static_cast<int>(vexil::kernels::kSymbolDrawVariants.size());
    return vexil::kernels::kSymbolDrawVariants.data();
}
