// demodqamv_c, the QAM demapping with a width for every entry: the index
// l * 2^h + j of the levels 2j - m (I) and 2l - m (Q), in integer
// arithmetic with truncating divisions (vexil::qam_index).
#include "modulation/kernel_variants.h"
#include "vexil.h"
#include "vexil_common/symbol_formulas.h"

namespace vexil::kernels {
namespace {

void demap_qam_generic(int *n, int *b, double *I, double *Q, double *y) {
    const int count = *n;
    for (int i = 0; i < count; ++i) y[i] = vexil::qam_index(I[i], Q[i], b[i]);
}

constexpr KernelVariant kVariants[] = {{"generic", runs_anywhere, demap_qam_generic}};

}  // namespace

const std::span<const KernelVariant> kQamDemappingVariants{kVariants};

}  // namespace vexil::kernels

extern "C" void demodqamv_c(int *n, int *b, double *I, double *Q, double *y) {
    static const vexil::kernels::SymbolKernel run =
        vexil::kernels::first_that_runs(vexil::kernels::kQamDemappingVariants);
    run(n, b, I, Q, y);
}
