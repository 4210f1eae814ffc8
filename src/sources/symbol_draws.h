// genint's symbols of one format and one width, drawn in one pass: each of
// the next draws of the shared random source (frame/random_source.h) made
// into its symbol as it is stepped, for the generic machine and AVX2, the
// variants in a table as the symbol kernels' (modulation/kernel_variants.h).
#ifndef VEXIL_SOURCES_SYMBOL_DRAWS_H
#define VEXIL_SOURCES_SYMBOL_DRAWS_H

#include <cstdint>
#include <span>

#include "modulation/kernel_variants.h"

namespace vexil::kernels {

// The symbol of a draw r, in 32-bit word arithmetic read as a signed word:
// ((((r - h) & mask) - h) << shift) + offset.  genint's formats: antipodal
// (h 0, mask 1, shift 1, offset -1), unsigned (h 0, the width's mask),
// signed (the sign bit's weight h and the width's mask).
struct SymbolField {
    uint32_t h, mask, shift, offset;
};

// Writes the symbols of the count (>= 1) draws that follow `state` to y and
// returns the state after the last of them.
using SymbolDrawer = uint32_t (*)(uint32_t state, const SymbolField &field, double *y, int count);

extern const std::span<const Variant<SymbolDrawer>> kSymbolDrawVariants;

}  // namespace vexil::kernels

#endif
