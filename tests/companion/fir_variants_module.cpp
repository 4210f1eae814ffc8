// A test module built from the companion's FIR sources that hands out
// nfilter_c once per level of its tile loop's variant table, so that a
// test runs every variant this machine can run and not only the one the
// library dispatches to.
#include <algorithm>

#include "fir_core.h"

namespace {

using vexil::lib::kFirTileVariants;
using Nfilter = void (*)(int *, int *, double *, double *, double *, double *);

struct NfilterVariant {
    const char *name;
    bool (*runs_here)();
    Nfilter run;
};

template <std::size_t kIndex>
void nfilter_variant(int *n, int *L, double *x, double *h, double *y, double *s) {
    vexil::lib::nfilter_with(kFirTileVariants[kIndex].run, n, L, x, h, y, s);
}

}  // namespace

// nfilter_c with each tile variant, widest first.
extern "C" __attribute__((visibility("default"))) const NfilterVariant *vexil_nfilter_variants(
    int *count) {
    constexpr Nfilter kByIndex[] = {nfilter_variant<0>, nfilter_variant<1>, nfilter_variant<2>};
    static NfilterVariant table[std::size(kByIndex)];
    const std::size_t size = std::min(std::size(kByIndex), kFirTileVariants.size());
    for (std::size_t i = 0; i < size; ++i)
        table[i] = {kFirTileVariants[i].name, kFirTileVariants[i].runs_here, kByIndex[i]};
    *count = static_cast<int>(size);
    return table;
}
