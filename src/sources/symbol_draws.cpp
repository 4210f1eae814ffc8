// genint's symbols drawn in one pass (symbol_draws.h).  The generator's
// steps run as 32 independent chains, each state 32 steps on from the one
// 32 places back, which the compiler keeps in vectors: no step waits on
// the multiplication before it, and each symbol is formed and stored as
// its state is made, with no array of draws between.
#include "sources/symbol_draws.h"

#include "frame/random_source.h"

namespace vexil::kernels {
namespace {

constexpr int kLanes = 32;

constexpr RandLeap kLeap8 = rand_leap_of(8), kLeapLanes = rand_leap_of(kLanes);

VEXIL_LEVEL_INLINE double symbol_of(uint32_t state, const SymbolField &f) {
    const uint32_t r = rand_draw_of(state);
    const uint32_t w = ((((r - f.h) & f.mask) - f.h) << f.shift) + f.offset;
    return static_cast<double>(static_cast<int32_t>(w));
}

// The same for a field that is the draw's low bits (unsigned symbols, the
// common case): one mask for the draw and the field.
VEXIL_LEVEL_INLINE double low_bits_of(uint32_t state, uint32_t mask) {
    return static_cast<double>(static_cast<int32_t>((state >> 16) & mask));
}

template <Level L, bool kLowBits>
VEXIL_LEVEL_INLINE double symbol_by(uint32_t state, const SymbolField &f, uint32_t mask) {
    return kLowBits ? low_bits_of(state, mask) : symbol_of(state, f);
}

template <Level L, bool kLowBits>
VEXIL_LEVEL_INLINE uint32_t draw_symbols_as(uint32_t s, const SymbolField &f, double *y, int count) {
    // Fewer draws than lanes are stepped one after the other: setting the
    // lanes up would cost more than the steps it saves.
    if (count < kLanes) {
        for (int i = 0; i < count; ++i) y[i] = symbol_of(s = s * kRandMultiplier + kRandIncrement, f);
        return s;
    }
    // lanes[j]: the state after j + 1 steps, the first eight one by one,
    // the others eight steps on from the lane eight back.
    alignas(64) uint32_t lanes[kLanes];
    for (int j = 0; j < 8; ++j) lanes[j] = s = s * kRandMultiplier + kRandIncrement;
    for (int j = 8; j < kLanes; ++j) lanes[j] = lanes[j - 8] * kLeap8.multiplier + kLeap8.increment;
    const uint32_t mask = f.mask & 0x7FFFu;
    int i = 0;
    // Whole groups while more than a group is left, so that the last
    // draws, 1 ... 32 of them, come from lanes not yet stepped past.
    for (; count - i > kLanes; i += kLanes)
        for (int j = 0; j < kLanes; ++j) {
            y[i + j] = symbol_by<L, kLowBits>(lanes[j], f, mask);
            lanes[j] = lanes[j] * kLeapLanes.multiplier + kLeapLanes.increment;
        }
    const int rest = count - i;
    for (int j = 0; j < rest; ++j) y[i + j] = symbol_by<L, kLowBits>(lanes[j], f, mask);
    return lanes[rest - 1];
}

template <Level L>
VEXIL_LEVEL_INLINE uint32_t draw_symbols(uint32_t s, const SymbolField &f, double *y, int count) {
    if (f.h == 0 && f.shift == 0 && f.offset == 0) return draw_symbols_as<L, true>(s, f, y, count);
    return draw_symbols_as<L, false>(s, f, y, count);
}

uint32_t draw_symbols_generic(uint32_t s, const SymbolField &f, double *y, int count) {
    return draw_symbols<Level::kGeneric>(s, f, y, count);
}

VEXIL_TARGET_AVX2 uint32_t draw_symbols_avx2(uint32_t s, const SymbolField &f, double *y, int count) {
    return draw_symbols<Level::kAvx2>(s, f, y, count);
}

constexpr Variant<SymbolDrawer> kVariants[] = {{"avx2", cpu_has_avx2, draw_symbols_avx2},
                                               {"generic", runs_anywhere, draw_symbols_generic}};

}  // namespace

const std::span<const Variant<SymbolDrawer>> kSymbolDrawVariants{kVariants};

}  // namespace vexil::kernels
