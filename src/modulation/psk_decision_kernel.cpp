// demodpskv_c, the PSK decision with an order for every entry: the sector
// of the angle of (I, -Q) (vexil::psk_decision), for the generic machine,
// AVX2 and AVX-512 (kernel_variants.h).
//
// A chunk of 2, 4 or 8 phases is decided by signs and magnitudes in a loop
// without branches that the compiler vectorises (vexil::psk_sector); the
// points it finds next to a boundary, and every entry of another order, are
// decided by the angle.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "modulation/kernel_variants.h"
#include "vexil.h"
#include "vexil_common/symbol_formulas.h"

namespace vexil::kernels {
namespace {

using vexil::psk_decision;

// Nonzero when a point was not clear of the boundaries.  (The flags are
// gathered in 64-bit words, the width of the doubles they come from, so
// that the loop needs no packing.)
template <int M>
VEXIL_LEVEL_INLINE int64_t decide_by_sectors(const double *I, const double *Q, int t,
                                             double *y) {
    int64_t unclear = 0;
    for (int j = 0; j < t; ++j) {
        bool clear;
        y[j] = vexil::psk_sector<M>(I[j], Q[j], clear);
        unclear |= clear ? int64_t{0} : int64_t{1};
    }
    return unclear;
}

VEXIL_LEVEL_INLINE int64_t decide_chunk_by_sectors(const double *I, const double *Q, int t, int M,
                                               double *y) {
    switch (M) {
        case 2: return decide_by_sectors<2>(I, Q, t, y);
        case 4: return decide_by_sectors<4>(I, Q, t, y);
        default: return decide_by_sectors<8>(I, Q, t, y);
    }
}

// The decisions go straight to y when y is apart from I and Q, and are
// otherwise gathered in a local array first, so y may be the I or Q buffer.
VEXIL_LEVEL_INLINE void decide_psk_chunk(const double *I, const double *Q, const int *M, int t,
                                         double *y) {
    double gathered[kChunk];
    const bool in_place = !apart(y, I, t) || !apart(y, Q, t);
    double *decided = in_place ? gathered : y;
    if (one_order(M, t) && vexil::psk_decided_by_sectors(M[0])) {
        const int order = M[0];
        if (decide_chunk_by_sectors(I, Q, t, order, decided) != 0)
            for (int j = 0; j < t; ++j) {
                double k;
                if (!vexil::psk_sector_clear(I[j], Q[j], order, k))
                    decided[j] = psk_decision(I[j], Q[j], order);
            }
    } else {
        for (int j = 0; j < t; ++j) decided[j] = psk_decision(I[j], Q[j], M[j]);
    }
    if (in_place) std::memcpy(y, gathered, static_cast<size_t>(t) * sizeof(double));
}

VEXIL_LEVEL_INLINE void decide_psk(int *n, int *M, double *I, double *Q, double *y) {
    const int count = *n;
    for (int i = 0; i < count; i += kChunk)
        decide_psk_chunk(I + i, Q + i, M + i, std::min(kChunk, count - i), y + i);
}

void decide_psk_generic(int *n, int *M, double *I, double *Q, double *y) {
    decide_psk(n, M, I, Q, y);
}

VEXIL_TARGET_AVX2 void decide_psk_avx2(int *n, int *M, double *I, double *Q, double *y) {
    decide_psk(n, M, I, Q, y);
}

VEXIL_TARGET_AVX512 void decide_psk_avx512(int *n, int *M, double *I, double *Q, double *y) {
    decide_psk(n, M, I, Q, y);
}

constexpr KernelVariant kVariants[] = {{"avx512", cpu_has_avx512, decide_psk_avx512},
                                       {"avx2", cpu_has_avx2, decide_psk_avx2},
                                       {"generic", runs_anywhere, decide_psk_generic}};

}  // namespace

const std::span<const KernelVariant> kPskDecisionVariants{kVariants};

}  // namespace vexil::kernels

extern "C" void demodpskv_c(int *n, int *M, double *I, double *Q, double *y) {
    static const vexil::kernels::SymbolKernel run =
        vexil::kernels::first_that_runs(vexil::kernels::kPskDecisionVariants);
    run(n, M, I, Q, y);
}
