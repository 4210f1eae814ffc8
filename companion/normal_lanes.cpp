// Gaussian values from eight generators side by side (LaneGenerators), for
// the generic machine and AVX2.  Both variants do the same integer and
// double arithmetic lane by lane, so they give the same values; the table
// (normal_lanes.h) lists them widest first and fill_normals runs the first
// the machine has.
//
// A block of steps goes in three passes, each a loop of its own: the
// generators' raw words (the vector unit alone, two registers of four
// lanes stepped side by side), then each word's value by its layer (two
// scalar loads: the word's top bits, then the layer's width and core as
// one pair of the table) with a mark where it falls outside the core,
// written scaled into the target; then the rare marked values drawn again
// and written over their places.  Fused into one loop (the words of a
// step turned into values at the next) the first two ran no faster.
#include "normal_lanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace vexil::lib {
namespace {

constexpr int kLanes = LaneGenerators::kLanes;
constexpr int kGroup = 4;                     // values a target's group takes (NormalTarget)
constexpr int kBlockSteps = 64;               // steps whose outside values are drawn again together
constexpr int kBlockValues = kLanes * kBlockSteps;
constexpr int kBlockGroups = kBlockValues / kGroup;
constexpr int kGroupsPerStep = kLanes / kGroup;

// One block's raw words, word k of step i in words[kLanes·i + k] (value
// kLanes·i + k of the block), and in outside[j] bit k when value
// kGroup·j + k lies outside its layer's core; outside is kept zero past the
// block's groups up to a multiple of 8.
struct BlockScratch {
    alignas(32) uint64_t words[kBlockValues];
    alignas(8) unsigned char outside[kBlockGroups + 8];
};

// Where a block writes: the target, and the call's first group of the block.
struct BlockPlace {
    const NormalTarget &target;
    int first_group;
};

inline double scaled(const NormalTarget &target, double z) { return target.mean + target.spread * z; }

// The place of value v of group j of the call (v = 0 ... 3), or null past
// the target's count.
inline double *place_of(const NormalTarget &target, int j, int v) {
    if (target.second == nullptr) {
        const int at = kGroup * j + v;
        return at < target.count ? target.first + at : nullptr;
    }
    const int at = 2 * j + v % 2;
    return at < target.count ? (v < 2 ? target.first : target.second) + at : nullptr;
}

// Groups of the call wholly inside the target, from group `from` on, of `groups`.
inline int whole_groups(const NormalTarget &target, int from, int groups) {
    const int per_group = target.second == nullptr ? kGroup : 2;
    return std::clamp(target.count / per_group - from, 0, groups);
}

// The layer's width and core, x[layer] and x[layer + 1], side by side.
inline const double *layer_pair(const ZigguratTables &t, uint64_t word) { return t.x + layer_of(word); }

inline double core_value(const ZigguratTables &t, uint64_t word) {
    return signed_fraction(word) * layer_pair(t, word)[0];
}

using BlockWords = void (*)(LaneGenerators &, uint64_t *words, int steps);
using BlockValues = void (*)(const ZigguratTables &, BlockScratch &, const BlockPlace &, int groups);

// Groups from ... to - 1 of the block, value by value.
void values_in_turn(const ZigguratTables &t, BlockScratch &b, const BlockPlace &place, int from, int to) {
    for (int j = from; j < to; ++j) {
        unsigned marks = 0;
        for (int v = 0; v < kGroup; ++v) {
            const uint64_t word = b.words[kGroup * j + v];
            const double x = core_value(t, word);
            marks |= (std::fabs(x) < layer_pair(t, word)[1] ? 0u : 1u) << v;
            if (double *y = place_of(place.target, place.first_group + j, v)) *y = scaled(place.target, x);
        }
        b.outside[j] = static_cast<unsigned char>(marks);
    }
}

void words_generic(LaneGenerators &lanes, uint64_t *words, int steps) {
    for (int k = 0; k < kLanes; ++k) {
        Generator g = lanes.lane(k);
        for (int i = 0; i < steps; ++i) words[kLanes * i + k] = g.next_sum();
        lanes.set_lane(k, g);
    }
}

void values_generic(const ZigguratTables &t, BlockScratch &b, const BlockPlace &place, int groups) {
    values_in_turn(t, b, place, 0, groups);
}

#define VEXIL_TARGET_AVX2 __attribute__((target("avx2")))

VEXIL_TARGET_AVX2 inline __m256i rotl(__m256i x, int k) {
    return _mm256_or_si256(_mm256_slli_epi64(x, k), _mm256_srli_epi64(x, 64 - k));
}

// Four lanes' states, lanes `first` ... first + 3.
struct LaneQuad {
    __m256i s0, s1, s2, s3;
};

VEXIL_TARGET_AVX2 inline LaneQuad load_quad(const LaneGenerators &lanes, int first) {
    const auto word = [&](int w) VEXIL_TARGET_AVX2 {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&lanes.s[w][first]));
    };
    return {word(0), word(1), word(2), word(3)};
}

VEXIL_TARGET_AVX2 inline void store_quad(LaneGenerators &lanes, int first, const LaneQuad &q) {
    const __m256i *from[4] = {&q.s0, &q.s1, &q.s2, &q.s3};
    for (int w = 0; w < 4; ++w) _mm256_storeu_si256(reinterpret_cast<__m256i *>(&lanes.s[w][first]), *from[w]);
}

// Generator::next_sum, four lanes: their draws, the states stepped.
VEXIL_TARGET_AVX2 inline __m256i step(LaneQuad &q) {
    const __m256i bits = _mm256_add_epi64(q.s0, q.s3);
    const __m256i shifted = _mm256_slli_epi64(q.s1, 17);
    q.s2 = _mm256_xor_si256(q.s2, q.s0);
    q.s3 = _mm256_xor_si256(q.s3, q.s1);
    q.s1 = _mm256_xor_si256(q.s1, q.s2);
    q.s0 = _mm256_xor_si256(q.s0, q.s3);
    q.s2 = _mm256_xor_si256(q.s2, shifted);
    q.s3 = rotl(q.s3, 45);
    return bits;
}

// Lanes 0 ... 3 and 4 ... 7 in two registers each, stepped side by side:
// the two chains of dependences overlap, and the loop is the vector unit's
// alone.
VEXIL_TARGET_AVX2 void words_avx2(LaneGenerators &lanes, uint64_t *words, int steps) {
    static_assert(kLanes == 8);
    LaneQuad low = load_quad(lanes, 0), high = load_quad(lanes, 4);
    for (int i = 0; i < steps; ++i) {
        _mm256_store_si256(reinterpret_cast<__m256i *>(words + kLanes * i), step(low));
        _mm256_store_si256(reinterpret_cast<__m256i *>(words + kLanes * i + 4), step(high));
    }
    store_quad(lanes, 0, low);
    store_quad(lanes, 4, high);
}

// A group's width and core: each value's pair by one 16-byte load at its
// layer (the word's top bits by a scalar load and shift; a gather costs
// more), regrouped into a register of widths and one of cores.
struct LayerQuad {
    __m256d width, core;
};

VEXIL_TARGET_AVX2 inline LayerQuad layers_of(const ZigguratTables &t, const uint64_t *w) {
    const __m256d p02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(layer_pair(t, w[0]))),
                                             _mm_loadu_pd(layer_pair(t, w[2])), 1);
    const __m256d p13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(layer_pair(t, w[1]))),
                                             _mm_loadu_pd(layer_pair(t, w[3])), 1);
    return {_mm256_unpacklo_pd(p02, p13), _mm256_unpackhi_pd(p02, p13)};
}

// The constants of values_avx2's groups.
struct GroupConstants {
    __m256i exponent, fraction_bits;
    __m256d three, magnitude, spread, mean;
};

VEXIL_TARGET_AVX2 inline GroupConstants group_constants(const NormalTarget &target) {
    return {_mm256_set1_epi64x(0x4000000000000000ll), _mm256_set1_epi64x(0x000FFFFFFFFFFFFFll),
            _mm256_set1_pd(3.0),
            _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll)),
            _mm256_set1_pd(target.spread), _mm256_set1_pd(target.mean)};
}

// Group j's four values, scaled, its marks into the scratch.
VEXIL_TARGET_AVX2 inline __m256d group_values(const ZigguratTables &t, BlockScratch &b, int j,
                                              const GroupConstants &c) {
    const uint64_t *w = b.words + kGroup * j;
    const __m256i bits = _mm256_load_si256(reinterpret_cast<const __m256i *>(w));
    const LayerQuad layer = layers_of(t, w);
    const __m256d u = _mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(bits, c.fraction_bits), c.exponent)), c.three);
    const __m256d x = _mm256_mul_pd(u, layer.width);
    const __m256d outside = _mm256_cmp_pd(_mm256_and_pd(x, c.magnitude), layer.core, _CMP_NLT_UQ);
    b.outside[j] = static_cast<unsigned char>(_mm256_movemask_pd(outside));
    return _mm256_add_pd(c.mean, _mm256_mul_pd(c.spread, x));
}

// values_generic four values at a time: the same fraction, product, test
// and mean + spread·x in each lane, a loop for each layout of the target.
// Groups the target does not wholly hold go by the generic loop.
VEXIL_TARGET_AVX2 void values_avx2(const ZigguratTables &t, BlockScratch &b, const BlockPlace &place, int groups) {
    const NormalTarget &target = place.target;
    const int whole = whole_groups(target, place.first_group, groups);
    const GroupConstants c = group_constants(target);
    if (target.second == nullptr) {
        double *y = target.first + kGroup * place.first_group;
#pragma GCC unroll 2
        for (int j = 0; j < whole; ++j) _mm256_storeu_pd(y + kGroup * j, group_values(t, b, j, c));
    } else {
        // Two groups at a time: their halves regrouped into four values of
        // I and four of Q, two whole stores instead of four halves.
        double *i = target.first + 2 * place.first_group, *q = target.second + 2 * place.first_group;
        int j = 0;
        for (; j + 2 <= whole; j += 2) {
            const __m256d y0 = group_values(t, b, j, c), y1 = group_values(t, b, j + 1, c);
            _mm256_storeu_pd(i + 2 * j, _mm256_permute2f128_pd(y0, y1, 0x20));
            _mm256_storeu_pd(q + 2 * j, _mm256_permute2f128_pd(y0, y1, 0x31));
        }
        if (j < whole) {
            const __m256d y = group_values(t, b, j, c);
            _mm_storeu_pd(i + 2 * j, _mm256_castpd256_pd128(y));
            _mm_storeu_pd(q + 2 * j, _mm256_extractf128_pd(y, 1));
        }
    }
    // The upper halves cleared before the scalar code that follows (the
    // compiler leaves them set across this tail call): set, they slow every
    // later SSE instruction, the redraws' exp and log among them.
    _mm256_zeroupper();
    values_in_turn(t, b, place, whole, groups);
}

// The values outside their layer's core, drawn again in order by the
// lane of their word, from where the block's words left it, each written
// over its place.  The marks are read eight groups a word, so a block
// without any (most of them) costs a few tests.
void redraw_outside(LaneGenerators &lanes, const ZigguratTables &t, BlockScratch &b, const BlockPlace &place,
                    int groups) {
    for (int from = 0; from < groups; from += 8) {
        uint64_t marks;
        std::memcpy(&marks, b.outside + from, sizeof marks);
        while (marks != 0) {
            const int byte = std::countr_zero(marks) / 8;
            marks &= ~(uint64_t{0xFF} << (8 * byte));
            const int j = from + byte;
            for (unsigned out = b.outside[j]; out != 0; out &= out - 1) {
                const int v = std::countr_zero(out), value = kGroup * j + v, k = value % kLanes;
                const uint64_t word = b.words[value];
                Generator g = lanes.lane(k);
                const double z = g.normal_outside_core(t, layer_of(word), core_value(t, word));
                lanes.set_lane(k, g);
                if (double *y = place_of(place.target, place.first_group + j, v)) *y = scaled(place.target, z);
            }
        }
    }
}

template <BlockWords kWords, BlockValues kValues>
void fill_by(LaneGenerators &lanes, const ZigguratTables &t, const NormalTarget &target) {
    if (target.count <= 0) return;
    const int per_group = target.second == nullptr ? kGroup : 2;
    const int groups = target.count / per_group + (target.count % per_group != 0 ? 1 : 0);  // no overflow at INT_MAX
    const int steps = groups / kGroupsPerStep + (groups % kGroupsPerStep != 0 ? 1 : 0);
    BlockScratch b;
    for (int i = 0; i < steps; i += kBlockSteps) {
        const int block_steps = std::min(steps - i, kBlockSteps), block_groups = block_steps * kGroupsPerStep;
        const BlockPlace place{target, i * kGroupsPerStep};
        std::memset(b.outside + (block_groups & ~7), 0, 8);
        kWords(lanes, b.words, block_steps);
        kValues(t, b, place, block_groups);
        redraw_outside(lanes, t, b, place, block_groups);
    }
}

bool has_avx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
bool anywhere() { return true; }

constexpr NormalFillVariant kVariants[] = {{"avx2", has_avx2, fill_by<words_avx2, values_avx2>},
                                           {"generic", anywhere, fill_by<words_generic, values_generic>}};

}  // namespace

const std::span<const NormalFillVariant> kNormalFillVariants{kVariants};

void fill_normals(LaneGenerators &lanes, const ZigguratTables &t, const NormalTarget &target) {
    static const NormalFill fill = [] {
        for (const NormalFillVariant &v : kNormalFillVariants)
            if (v.runs_here()) return v.run;
        return kNormalFillVariants.back().run;
    }();
    fill(lanes, t, target);
}

}  // namespace vexil::lib
