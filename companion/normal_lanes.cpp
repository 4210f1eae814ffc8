// Gaussian values from four generators side by side (LaneGenerators), for
// the generic machine and AVX2.  Both variants do the same integer and
// double arithmetic lane by lane, so they give the same values; the table
// (normal_lanes.h) lists them widest first and fill_normals runs the first
// the machine has.
//
// A block of groups goes in three passes: the steps (a draw of each lane,
// its layer and abscissa, and a mark where it falls outside the layer's
// core), the rare marked values drawn again, then the values scaled into
// the target.  The steps then run without a branch.
#include "normal_lanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace vexil::lib {
namespace {

constexpr int kLanes = LaneGenerators::kLanes;
constexpr int kBlock = 64;  // groups whose outside values are drawn again together

// One block's values before scaling, each value's draw, and in outside[j] bit k when
// lane k's value of group j lies outside its layer's core; outside is kept
// zero past the block's groups up to a multiple of 8.
struct BlockScratch {
    alignas(32) double z[kLanes * kBlock];
    alignas(32) uint64_t draws[kLanes * kBlock];
    alignas(8) unsigned char outside[kBlock + 8];
};

constexpr uint64_t kLayerBytes = sizeof(ZigguratTables::widths[0]);
static_assert(kLayerBytes == 16);

using BlockSteps = void (*)(LaneGenerators &, const ZigguratTables &, BlockScratch &, int groups);
using BlockWrite = void (*)(const BlockScratch &, const NormalTarget &, int first_group, int groups);

inline unsigned layer_at(const BlockScratch &b, int value) { return layer_of(b.draws[value]); }

inline double scaled(const NormalTarget &target, double z) { return target.mean + target.spread * z; }

void steps_generic(LaneGenerators &lanes, const ZigguratTables &t, BlockScratch &b, int groups) {
    for (int j = 0; j < groups; ++j) {
        unsigned marks = 0;
        for (int k = 0; k < kLanes; ++k) {
            Generator g = lanes.lane(k);
            const uint64_t bits = g.next_u64();
            lanes.set_lane(k, g);
            const unsigned layer = layer_of(bits);
            const double x = signed_fraction(bits) * t.widths[layer][0];
            b.z[kLanes * j + k] = x;
            b.draws[kLanes * j + k] = bits;
            marks |= (std::fabs(x) < t.widths[layer][1] ? 0u : 1u) << k;
        }
        b.outside[j] = static_cast<unsigned char>(marks);
    }
}

// The block's values into the target, groups first_group ... + groups - 1
// of the call.
void write_generic(const BlockScratch &b, const NormalTarget &target, int first_group, int groups) {
    if (target.second == nullptr) {
        const int from = kLanes * first_group;
        const int values = std::min(kLanes * groups, target.count - from);
        for (int v = 0; v < values; ++v) target.first[from + v] = scaled(target, b.z[v]);
        return;
    }
    const int from = 2 * first_group;
    const int pairs = std::min(2 * groups, target.count - from);
    for (int p = 0; p < pairs; ++p) {
        const int lane = p % 2, group = p / 2;
        target.first[from + p] = scaled(target, b.z[kLanes * group + lane]);
        target.second[from + p] = scaled(target, b.z[kLanes * group + 2 + lane]);
    }
}

#define VEXIL_TARGET_AVX2 __attribute__((target("avx2")))

VEXIL_TARGET_AVX2 inline __m256i rotl(__m256i x, int k) {
    return _mm256_or_si256(_mm256_slli_epi64(x, k), _mm256_srli_epi64(x, 64 - k));
}

VEXIL_TARGET_AVX2 inline __m256i load_word(const LaneGenerators &lanes, int w) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lanes.s[w]));
}

VEXIL_TARGET_AVX2 inline void store_word(LaneGenerators &lanes, int w, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(lanes.s[w]), v);
}

// A layer's width and core, side by side, at a byte offset of the table.
VEXIL_TARGET_AVX2 inline __m128d layer_pair(const ZigguratTables &t, uint64_t offset) {
    return _mm_load_pd(reinterpret_cast<const double *>(reinterpret_cast<const char *>(t.widths) + offset));
}

// A lane's layer, as the byte offset of its pair in ZigguratTables::widths,
// from its draw in the scratch: a scalar shift, which leaves the vector
// unit's shifts to the generators.
inline uint64_t pair_offset(uint64_t bits) { return layer_of(bits) * kLayerBytes; }

// The draws go to the scratch with one store and come back as four scalar
// loads, for their layers; each lane's width and core then come by one
// 16-byte load of the paired table (a gather per table costs more),
// regrouped into a register of widths and one of cores.
VEXIL_TARGET_AVX2 void steps_avx2(LaneGenerators &lanes, const ZigguratTables &t, BlockScratch &b,
                                  int groups) {
    __m256i s0 = load_word(lanes, 0), s1 = load_word(lanes, 1), s2 = load_word(lanes, 2),
            s3 = load_word(lanes, 3);
    const __m256i exponent = _mm256_set1_epi64x(0x4000000000000000ll);
    const __m256i fraction_bits = _mm256_set1_epi64x(0x000FFFFFFFFFFFFFll);
    const __m256d three = _mm256_set1_pd(3.0);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    for (int j = 0; j < groups; ++j) {
        // xoshiro256++, four lanes.
        const __m256i bits = _mm256_add_epi64(rotl(_mm256_add_epi64(s0, s3), 23), s0);
        const __m256i shifted = _mm256_slli_epi64(s1, 17);
        s2 = _mm256_xor_si256(s2, s0);
        s3 = _mm256_xor_si256(s3, s1);
        s1 = _mm256_xor_si256(s1, s2);
        s0 = _mm256_xor_si256(s0, s3);
        s2 = _mm256_xor_si256(s2, shifted);
        s3 = rotl(s3, 45);
        uint64_t *draw = b.draws + kLanes * j;
        _mm256_store_si256(reinterpret_cast<__m256i *>(draw), bits);
        // Read back from memory: taken apart in registers, the draws would
        // cost the vector unit's shuffles instead.
        const volatile uint64_t *stored = draw;
        const __m256d p02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(layer_pair(t, pair_offset(stored[0]))),
                                                 layer_pair(t, pair_offset(stored[2])), 1);
        const __m256d p13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(layer_pair(t, pair_offset(stored[1]))),
                                                 layer_pair(t, pair_offset(stored[3])), 1);
        const __m256d width = _mm256_unpacklo_pd(p02, p13), core = _mm256_unpackhi_pd(p02, p13);
        const __m256d u = _mm256_sub_pd(
            _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(bits, fraction_bits), exponent)), three);
        const __m256d x = _mm256_mul_pd(u, width);
        const __m256d outside = _mm256_cmp_pd(_mm256_and_pd(x, magnitude), core, _CMP_NLT_UQ);
        _mm256_store_pd(b.z + kLanes * j, x);
        b.outside[j] = static_cast<unsigned char>(_mm256_movemask_pd(outside));
    }
    store_word(lanes, 0, s0), store_word(lanes, 1, s1), store_word(lanes, 2, s2),
        store_word(lanes, 3, s3);
}

// write_generic's values, four at a time: mean + spread·z, the same product
// and sum in each lane.
VEXIL_TARGET_AVX2 void write_avx2(const BlockScratch &b, const NormalTarget &target, int first_group,
                                  int groups) {
    const __m256d spread = _mm256_set1_pd(target.spread), mean = _mm256_set1_pd(target.mean);
    const auto group_at = [&](int j) VEXIL_TARGET_AVX2 {
        return _mm256_add_pd(mean, _mm256_mul_pd(spread, _mm256_load_pd(b.z + kLanes * j)));
    };
    if (target.second == nullptr) {
        double *y = target.first + kLanes * first_group;
        const int whole = std::min(groups, (target.count - kLanes * first_group) / kLanes);
        for (int j = 0; j < whole; ++j) _mm256_storeu_pd(y + kLanes * j, group_at(j));
        const int left = std::min(kLanes * groups, target.count - kLanes * first_group) - kLanes * whole;
        for (int v = 0; v < left; ++v) y[kLanes * whole + v] = scaled(target, b.z[kLanes * whole + v]);
        return;
    }
    double *i = target.first + 2 * first_group, *q = target.second + 2 * first_group;
    const int pairs = std::min(2 * groups, target.count - 2 * first_group);
    const int whole = pairs / 2;
    for (int j = 0; j < whole; ++j) {
        const __m256d y = group_at(j);
        _mm_storeu_pd(i + 2 * j, _mm256_castpd256_pd128(y));
        _mm_storeu_pd(q + 2 * j, _mm256_extractf128_pd(y, 1));
    }
    if (pairs % 2 != 0) {
        i[2 * whole] = scaled(target, b.z[kLanes * whole]);
        q[2 * whole] = scaled(target, b.z[kLanes * whole + 2]);
    }
}

// The values outside their layer's core, drawn again in order of group and
// lane by the lane's own generator, from where the block's steps left it.
// The marks are read eight groups a word, so a block without any (most of
// them) costs eight tests.
void redraw_outside(LaneGenerators &lanes, const ZigguratTables &t, BlockScratch &b, int groups) {
    for (int from = 0; from < groups; from += 8) {
        uint64_t marks;
        std::memcpy(&marks, b.outside + from, sizeof marks);
        while (marks != 0) {
            const int byte = std::countr_zero(marks) / 8;
            marks &= ~(uint64_t{0xFF} << (8 * byte));
            const int j = from + byte;
            for (unsigned lanes_out = b.outside[j]; lanes_out != 0; lanes_out &= lanes_out - 1) {
                const int k = std::countr_zero(lanes_out), v = kLanes * j + k;
                Generator g = lanes.lane(k);
                b.z[v] = g.normal_outside_core(t, layer_at(b, v), b.z[v]);
                lanes.set_lane(k, g);
            }
        }
    }
}

template <BlockSteps kSteps, BlockWrite kWrite>
void fill_by(LaneGenerators &lanes, const ZigguratTables &t, const NormalTarget &target) {
    if (target.count <= 0) return;
    const int per_group = target.second == nullptr ? kLanes : 2;
    const int groups = target.count / per_group + (target.count % per_group != 0 ? 1 : 0);  // no overflow at INT_MAX
    BlockScratch b;
    for (int j = 0; j < groups; j += kBlock) {
        const int g = std::min(groups - j, kBlock);
        std::memset(b.outside + (g & ~7), 0, 8);
        kSteps(lanes, t, b, g);
        redraw_outside(lanes, t, b, g);
        kWrite(b, target, j, g);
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

constexpr NormalFillVariant kVariants[] = {{"avx2", has_avx2, fill_by<steps_avx2, write_avx2>},
                                           {"generic", anywhere, fill_by<steps_generic, write_generic>}};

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
