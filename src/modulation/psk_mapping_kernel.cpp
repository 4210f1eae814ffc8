// modpskv_c, the PSK mapping with an order for every entry: symbol k of an
// M-ary constellation at angle -(2k+1)pi/M (vexil::psk_point), for the
// generic machine, AVX2 and AVX-512 (kernel_variants.h).
//
// Entries whose symbols are whole numbers 0 ... M-1 take their points from
// a table made by the formula itself: on AVX-512 (up to 16 phases) and AVX2
// (up to 8) by register permutations that test the orders as they go, else
// by a loop over a chunk of one order that the compiler vectorises.  The
// few entries such a loop cannot settle (a symbol that is not a whole
// number, an entry of another order) are then done again entry by entry by
// the formula, so every output has the formula's bits.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include <immintrin.h>

#include "modulation/kernel_variants.h"
#include "modulation/permuted_lanes.h"
#include "vexil.h"
#include "vexil_common/symbol_formulas.h"

namespace vexil::kernels {
namespace {

using vexil::psk_point;

// The points of whole symbols 0 ... M-1 for every order up to
// kLargestTabledOrder, made once per process by the formula itself, so that a
// lookup gives the very bits of the formula.  Orders are stored one after
// the other: order M starts at entry M(M-1)/2.
constexpr int kLargestTabledOrder = 64;
constexpr int kTabledPoints = kLargestTabledOrder * (kLargestTabledOrder + 1) / 2;

struct PskTables {
    double I[kTabledPoints];
    double Q[kTabledPoints];
    static int first(int M) { return M * (M - 1) / 2; }
};

const PskTables &psk_tables() {
    static const PskTables tables = [] {
        PskTables t{};
        for (int M = 1; M <= kLargestTabledOrder; ++M)
            for (int k = 0; k < M; ++k)
                psk_point(static_cast<double>(k), static_cast<double>(M),
                          t.I[PskTables::first(M) + k], t.Q[PskTables::first(M) + k]);
        return t;
    }();
    return tables;
}

bool tabled_order(int M) { return M >= 1 && M <= kLargestTabledOrder; }

// The table index of u when u is a whole symbol 0 ... M-1, else -1.
inline int whole_symbol(double u, int M) {
    if (!(u >= 0.0 && u <= static_cast<double>(M - 1))) return -1;
    const int k = static_cast<int>(u);
    return static_cast<double>(k) == u ? k : -1;
}

// One order for the whole chunk.  An entry that is a whole symbol in range
// takes its point from the table; any other entry is counted, given the
// point of symbol 0 for now, and redone by the formula afterwards.  Adding
// 2^52 leaves a whole symbol exact in the low bits of the sum, which finds
// the index with additions alone: a conversion to an integer, or arithmetic
// on a value chosen by a test, would keep the compiler from vectorising the
// loop.  None of u, I and Q may overlap.
VEXIL_LEVEL_INLINE int map_from_table(const double *__restrict u, int t, int M,
                                      const double *__restrict ti, const double *__restrict tq,
                                      double *__restrict I, double *__restrict Q) {
    constexpr double kUnitInLowBit = 0x1.0p52;
    const double top = static_cast<double>(M - 1);
    int hits = 0;
    for (int j = 0; j < t; ++j) {
        const double v = u[j];
        const double shifted = v + kUnitInLowBit;
        const bool hit = (v >= 0.0) & (v <= top) & ((shifted - kUnitInLowBit) == v);
        hits += hit;
        const uint64_t k = hit ? (std::bit_cast<uint64_t>(shifted) & 0xFFFFu) : 0u;
        I[j] = ti[k];
        Q[j] = tq[k];
    }
    return t - hits;
}

// Where the vector unit can index a register (AVX-512), the points of up to
// 8 symbols sit in one register, of up to 16 in two, and one permutation
// picks eight of them at once; the index is the low bits of u + 2^52, exact
// for a whole symbol.
constexpr int kLargestPermutedOrder = 16;


// The points of order M, and the symbols 0 ... M-1 themselves in the lanes
// of their points (NaN in the lanes past M-1): an entry is a whole symbol
// of the order exactly when it equals the symbol its index picks.  (NaN,
// and every value that is not a whole number 0 ... M-1, equals none; -0.0
// equals 0 and takes its point, as the formula gives it.)
struct PskRegisters {
    PermutedTable i, q, symbols;
    __m512i order;
};

// One group of eight entries, their symbols v and orders m (fewer at the
// end: `lanes` marks them); returns the lanes settled, those not marked
// included.
template <bool kWholeGroup, bool kSixteen>
__attribute__((target("avx512f"), always_inline)) inline __mmask8 permuted_group(
    const PskRegisters &p, __m512d v, __m512i m, __mmask8 lanes, double *I, double *Q) {
    const __m512i k = _mm512_castpd_si512(_mm512_add_pd(v, _mm512_set1_pd(0x1.0p52)));
    // An entry of another order is left for the entry-by-entry pass.
    const auto same = static_cast<__mmask8>(_mm512_mask_cmpeq_epi32_mask(lanes, m, p.order));
    const __mmask8 whole =
        _mm512_mask_cmp_pd_mask(same, v, pick<kSixteen>(p.symbols, k), _CMP_EQ_OQ);
    store_points<kWholeGroup>(I, Q, pick<kSixteen>(p.i, k), pick<kSixteen>(p.q, k), lanes);
    return static_cast<__mmask8>(whole | ~lanes);
}


template <bool kSixteen>
__attribute__((target("avx512f"))) bool permuted_groups(const PskRegisters &p, const double *u,
                                                        const int *orders, int t, double *I,
                                                        double *Q) {
    // (No pointer is declared apart from the others: then the compiler keeps
    // the loads where they are written, ahead of the stores, instead of
    // folding them into the arithmetic after them.)
    constexpr int kAhead = kGroupsLoadedAhead;
    __mmask8 settled = 0xFF;
    int j = 0;
    for (; j + 8 * kAhead <= t; j += 8 * kAhead) {
        __m512d v[kAhead];
        __m512i m[kAhead];
        for (int g = 0; g < kAhead; ++g) {
            v[g] = _mm512_loadu_pd(u + j + 8 * g);
            m[g] = _mm512_maskz_loadu_epi32(0xFF, orders + j + 8 * g);
        }
        for (int g = 0; g < kAhead; ++g)
            settled &= permuted_group<true, kSixteen>(p, v[g], m[g], 0xFF, I + j + 8 * g,
                                                      Q + j + 8 * g);
    }
    for (; j + 8 <= t; j += 8)
        settled &= permuted_group<true, kSixteen>(p, _mm512_loadu_pd(u + j),
                                                  _mm512_maskz_loadu_epi32(0xFF, orders + j), 0xFF,
                                                  I + j, Q + j);
    if (j < t) {
        const auto lanes = static_cast<__mmask8>((1u << (t - j)) - 1u);
        settled &= permuted_group<false, kSixteen>(p, _mm512_maskz_loadu_pd(lanes, u + j),
                                                   _mm512_maskz_loadu_epi32(lanes, orders + j),
                                                   lanes, I + j, Q + j);
    }
    return settled != 0xFF;
}

// 0 when every entry was a whole symbol of order M, else 1.
__attribute__((target("avx512f")))
int map_by_permutes(const double *u, const int *orders, int t, int M, const double *ti,
                    const double *tq, double *I, double *Q) {
    // Masked loads read the M points and leave the other lanes 0.
    const auto first_eight = static_cast<__mmask8>(M >= 8 ? 0xFFu : (1u << M) - 1u);
    const auto next_eight = static_cast<__mmask8>(M > 8 ? (1u << (M - 8)) - 1u : 0u);
    const __m512d nan = _mm512_set1_pd(std::numeric_limits<double>::quiet_NaN());
    const __m512d counting = _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0);
    const PskRegisters p{
        {_mm512_maskz_loadu_pd(first_eight, ti), _mm512_maskz_loadu_pd(next_eight, ti + 8)},
        {_mm512_maskz_loadu_pd(first_eight, tq), _mm512_maskz_loadu_pd(next_eight, tq + 8)},
        {_mm512_mask_blend_pd(first_eight, nan, counting),
         _mm512_mask_blend_pd(next_eight, nan, _mm512_add_pd(counting, _mm512_set1_pd(8.0)))},
        _mm512_set1_epi32(M)};
    const bool left = M > 8 ? permuted_groups<true>(p, u, orders, t, I, Q)
                            : permuted_groups<false>(p, u, orders, t, I, Q);
    return left ? 1 : 0;
}

// One entry whatever its order: a table point or the formula.
void map_psk_entry(const PskTables &tables, double u, int M, double &I, double &Q) {
    const int k = tabled_order(M) ? whole_symbol(u, M) : -1;
    if (k >= 0) {
        I = tables.I[PskTables::first(M) + k];
        Q = tables.Q[PskTables::first(M) + k];
    } else {
        psk_point(u, static_cast<double>(M), I, Q);
    }
}

// Where the machine has AVX2 but not AVX-512, the points of up to 4
// symbols sit in one 4-lane register and of up to 8 in two: a permutation of
// the register's eight 32-bit halves picks a lane's point by the pair of
// halves 2k and 2k+1, k the low 2 bits of u + 2^52, and the third bit
// chooses between the two registers.  The whole-symbol test is that of
// the AVX-512 path: the entry equals the symbol its index picks.
constexpr int kLargestHalvesOrder = 8;

struct HalvesTable {
    __m256d low, high;  // symbols 0 ... 3 and 4 ... 7
};

struct HalvesIndex {
    __m256i pairs;    // halves 2k and 2k+1 in each lane
    __m256d upper;    // the third bit of k in the sign bit
};

__attribute__((target("avx2"), always_inline)) inline HalvesIndex halves_index(__m256d v) {
    const __m256i s = _mm256_castpd_si256(_mm256_add_pd(v, _mm256_set1_pd(0x1.0p52)));
    const __m256i twice = _mm256_slli_epi64(s, 1);
    const __m256i pairs = _mm256_or_si256(_mm256_shuffle_epi32(twice, _MM_SHUFFLE(2, 2, 0, 0)),
                                          _mm256_set1_epi64x(int64_t{1} << 32));
    return {pairs, _mm256_castsi256_pd(_mm256_slli_epi64(s, 61))};
}

__attribute__((target("avx2"), always_inline)) inline __m256d pick_halves(__m256d r,
                                                                            __m256i pairs) {
    return _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(r), pairs));
}

template <bool kEight>
__attribute__((target("avx2"), always_inline)) inline __m256d pick(const HalvesTable &t,
                                                                     const HalvesIndex &k) {
    const __m256d low = pick_halves(t.low, k.pairs);
    return kEight ? _mm256_blendv_pd(low, pick_halves(t.high, k.pairs), k.upper) : low;
}

// All ones in the first `lanes` of four 64-bit lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i first_lanes(int lanes) {
    return _mm256_cmpgt_epi64(_mm256_set1_epi64x(lanes), _mm256_set_epi64x(3, 2, 1, 0));
}

struct HalvesRegisters {
    HalvesTable i, q, symbols;
    __m128i order;
};

// Four entries; returns the bits (one an entry) of those settled.
template <bool kEight>
__attribute__((target("avx2"), always_inline)) inline int halves_group(const HalvesRegisters &p,
                                                                       __m256d v, __m128i m,
                                                                       double *I, double *Q) {
    const HalvesIndex k = halves_index(v);
    const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(m, p.order)));
    const int whole = _mm256_movemask_pd(_mm256_cmp_pd(v, pick<kEight>(p.symbols, k), _CMP_EQ_OQ));
    _mm256_storeu_pd(I, pick<kEight>(p.i, k));
    _mm256_storeu_pd(Q, pick<kEight>(p.q, k));
    return same & whole;
}

// As permuted_groups: a few groups loaded ahead of their stores, no pointer
// declared apart.  The last t % 4 entries are looked up one by one.
template <bool kEight>
__attribute__((target("avx2"))) bool halves_groups(const HalvesRegisters &p, const double *u,
                                                   const int *orders, int t, int M,
                                                   const double *ti, const double *tq, double *I,
                                                   double *Q) {
    constexpr int kAhead = kGroupsLoadedAhead;
    int settled = 0xF;
    int j = 0;
    for (; j + 4 * kAhead <= t; j += 4 * kAhead) {
        __m256d v[kAhead];
        __m128i m[kAhead];
        for (int g = 0; g < kAhead; ++g) {
            v[g] = _mm256_loadu_pd(u + j + 4 * g);
            m[g] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(orders + j + 4 * g));
        }
        for (int g = 0; g < kAhead; ++g)
            settled &= halves_group<kEight>(p, v[g], m[g], I + j + 4 * g, Q + j + 4 * g);
    }
    for (; j + 4 <= t; j += 4)
        settled &= halves_group<kEight>(
            p, _mm256_loadu_pd(u + j),
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(orders + j)), I + j, Q + j);
    bool left = settled != 0xF;
    for (; j < t; ++j) {
        const int k = orders[j] == M ? whole_symbol(u[j], M) : -1;
        left |= k < 0;
        I[j] = ti[k < 0 ? 0 : k];
        Q[j] = tq[k < 0 ? 0 : k];
    }
    return left;
}

// 0 when every entry was a whole symbol of order M, else 1.
__attribute__((target("avx2")))
int map_by_halves(const double *u, const int *orders, int t, int M, const double *ti,
                  const double *tq, double *I, double *Q) {
    // Masked loads read the M points and leave the other lanes 0.
    const __m256i first_four = first_lanes(M), next_four = first_lanes(M - 4);
    const __m256d nan = _mm256_set1_pd(std::numeric_limits<double>::quiet_NaN());
    const __m256d counting = _mm256_set_pd(3, 2, 1, 0);
    const HalvesRegisters p{
        {_mm256_maskload_pd(ti, first_four), _mm256_maskload_pd(ti + 4, next_four)},
        {_mm256_maskload_pd(tq, first_four), _mm256_maskload_pd(tq + 4, next_four)},
        {_mm256_blendv_pd(nan, counting, _mm256_castsi256_pd(first_four)),
         _mm256_blendv_pd(nan, _mm256_add_pd(counting, _mm256_set1_pd(4.0)),
                          _mm256_castsi256_pd(next_four))},
        _mm_set1_epi32(M)};
    const bool left = M > 4 ? halves_groups<true>(p, u, orders, t, M, ti, tq, I, Q)
                            : halves_groups<false>(p, u, orders, t, M, ti, tq, I, Q);
    return left ? 1 : 0;
}

// True when one of the permutations of level L takes order M.
template <Level L>
VEXIL_LEVEL_INLINE bool permuted_order(int M) {
    if constexpr (L == Level::kAvx512) return M >= 1 && M <= kLargestPermutedOrder;
    if constexpr (L == Level::kAvx2) return M >= 1 && M <= kLargestHalvesOrder;
    return false;
}

// 0 when the fast loops settled every entry (all then of order M), more
// when they left some; -1 when no fast loop applies.
template <Level L>
VEXIL_LEVEL_INLINE int map_fast(const double *u, const int *orders, int t, int M,
                                const PskTables &tables, double *I, double *Q) {
    if (!tabled_order(M) || !apart(I, Q, t)) return -1;
    const double *ti = tables.I + PskTables::first(M), *tq = tables.Q + PskTables::first(M);
    // The permutations test the orders as they go; the table loop needs
    // one order for the whole chunk.
    if constexpr (L == Level::kAvx512)
        if (M <= kLargestPermutedOrder) return map_by_permutes(u, orders, t, M, ti, tq, I, Q);
    if constexpr (L == Level::kAvx2)
        if (M <= kLargestHalvesOrder) return map_by_halves(u, orders, t, M, ti, tq, I, Q);
    if (!one_order(orders, t)) return -1;
    return map_from_table(u, t, M, ti, tq, I, Q);
}

// Symbols u that share no memory with I or Q: the fast loops write I and Q
// before the entries they cannot settle are redone from the symbols.
template <Level L>
VEXIL_LEVEL_INLINE void map_psk_run(const double *u, const int *M, int t, double *I, double *Q) {
    const PskTables &tables = psk_tables();
    const int order = M[0];
    const int unsettled = map_fast<L>(u, M, t, order, tables, I, Q);
    if (unsettled == 0) return;
    for (int j = 0; j < t; ++j)
        if (unsettled < 0 || M[j] != order || whole_symbol(u[j], order) < 0)
            map_psk_entry(tables, u[j], M[j], I[j], Q[j]);
}

// Symbols that share memory with an output are copied out first.
template <Level L>
VEXIL_LEVEL_INLINE void map_psk_chunk(const double *symbols, const int *M, int t, double *I,
                                      double *Q) {
    double copy[kChunk];
    const double *u = symbols;
    if (!apart(symbols, I, t) || !apart(symbols, Q, t)) {
        std::memcpy(copy, symbols, static_cast<size_t>(t) * sizeof(double));
        u = copy;
    }
    map_psk_run<L>(u, M, t, I, Q);
}

template <Level L>
VEXIL_LEVEL_INLINE void map_psk(int *n, int *M, double *u, double *I, double *Q) {
    const int count = *n;
    // The permutations take the orders entry by entry: symbols apart from
    // both outputs go in one run, with no chunk to set up again.  The other
    // loops ask one order of a chunk, so a stray order costs one chunk only.
    const bool one_run = count > 0 && permuted_order<L>(M[0]) && apart(u, I, count) &&
                         apart(u, Q, count);
    if (one_run) return map_psk_run<L>(u, M, count, I, Q);
    for (int i = 0; i < count; i += kChunk)
        map_psk_chunk<L>(u + i, M + i, std::min(kChunk, count - i), I + i, Q + i);
}

void map_psk_generic(int *n, int *M, double *u, double *I, double *Q) {
    map_psk<Level::kGeneric>(n, M, u, I, Q);
}

VEXIL_TARGET_AVX2 void map_psk_avx2(int *n, int *M, double *u, double *I, double *Q) {
    map_psk<Level::kAvx2>(n, M, u, I, Q);
}

VEXIL_TARGET_AVX512 void map_psk_avx512(int *n, int *M, double *u, double *I, double *Q) {
    map_psk<Level::kAvx512>(n, M, u, I, Q);
}

constexpr KernelVariant kVariants[] = {{"avx512", cpu_has_avx512, map_psk_avx512},
                                       {"avx2", cpu_has_avx2, map_psk_avx2},
                                       {"generic", runs_anywhere, map_psk_generic}};

}  // namespace

const std::span<const KernelVariant> kPskMappingVariants{kVariants};

}  // namespace vexil::kernels

extern "C" void modpskv_c(int *n, int *M, double *u, double *I, double *Q) {
    static const vexil::kernels::SymbolKernel run =
        vexil::kernels::first_that_runs(vexil::kernels::kPskMappingVariants);
    run(n, M, u, I, Q);
}
