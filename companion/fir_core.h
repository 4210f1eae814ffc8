// The FIR inner loop shared by nfilter_c and the direct path of convolr_c
// (internal).
#ifndef VEXIL_COMPANION_FIR_CORE_H
#define VEXIL_COMPANION_FIR_CORE_H

#include <cstddef>
#include <span>
#include <vector>

namespace vexil::lib {

// y[i] = sum over k = 0 ... L-1, in that order, of h[k] * e[L-1+i-k], for
// i = 0 ... n-1: e holds the L-1 inputs before the block, oldest first, then
// the n inputs of the block.  y must not overlap e.  The sum of each output
// runs over k in increasing order, exactly as the plain double loop does, so
// both give the same bits.
void fir_from_history(const double *e, const double *h, int L, double *y, std::ptrdiff_t n);

// The loop over a tile of outputs, by CPU level: the tile's t sums of
// fir_from_history into y, every sum over k in increasing order, so each
// level gives the bits of the plain double loop (the order of additions is
// the contract, not the register width).  The table lists the levels
// widest first; fir_from_history and nfilter_c run the first the machine
// has.
using FirTile = void (*)(const double *e, const double *h, int L, double *y, std::ptrdiff_t t);
struct FirTileVariant {
    const char *name;  // "avx512", "avx2", "generic"
    bool (*runs_here)();
    FirTile run;
};
extern const std::span<const FirTileVariant> kFirTileVariants;

// fir_from_history and nfilter_c with the given tile loop.
void fir_from_history_with(FirTile tile, const double *e, const double *h, int L, double *y,
                           std::ptrdiff_t n);
void nfilter_with(FirTile tile, int *n, int *L, double *x, double *h, double *y, double *s);

// A per-thread scratch array that only grows; nullptr when memory is short.
double *thread_scratch(std::vector<double> &area, std::size_t count);

}  // namespace vexil::lib

#endif
