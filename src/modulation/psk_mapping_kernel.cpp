// modpskv_c, the PSK mapping with an order for every entry: symbol k of an
// M-ary constellation at angle -(2k+1)pi/M (vexil::psk_point), for the
// generic machine, AVX2 and AVX-512 (kernel_variants.h).
//
// Entries whose symbols are whole numbers 0 ... M-1 take their points from
// a table made by the formula itself: on AVX-512 (up to 16 phases) and AVX2
// (up to 4) by register permutations, else two entries a step by loads of
// the points' pairs (SSE2, on every x86-64 machine), each loop testing the
// orders as it goes.  The
// few entries such a loop cannot settle (a symbol that is not a whole
// number, an entry of another order) are then done again entry by entry by
// the formula, so every output has the formula's bits.
#include <algorithm>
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
    double IQ[2 * kTabledPoints];  // the same points as pairs (I, Q), one load a point
    static int first(int M) { return M * (M - 1) / 2; }
};

const PskTables &psk_tables() {
    static const PskTables tables = [] {
        PskTables t{};
        for (int M = 1; M <= kLargestTabledOrder; ++M)
            for (int k = 0; k < M; ++k) {
                const int at = PskTables::first(M) + k;
                psk_point(static_cast<double>(k), static_cast<double>(M), t.I[at], t.Q[at]);
                t.IQ[2 * at] = t.I[at];
                t.IQ[2 * at + 1] = t.Q[at];
            }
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

// Two entries a step with the base machine's SSE2, for every tabled order:
// the symbols converted to words (NaN and values beyond the 32-bit range
// give 0x80000000), a symbol whole when its word converted back equals it
// and in range when its word is below M as an unsigned word; the two
// points are then one load of a pair each, and a shuffle splits them into
// I and Q.  An entry that is not a whole symbol of order M reads a point in
// range and is counted.
struct PairLookup {
    const double *tiq;
    __m128i below, order;  // M as an unsigned bound (biased), and M
    __m128i words;         // kPow2: every word or-ed; else all ones while all were below M
    __m128i differs;       // nonzero where an order was not M
    __m128d inexact;       // nonzero where a symbol was not a whole number
};

// (With M a power of two the bound is tested a chunk at a time on the
// words or-ed together, and the index masked into range: fewer
// instructions a step, which is what this loop is short of.)
template <bool kPow2>
VEXIL_LEVEL_INLINE void pair_step(PairLookup &p, __m128d v, double *I, double *Q) {
    const __m128i k = _mm_cvttpd_epi32(v);
    p.inexact = _mm_or_pd(p.inexact, _mm_cmpneq_pd(_mm_cvtepi32_pd(k), v));
    __m128i index;
    if constexpr (kPow2) {
        p.words = _mm_or_si128(p.words, k);
        index = _mm_and_si128(k, _mm_sub_epi32(p.order, _mm_set1_epi32(1)));
    } else {
        const __m128i good =
            _mm_cmpgt_epi32(p.below, _mm_xor_si128(k, _mm_set1_epi32(INT32_MIN)));
        p.words = _mm_and_si128(p.words, good);
        index = _mm_and_si128(k, good);
    }
    const auto both = static_cast<uint64_t>(_mm_cvtsi128_si64(index));
    const __m128d a = _mm_loadu_pd(p.tiq + 2 * static_cast<uint32_t>(both));
    const __m128d b = _mm_loadu_pd(p.tiq + 2 * static_cast<uint32_t>(both >> 32));
    _mm_storeu_pd(I, _mm_unpacklo_pd(a, b));
    _mm_storeu_pd(Q, _mm_unpackhi_pd(a, b));
}

// Four orders at once.
VEXIL_LEVEL_INLINE void check_orders(PairLookup &p, const int *orders) {
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(orders));
    p.differs = _mm_or_si128(p.differs, _mm_xor_si128(m, p.order));
}

// Entries j ... t - 1 one by one from the table (an entry that is not a
// whole symbol of the order M gets point 0); false when any was not, so
// that the chunk is done again by the formula.
VEXIL_LEVEL_INLINE bool table_tail(const double *u, const int *orders, int j, int t, int M,
                                   const double *tiq, double *I, double *Q) {
    bool all_whole = true;
    for (; j < t; ++j) {
        const int k = orders[j] == M ? whole_symbol(u[j], M) : -1;
        all_whole &= k >= 0;
        I[j] = tiq[2 * (k < 0 ? 0 : k)];
        Q[j] = tiq[2 * (k < 0 ? 0 : k) + 1];
    }
    return all_whole;
}

// Two steps of symbols are loaded ahead of the stores of the two before
// them (more would not stay in registers): a load that comes after a store
// to an address with the same low 12 bits (the outputs one page-multiple
// from the symbols, as buffers allocated one after the other often are)
// waits for that store.
template <bool kPow2>
VEXIL_LEVEL_INLINE bool pairs_settled(const double *u, const int *orders, int t, int M,
                                      const double *tiq, double *I, double *Q) {
    PairLookup p{tiq, _mm_set1_epi32(M ^ INT32_MIN), _mm_set1_epi32(M),
                 kPow2 ? _mm_setzero_si128() : _mm_set1_epi32(-1), _mm_setzero_si128(),
                 _mm_setzero_pd()};
    int j = 0;
    if (t >= 4) {
        __m128d v0 = _mm_loadu_pd(u), v1 = _mm_loadu_pd(u + 2);
        for (; j + 8 <= t; j += 4) {
            const __m128d next0 = _mm_loadu_pd(u + j + 4), next1 = _mm_loadu_pd(u + j + 6);
            check_orders(p, orders + j);
            pair_step<kPow2>(p, v0, I + j, Q + j);
            pair_step<kPow2>(p, v1, I + j + 2, Q + j + 2);
            v0 = next0;
            v1 = next1;
        }
        check_orders(p, orders + j);
        pair_step<kPow2>(p, v0, I + j, Q + j);
        pair_step<kPow2>(p, v1, I + j + 2, Q + j + 2);
        j += 4;
    }
    bool left = false;
    for (; j + 2 <= t; j += 2) {
        pair_step<kPow2>(p, _mm_loadu_pd(u + j), I + j, Q + j);
        left |= orders[j] != M || orders[j + 1] != M;
    }
    // The words' upper two lanes belong to no entry: 0 when or-ed, all
    // ones when and-ed.
    const uint64_t low_words = static_cast<uint64_t>(_mm_cvtsi128_si64(p.words));
    const uint64_t bound = static_cast<uint64_t>(static_cast<uint32_t>(M - 1));
    const bool in_range = kPow2 ? (low_words & ~(bound << 32 | bound)) == 0
                                : (_mm_movemask_epi8(p.words) & 0xFF) == 0xFF;
    left |= !in_range || _mm_movemask_pd(p.inexact) != 0 ||
            _mm_movemask_epi8(_mm_cmpeq_epi32(p.differs, _mm_setzero_si128())) != 0xFFFF;
    return table_tail(u, orders, j, t, M, tiq, I, Q) && !left;
}

// AVX2: the same lookups four entries a step (quad_points), one conversion
// each way for the four symbols; the symbols loaded a step ahead of the
// stores, as in pairs_settled.
template <bool kPow2>
__attribute__((target("avx2"))) bool quads_settled(const double *u, const int *orders, int t,
                                                   int M, const double *tiq, double *I,
                                                   double *Q) {
    const __m128i order = _mm_set1_epi32(M), below = _mm_set1_epi32(M ^ INT32_MIN);
    const __m128i top = _mm_set1_epi32(M - 1), bias = _mm_set1_epi32(INT32_MIN);
    __m128i words = kPow2 ? _mm_setzero_si128() : _mm_set1_epi32(-1);
    __m128i differs = _mm_setzero_si128();
    __m256d inexact = _mm256_setzero_pd();
    int j = 0;
    if (t >= 4) {
        __m256d v = _mm256_loadu_pd(u);
        for (;; j += 4) {
            const bool more = j + 8 <= t;
            const __m256d next = more ? _mm256_loadu_pd(u + j + 4) : v;
            const __m128i k = _mm256_cvttpd_epi32(v);
            inexact = _mm256_or_pd(inexact, _mm256_cmp_pd(_mm256_cvtepi32_pd(k), v, _CMP_NEQ_UQ));
            const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(orders + j));
            differs = _mm_or_si128(differs, _mm_xor_si128(m, order));
            __m128i index;
            if constexpr (kPow2) {
                words = _mm_or_si128(words, k);
                index = _mm_and_si128(k, top);
            } else {
                const __m128i good = _mm_cmpgt_epi32(below, _mm_xor_si128(k, bias));
                words = _mm_and_si128(words, good);
                index = _mm_and_si128(k, good);
            }
            quad_points(tiq, index, I + j, Q + j);
            v = next;
            if (!more) break;
        }
        j += 4;
    }
    const bool in_range =
        kPow2 ? _mm_testz_si128(words, _mm_xor_si128(top, _mm_set1_epi32(-1))) != 0
              : _mm_movemask_epi8(words) == 0xFFFF;
    const bool left = !in_range || _mm256_movemask_pd(inexact) != 0 || !_mm_testz_si128(differs, differs);
    return table_tail(u, orders, j, t, M, tiq, I, Q) && !left;
}

__attribute__((target("avx2"))) int map_by_quads(const double *u, const int *orders, int t, int M,
                                                 const double *tiq, double *I, double *Q) {
    const bool pow2 = (M & (M - 1)) == 0;
    const bool settled = pow2 ? quads_settled<true>(u, orders, t, M, tiq, I, Q)
                              : quads_settled<false>(u, orders, t, M, tiq, I, Q);
    return settled ? 0 : 1;
}

// Two entries a step, for every tabled order; 0 when every entry was a
// whole symbol of order M, else 1.
VEXIL_LEVEL_INLINE int map_by_pairs(const double *u, const int *orders, int t, int M,
                                    const double *tiq, double *I, double *Q) {
    const bool pow2 = (M & (M - 1)) == 0;
    const bool settled = pow2 ? pairs_settled<true>(u, orders, t, M, tiq, I, Q)
                              : pairs_settled<false>(u, orders, t, M, tiq, I, Q);
    return settled ? 0 : 1;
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
// symbols sit in one 4-lane register: a permutation of the register's eight
// 32-bit halves picks a lane's point by the pair of halves 2k and 2k+1, k
// the low 2 bits of u + 2^52.  The whole-symbol test is that of the AVX-512
// path: the entry equals the symbol its index picks.  (Eight points in two
// registers, picked by two permutations and a blend, ran slower here than
// the pairs' loads.)
constexpr int kLargestHalvesOrder = 4;

// Halves 2k and 2k+1 in each lane.
__attribute__((target("avx2"), always_inline)) inline __m256i halves_index(__m256d v) {
    const __m256i s = _mm256_castpd_si256(_mm256_add_pd(v, _mm256_set1_pd(0x1.0p52)));
    const __m256i twice = _mm256_slli_epi64(s, 1);
    return _mm256_or_si256(_mm256_shuffle_epi32(twice, _MM_SHUFFLE(2, 2, 0, 0)),
                           _mm256_set1_epi64x(int64_t{1} << 32));
}

__attribute__((target("avx2"), always_inline)) inline __m256d pick_halves(__m256d r,
                                                                            __m256i pairs) {
    return _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(r), pairs));
}

// All ones in the first `lanes` of four 64-bit lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i first_lanes(int lanes) {
    return _mm256_cmpgt_epi64(_mm256_set1_epi64x(lanes), _mm256_set_epi64x(3, 2, 1, 0));
}

struct HalvesRegisters {
    __m256d i, q, symbols;
    __m128i order;
};

// Four entries; returns the bits (one an entry) of those settled.
__attribute__((target("avx2"), always_inline)) inline int halves_group(const HalvesRegisters &p,
                                                                       __m256d v, __m128i m,
                                                                       double *I, double *Q) {
    const __m256i k = halves_index(v);
    const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(m, p.order)));
    const int whole = _mm256_movemask_pd(_mm256_cmp_pd(v, pick_halves(p.symbols, k), _CMP_EQ_OQ));
    _mm256_storeu_pd(I, pick_halves(p.i, k));
    _mm256_storeu_pd(Q, pick_halves(p.q, k));
    return same & whole;
}

// As permuted_groups: a few groups loaded ahead of their stores, no pointer
// declared apart.  The last t % 4 entries are looked up one by one.
__attribute__((target("avx2"))) bool halves_groups(const HalvesRegisters &registers,
                                                   const double *u, const int *orders, int t,
                                                   int M, const double *ti, const double *tq,
                                                   double *I, double *Q) {
    // A copy of its own, which no store to I or Q can reach: the tables stay
    // in registers instead of being read again after every store.
    const HalvesRegisters p = registers;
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
            settled &= halves_group(p, v[g], m[g], I + j + 4 * g, Q + j + 4 * g);
    }
    for (; j + 4 <= t; j += 4)
        settled &= halves_group(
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
    const __m256i first_four = first_lanes(M);
    const __m256d nan = _mm256_set1_pd(std::numeric_limits<double>::quiet_NaN());
    const HalvesRegisters p{
        _mm256_maskload_pd(ti, first_four), _mm256_maskload_pd(tq, first_four),
        _mm256_blendv_pd(nan, _mm256_set_pd(3, 2, 1, 0), _mm256_castsi256_pd(first_four)),
        _mm_set1_epi32(M)};
    return halves_groups(p, u, orders, t, M, ti, tq, I, Q) ? 1 : 0;
}

// 0 when the fast loops settled every entry (all then of order M), more
// when they left some; -1 when no fast loop applies.
template <Level L>
VEXIL_LEVEL_INLINE int map_fast(const double *u, const int *orders, int t, int M,
                                const PskTables &tables, double *I, double *Q) {
    if (!tabled_order(M) || !apart(I, Q, t)) return -1;
    const double *ti = tables.I + PskTables::first(M), *tq = tables.Q + PskTables::first(M);
    // Every loop tests the orders as it goes.  (On this AVX2 machine the
    // pairs beat the permutations from 8 phases on: its moves across the
    // halves of a register take one unit, one a cycle.)
    if constexpr (L == Level::kAvx512)
        if (M <= kLargestPermutedOrder) return map_by_permutes(u, orders, t, M, ti, tq, I, Q);
    const double *tiq = tables.IQ + 2 * PskTables::first(M);
    if constexpr (L == Level::kAvx2) {
        if (M <= kLargestHalvesOrder) return map_by_halves(u, orders, t, M, ti, tq, I, Q);
        return map_by_quads(u, orders, t, M, tiq, I, Q);
    }
    return map_by_pairs(u, orders, t, M, tiq, I, Q);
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
    // The fast loops take the orders entry by entry: symbols apart from
    // both outputs go in one run, with no chunk to set up again.
    const bool one_run = count > 0 && tabled_order(M[0]) && apart(u, I, count) &&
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
