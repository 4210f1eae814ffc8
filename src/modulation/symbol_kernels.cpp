// The vector kernels of the PSK and QAM mappers and demappers and of the
// sign decision: every entry with its own order.  The blocks that call them
// (psk_qam_mappers.cpp, demappers.cpp) lay out the ports.
//
// The entries are taken a chunk at a time (the mappers' permutations, where
// no buffer overlaps another, take the whole vector in one run).  A chunk
// whose entries share one order (the common case: one constellation for
// the whole port) runs a loop without branches, vectorised by the compiler
// or, where the machine has AVX2 or AVX-512, written with its register
// permutations (chosen at run time); the few entries such a loop cannot
// settle exactly (a symbol that is not a whole number, a point on or next
// to a sector boundary, an entry of another order) are then done again
// entry by entry by the plain formula, so every output has the bits the
// formula gives.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <immintrin.h>

#include "vexil.h"
#include "vexil_common/integers.h"

namespace {

using vexil::kPi;
using vexil::kTwoPi;

constexpr int kChunk = 256;

// True when orders[0 ... count-1] all equal orders[0].  Written as one
// reduction, without an early exit, so that it vectorises.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
bool one_order(const int *orders, int count) {
    const int first = orders[0];
    int differs = 0;
    for (int j = 0; j < count; ++j) differs |= orders[j] ^ first;
    return differs == 0;
}

// True when the t entries from a and from b share no element.
bool apart(const double *a, const double *b, int t) {
    const auto pa = reinterpret_cast<std::uintptr_t>(a), pb = reinterpret_cast<std::uintptr_t>(b);
    const auto bytes = static_cast<std::uintptr_t>(t) * sizeof(double);
    return pa + bytes <= pb || pb + bytes <= pa;
}

// ---- PSK mapping -----------------------------------------------------------

// Symbol k of an M-ary constellation sits at angle -(2k+1)pi/M: half a sector
// off the axes, natural binary order, clockwise as k grows.  u is used as a
// real number, not rounded.
inline void psk_point(double u, int M, double &I, double &Q) {
    const double phi = (2.0 * u + 1.0) * kPi / static_cast<double>(M);
    I = std::cos(phi);
    Q = -std::sin(phi);
}

// The points of whole symbols 0 ... M-1 for every order up to
// kLargestTabledOrder, made once per process by psk_point itself, so that a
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
                psk_point(static_cast<double>(k), M, t.I[PskTables::first(M) + k],
                          t.Q[PskTables::first(M) + k]);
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
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
int map_from_table(const double *__restrict u, int t, int M, const double *__restrict ti,
                   const double *__restrict tq, double *__restrict I, double *__restrict Q) {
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

bool has_avx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

bool has_register_permutes() {
    static const bool has = [] {
        __builtin_cpu_init();  // the library may be asked before the CPU model is read
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    return has;
}

// Up to 16 values, symbols 0 ... 7 in `low` and 8 ... 15 in `high`.
struct PermutedTable {
    __m512d low, high;
};

// Entry k (low 4 bits) of the table for each lane of k: of `low` alone, by a
// permutation of one register, where the table has no more than 8 values.
template <bool kSixteen>
__attribute__((target("avx512f"), always_inline)) inline __m512d pick(const PermutedTable &t,
                                                                        __m512i k) {
    // (The all-lanes masked form: the plain one trips a false warning of GCC
    // 12 about the undefined vector it starts from.)
    return kSixteen ? _mm512_permutex2var_pd(t.low, k, t.high)
                    : _mm512_maskz_permutexvar_pd(0xFF, k, t.low);
}

// Stores the I and Q values of a group: all eight, or the lanes marked.
template <bool kWholeGroup>
__attribute__((target("avx512f"), always_inline)) inline void store_points(double *I, double *Q, __m512d i,
                                                                            __m512d q, __mmask8 lanes) {
    if (kWholeGroup) {
        _mm512_storeu_pd(I, i);
        _mm512_storeu_pd(Q, q);
    } else {
        _mm512_mask_storeu_pd(I, lanes, i);
        _mm512_mask_storeu_pd(Q, lanes, q);
    }
}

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

// Groups are loaded a few at a time before their points are stored: a load
// that comes after a store to an address with the same low 12 bits (the
// outputs one page-multiple from the symbols, as buffers allocated one after
// the other often are) waits for that store.
constexpr int kGroupsLoadedAhead = 4;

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
        psk_point(u, M, I, Q);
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

// True when one of the permutations takes order M on this machine.
bool permuted_order(int M) {
    return M >= 1 && ((M <= kLargestPermutedOrder && has_register_permutes()) ||
                      (M <= kLargestHalvesOrder && has_avx2()));
}

// 0 when the fast loops settled every entry (all then of order M), more
// when they left some; -1 when no fast loop applies.
int map_fast(const double *u, const int *orders, int t, int M, const PskTables &tables,
             double *I, double *Q) {
    if (!tabled_order(M) || !apart(I, Q, t)) return -1;
    const double *ti = tables.I + PskTables::first(M), *tq = tables.Q + PskTables::first(M);
    // The permutations test the orders as they go; the table loop needs
    // one order for the whole chunk.
    if (M <= kLargestPermutedOrder && has_register_permutes())
        return map_by_permutes(u, orders, t, M, ti, tq, I, Q);
    if (M <= kLargestHalvesOrder && has_avx2())
        return map_by_halves(u, orders, t, M, ti, tq, I, Q);
    if (!one_order(orders, t)) return -1;
    return map_from_table(u, t, M, ti, tq, I, Q);
}

// Symbols u that share no memory with I or Q: the fast loops write I and Q
// before the entries they cannot settle are redone from the symbols.
void map_psk_run(const double *u, const int *M, int t, double *I, double *Q) {
    const PskTables &tables = psk_tables();
    const int order = M[0];
    const int unsettled = map_fast(u, M, t, order, tables, I, Q);
    if (unsettled == 0) return;
    for (int j = 0; j < t; ++j)
        if (unsettled < 0 || M[j] != order || whole_symbol(u[j], order) < 0)
            map_psk_entry(tables, u[j], M[j], I[j], Q[j]);
}

// Symbols that share memory with an output are copied out first.
void map_psk_chunk(const double *symbols, const int *M, int t, double *I, double *Q) {
    double copy[kChunk];
    const double *u = symbols;
    if (!apart(symbols, I, t) || !apart(symbols, Q, t)) {
        std::memcpy(copy, symbols, static_cast<size_t>(t) * sizeof(double));
        u = copy;
    }
    map_psk_run(u, M, t, I, Q);
}

// ---- QAM mapping -----------------------------------------------------------

// Odd integer levels 2j - m for the I part (low h bits of the symbol) and
// 2l - m for the Q part (the next b - h bits), h = b / 2, m = 2^h - 1.  The
// words are unsigned 32-bit so that every width is defined; inside 1 ... 30
// this is the signed 32-bit arithmetic of the mapping exactly.
struct QamMasks {
    uint32_t m;       // 2^h - 1: the I bits, and the levels' offset
    uint32_t q_mask;  // 2^b - 2^h: the Q bits
    int shift;        // h, or 0 where h shifts every Q bit out
    explicit QamMasks(int bits) {
        const int h = bits / 2;
        m = vexil::low_mask(h);
        const bool shifts_out = h < 0 || h > 31;
        q_mask = shifts_out ? 0u : (vexil::low_mask(bits) & ~m);
        shift = shifts_out ? 0 : h;
    }
};

// vexil::to_int as selections instead of branches: NaN gives 0, values
// beyond the 32-bit range saturate, the rest truncate toward zero.
inline int truncated(double v) {
    double c = (v == v) ? v : 0.0;
    c = c > 2147483647.0 ? 2147483647.0 : c;
    c = c < -2147483648.0 ? -2147483648.0 : c;
    return static_cast<int>(c);
}

inline void qam_point(double u, const QamMasks &k, double &I, double &Q) {
    const uint32_t w = vexil::as_word(truncated(u));
    I = static_cast<double>(vexil::as_int(2u * (w & k.m) - k.m));
    Q = static_cast<double>(vexil::as_int(2u * ((w & k.q_mask) >> k.shift) - k.m));
}

// Reads each symbol before it writes the entry's levels, so I or Q may be the
// symbols' own buffer.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
void map_qam_one_order(const double *u, int t, QamMasks k, double *I, double *Q) {
    for (int j = 0; j < t; ++j) {
        const double v = u[j];
        qam_point(v, k, I[j], Q[j]);
    }
}

// Up to 4 bits a symbol (16-QAM and below) the levels depend on the low 4
// bits of the symbol only (up to 3 bits, on the low 3): the 16 points, made
// by qam_point itself, sit in two registers and a permutation picks eight
// at once (AVX-512).  With 5 or 6 bits (32- and 64-QAM) the I level depends
// on the low h = 2 or 3 bits and the Q level on the 3 bits above them at
// most: eight I levels picked by the low 3 bits, and eight Q levels by the 3
// bits from h up, each table one register.  The symbol's word comes from the
// same saturating truncation: minimum and maximum let NaN through, and the
// conversion makes of NaN a word whose low bits are 0, as truncated() does;
// the word sign-extended to 64 bits keeps its bits h ... h + 2 in place.
constexpr int kLargestPermutedBits = 4;
constexpr int kLargestSplitPermutedBits = 6;

// How a group's lanes index the tables: both by the low 4 bits of the word
// (kSixteen: two registers each) or its low 3, or the Q table by the 3
// bits above the I bits (kQAbove).
enum class QamIndex { kEight, kSixteen, kQAbove };

struct QamTables {
    PermutedTable i, q;
    __m128i q_shift;  // h, for QamIndex::kQAbove
};

template <bool kWholeGroup, QamIndex kIndex>
__attribute__((target("avx512f"), always_inline)) inline void qam_group(const QamTables &t,
                                                                          __m512d v,
                                                                          __mmask8 lanes,
                                                                          double *I, double *Q) {
    constexpr bool kSixteen = kIndex == QamIndex::kSixteen;
    // (The all-lanes masked forms: the plain ones trip a false warning of
    // GCC 12 about the undefined vector they start from.)
    __m512d c = _mm512_maskz_min_pd(0xFF, _mm512_set1_pd(2147483647.0), v);  // NaN stays
    c = _mm512_maskz_max_pd(0xFF, _mm512_set1_pd(-2147483648.0), c);
    const __m512i k = _mm512_maskz_cvtepi32_epi64(0xFF, _mm512_maskz_cvttpd_epi32(0xFF, c));
    const __m512i k_q = kIndex == QamIndex::kQAbove ? _mm512_maskz_srl_epi64(0xFF, k, t.q_shift) : k;
    store_points<kWholeGroup>(I, Q, pick<kSixteen>(t.i, k), pick<kSixteen>(t.q, k_q), lanes);
}

// Loads a few groups ahead of their stores, as permuted_groups does.
template <QamIndex kIndex>
__attribute__((target("avx512f"))) void qam_groups(const QamTables &tables, const double *u,
                                                   int t, double *I, double *Q) {
    constexpr int kAhead = kGroupsLoadedAhead;
    int j = 0;
    for (; j + 8 * kAhead <= t; j += 8 * kAhead) {
        __m512d v[kAhead];
        for (int g = 0; g < kAhead; ++g) v[g] = _mm512_loadu_pd(u + j + 8 * g);
        for (int g = 0; g < kAhead; ++g)
            qam_group<true, kIndex>(tables, v[g], 0xFF, I + j + 8 * g, Q + j + 8 * g);
    }
    for (; j + 8 <= t; j += 8)
        qam_group<true, kIndex>(tables, _mm512_loadu_pd(u + j), 0xFF, I + j, Q + j);
    if (j < t) {
        const auto lanes = static_cast<__mmask8>((1u << (t - j)) - 1u);
        qam_group<false, kIndex>(tables, _mm512_maskz_loadu_pd(lanes, u + j), lanes, I + j,
                                 Q + j);
    }
}

__attribute__((target("avx512f")))
void map_qam_by_permutes(const double *u, int t, int bits, double *I, double *Q) {
    alignas(64) double table_i[16] = {}, table_q[16] = {};
    const QamMasks masks(bits);
    const bool q_above = bits > kLargestPermutedBits;
    const int h = bits / 2;
    double unused;
    for (int k = 0; k < (q_above ? 8 : 16); ++k) {
        if (q_above) {
            qam_point(static_cast<double>(k), masks, table_i[k], unused);
            qam_point(static_cast<double>(k << h), masks, unused, table_q[k]);
        } else {
            qam_point(static_cast<double>(k), masks, table_i[k], table_q[k]);
        }
    }
    const QamTables tables{{_mm512_load_pd(table_i), _mm512_load_pd(table_i + 8)},
                           {_mm512_load_pd(table_q), _mm512_load_pd(table_q + 8)},
                           _mm_cvtsi32_si128(h)};
    if (q_above) qam_groups<QamIndex::kQAbove>(tables, u, t, I, Q);
    else if (bits > 3) qam_groups<QamIndex::kSixteen>(tables, u, t, I, Q);
    else qam_groups<QamIndex::kEight>(tables, u, t, I, Q);
}

// Where the machine has AVX2 (or AVX-512, for more than 4 bits), the
// levels of four (eight) symbols at once in 32-bit words: the same
// saturating truncation (NaN made 0 first, as truncated() does), the same
// masks, shift and wrapping arithmetic as qam_point.  The last entries, fewer
// than a group, are done by qam_point.
struct QamWords {
    __m256i m, q_mask;
    __m128i shift;
};

// The I and Q levels of the words in w (the lower half alone for four).
__attribute__((target("avx2"), always_inline)) inline void qam_levels(const QamWords &k,
                                                                        __m256i w, __m256i &i,
                                                                        __m256i &q) {
    i = _mm256_sub_epi32(_mm256_slli_epi32(_mm256_and_si256(w, k.m), 1), k.m);
    q = _mm256_sub_epi32(
        _mm256_slli_epi32(_mm256_srl_epi32(_mm256_and_si256(w, k.q_mask), k.shift), 1), k.m);
}

__attribute__((target("avx2"))) QamWords qam_words(const QamMasks &k) {
    return {_mm256_set1_epi32(vexil::as_int(k.m)), _mm256_set1_epi32(vexil::as_int(k.q_mask)),
            _mm_cvtsi32_si128(k.shift)};
}

__attribute__((target("avx2")))
void map_qam_by_words(const double *u, int t, QamMasks masks, double *I, double *Q) {
    const QamWords k = qam_words(masks);
    int j = 0;
    for (; j + 4 <= t; j += 4) {
        const __m256d v = _mm256_loadu_pd(u + j);
        __m256d c = _mm256_and_pd(v, _mm256_cmp_pd(v, v, _CMP_ORD_Q));  // NaN becomes 0
        c = _mm256_min_pd(_mm256_max_pd(c, _mm256_set1_pd(-2147483648.0)),
                          _mm256_set1_pd(2147483647.0));
        __m256i i, q;
        qam_levels(k, _mm256_castsi128_si256(_mm256_cvttpd_epi32(c)), i, q);
        _mm256_storeu_pd(I + j, _mm256_cvtepi32_pd(_mm256_castsi256_si128(i)));
        _mm256_storeu_pd(Q + j, _mm256_cvtepi32_pd(_mm256_castsi256_si128(q)));
    }
    for (; j < t; ++j) qam_point(u[j], masks, I[j], Q[j]);
}

__attribute__((target("avx512f"), always_inline)) inline void qam_words_group(const QamWords &k,
                                                                                __m512d v,
                                                                                double *I,
                                                                                double *Q) {
    __m512d c = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(v, v, _CMP_ORD_Q), v);  // NaN becomes 0
    c = _mm512_maskz_max_pd(0xFF, c, _mm512_set1_pd(-2147483648.0));
    c = _mm512_maskz_min_pd(0xFF, c, _mm512_set1_pd(2147483647.0));
    __m256i i, q;
    qam_levels(k, _mm512_maskz_cvttpd_epi32(0xFF, c), i, q);
    _mm512_storeu_pd(I, _mm512_maskz_cvtepi32_pd(0xFF, i));
    _mm512_storeu_pd(Q, _mm512_maskz_cvtepi32_pd(0xFF, q));
}

// Loads a few groups ahead of their stores, as permuted_groups does.
__attribute__((target("avx512f")))
void map_qam_by_wide_words(const double *u, int t, QamMasks masks, double *I, double *Q) {
    constexpr int kAhead = kGroupsLoadedAhead;
    const QamWords k = qam_words(masks);
    int j = 0;
    for (; j + 8 * kAhead <= t; j += 8 * kAhead) {
        __m512d v[kAhead];
        for (int g = 0; g < kAhead; ++g) v[g] = _mm512_loadu_pd(u + j + 8 * g);
        for (int g = 0; g < kAhead; ++g) qam_words_group(k, v[g], I + j + 8 * g, Q + j + 8 * g);
    }
    for (; j + 8 <= t; j += 8) qam_words_group(k, _mm512_loadu_pd(u + j), I + j, Q + j);
    for (; j < t; ++j) qam_point(u[j], masks, I[j], Q[j]);
}

// Maps the t entries, all of `bits` bits, by a loop written for the vector
// unit where the machine has one and no buffer overlaps another; false
// when none applies.
bool map_qam_vectors(const double *u, int t, int bits, double *I, double *Q) {
    if (!apart(u, I, t) || !apart(u, Q, t) || !apart(I, Q, t)) return false;
    if (has_register_permutes()) {
        if (bits >= 1 && bits <= kLargestSplitPermutedBits) map_qam_by_permutes(u, t, bits, I, Q);
        else map_qam_by_wide_words(u, t, QamMasks(bits), I, Q);
        return true;
    }
    if (!has_avx2()) return false;
    map_qam_by_words(u, t, QamMasks(bits), I, Q);
    return true;
}

void map_qam_chunk(const double *u, const int *b, int t, double *I, double *Q) {
    if (one_order(b, t)) {
        if (!map_qam_vectors(u, t, b[0], I, Q)) map_qam_one_order(u, t, QamMasks(b[0]), I, Q);
        return;
    }
    for (int j = 0; j < t; ++j) qam_point(u[j], QamMasks(b[j]), I[j], Q[j]);
}

// ---- PSK decision ----------------------------------------------------------

// Sector k = [2pi k/M, 2pi(k+1)/M) of the angle of (I, -Q) is symbol k.  A
// point a hair below angle 0 gives theta + 2pi rounded to exactly 2pi, which
// would be sector M: it belongs to the last sector, M - 1.
inline double psk_decision(double I, double Q, int M) {
    double theta = std::atan2(-Q, I);
    if (theta < 0.0) theta = theta + kTwoPi;  // -0.0 stays: it is not below 0
    int k = vexil::to_int(theta * static_cast<double>(M) / kTwoPi);
    if (M > 0 && k >= M) k = M - 1;
    return static_cast<double>(k);
}

// For 2, 4 and 8 phases the sector boundaries are the axes and the
// diagonals, so signs and a comparison of magnitudes find the sector without
// an angle.  The angle's own rounding decides points within a few units in
// the last place of a boundary, so a point that lies closer than
// kBoundaryMargin (relative, about 2^-20 rad) to one, and every point the
// comparisons cannot place (zero, infinite, NaN), is left to the formula.
constexpr double kBoundaryMargin = 0x1.0p-20;

bool decided_by_sectors(int M) { return M == 2 || M == 4 || M == 8; }

// The sector of (x, y) = (I, -Q), and whether it is clear of the boundaries.
template <int M>
inline double sector(double I, double Q, bool &clear) {
    const double x = I, y = -Q;
    const double ax = std::fabs(x), ay = std::fabs(y);
    const int below = y < 0.0, left = x < 0.0;
    // Quadrants 0 ... 3 counterclockwise from the positive x axis.
    const int quadrant = 2 * below + (left ^ below);
    const bool off_x_axis = ay > kBoundaryMargin * ax;
    const bool off_y_axis = ax > kBoundaryMargin * ay;
    if constexpr (M == 2) {
        clear = off_x_axis;
        return static_cast<double>(below);
    } else if constexpr (M == 4) {
        clear = off_x_axis & off_y_axis;
        return static_cast<double>(quadrant);
    } else {
        const bool off_diagonal = std::fabs(ax - ay) > kBoundaryMargin * std::max(ax, ay);
        clear = off_x_axis & off_y_axis & off_diagonal;
        // The first half of an even quadrant lies nearer the x axis, of an
        // odd one nearer the y axis.
        const int steep = ay > ax;
        const int second_half = (quadrant & 1) ^ steep;
        return static_cast<double>(2 * quadrant + second_half);
    }
}

template <int M>
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
int decide_by_sectors(const double *I, const double *Q, int t, double *y) {
    int unclear = 0;
    for (int j = 0; j < t; ++j) {
        bool clear;
        y[j] = sector<M>(I[j], Q[j], clear);
        unclear += clear ? 0 : 1;
    }
    return unclear;
}

int decide_chunk_by_sectors(const double *I, const double *Q, int t, int M, double *y) {
    switch (M) {
        case 2: return decide_by_sectors<2>(I, Q, t, y);
        case 4: return decide_by_sectors<4>(I, Q, t, y);
        default: return decide_by_sectors<8>(I, Q, t, y);
    }
}

bool clear_of_boundaries(double I, double Q, int M) {
    bool clear;
    switch (M) {
        case 2: sector<2>(I, Q, clear); break;
        case 4: sector<4>(I, Q, clear); break;
        default: sector<8>(I, Q, clear); break;
    }
    return clear;
}

// The decisions are gathered in `decided` before y is written, so y may be
// the I or Q buffer.
void decide_psk_chunk(const double *I, const double *Q, const int *M, int t, double *y) {
    double decided[kChunk];
    if (one_order(M, t) && decided_by_sectors(M[0])) {
        const int order = M[0];
        if (decide_chunk_by_sectors(I, Q, t, order, decided) != 0)
            for (int j = 0; j < t; ++j)
                if (!clear_of_boundaries(I[j], Q[j], order))
                    decided[j] = psk_decision(I[j], Q[j], order);
    } else {
        for (int j = 0; j < t; ++j) decided[j] = psk_decision(I[j], Q[j], M[j]);
    }
    std::memcpy(y, decided, static_cast<size_t>(t) * sizeof(double));
}

// ---- QAM demapping ---------------------------------------------------------

// Index l * 2^h + j from the levels 2j - m (I) and 2l - m (Q), h = b / 2,
// m = 2^h - 1, with truncating divisions and no rounding to the nearest level.
// The sums are formed in 64 bits and the index in a 32-bit word, so that no
// input level or width can overflow; on and near the grid this is the signed
// 32-bit arithmetic of the demapping exactly.
inline double qam_index(double I, double Q, int bits) {
    const int h = bits / 2;
    const int64_t m = vexil::low_mask(h);
    const int64_t q = vexil::to_int(Q);
    const int64_t p = vexil::to_int(I);
    const auto row = static_cast<uint32_t>((q + m) / 2);
    const auto column = static_cast<uint32_t>((p + m) / 2);
    return static_cast<double>(vexil::as_int(vexil::shl(row, h) + column));
}

// Runs body(first, length) over [0, count) a chunk at a time.
template <class Body>
void by_chunks(int count, Body body) {
    for (int i = 0; i < count; i += kChunk) body(i, std::min(kChunk, count - i));
}

}  // namespace

extern "C" {

void modpskv_c(int *n, int *M, double *u, double *I, double *Q) {
    const int count = *n;
    // The permutations take the orders entry by entry: symbols apart from
    // both outputs go in one run, with no chunk to set up again.  The other
    // loops ask one order of a chunk, so a stray order costs one chunk only.
    const bool one_run = count > 0 && permuted_order(M[0]) && apart(u, I, count) &&
                         apart(u, Q, count);
    if (one_run) return map_psk_run(u, M, count, I, Q);
    by_chunks(count, [&](int i, int t) { map_psk_chunk(u + i, M + i, t, I + i, Q + i); });
}

void modqamv_c(int *n, int *b, double *u, double *I, double *Q) {
    // One width for the whole vector, in one run where a vector loop
    // applies: the permutations' table is made once.
    const int count = *n;
    if (count > 0 && one_order(b, count) && map_qam_vectors(u, count, b[0], I, Q)) return;
    by_chunks(count, [&](int i, int t) { map_qam_chunk(u + i, b + i, t, I + i, Q + i); });
}

void demodpskv_c(int *n, int *M, double *I, double *Q, double *y) {
    by_chunks(*n, [&](int i, int t) { decide_psk_chunk(I + i, Q + i, M + i, t, y + i); });
}

void demodqamv_c(int *n, int *b, double *I, double *Q, double *y) {
    const int count = *n;
    for (int i = 0; i < count; ++i) y[i] = qam_index(I[i], Q[i], b[i]);
}

// +a for u >= 0 (-0.0 included), -a below zero and for NaN.
void compv_c(int *n, double *a, double *u, double *y) {
    const int count = *n;
    for (int i = 0; i < count; ++i) y[i] = (u[i] >= 0.0) ? a[i] : -a[i];
}

}  // extern "C"
