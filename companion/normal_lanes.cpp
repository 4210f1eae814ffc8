// Gaussian values from four generators side by side (LaneGenerators), for
// the generic machine and AVX2.  Both variants do the same integer and
// double arithmetic lane by lane, so they give the same values; the table
// (normal_lanes.h) lists them widest first and fill_normals runs the first
// the machine has.
#include "normal_lanes.h"

#include <bit>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace vexil::lib {
namespace {

constexpr int kLanes = LaneGenerators::kLanes;

// The steps of a block of groups: each value, its layer, and in outside[j]
// bit k when lane k's value of group j lies outside its layer's core.
using NormalSteps = void (*)(LaneGenerators &, const ZigguratTables &, double *z, int groups,
                             unsigned char *outside, unsigned char *layers);

// The abscissa's factor in [-1, 1) from the top 52 bits of a draw: those
// bits under the exponent of 2 make a double in [2, 4), less 3.
inline double signed_fraction(uint64_t bits) {
    return std::bit_cast<double>((bits >> 12) | 0x4000000000000000ull) - 3.0;
}

void steps_generic(LaneGenerators &lanes, const ZigguratTables &t, double *z, int groups,
                   unsigned char *outside, unsigned char *layers) {
    for (int j = 0; j < groups; ++j) {
        unsigned marks = 0;
        for (int k = 0; k < kLanes; ++k) {
            Generator g = lanes.lane(k);
            const uint64_t bits = g.next_u64();
            lanes.set_lane(k, g);
            const auto layer = static_cast<unsigned>(bits & 0xFFu);
            const double x = signed_fraction(bits) * t.widths[layer][0];
            z[kLanes * j + k] = x;
            layers[kLanes * j + k] = static_cast<unsigned char>(layer);
            marks |= (std::fabs(x) < t.widths[layer][1] ? 0u : 1u) << k;
        }
        outside[j] = static_cast<unsigned char>(marks);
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

// Each lane's width and core by one 16-byte load of the paired table (a
// gather per table costs more), then regrouped into a register of widths
// and one of cores.
VEXIL_TARGET_AVX2 void steps_avx2(LaneGenerators &lanes, const ZigguratTables &t, double *z,
                                  int groups, unsigned char *outside, unsigned char *layers) {
    __m256i s0 = load_word(lanes, 0), s1 = load_word(lanes, 1), s2 = load_word(lanes, 2),
            s3 = load_word(lanes, 3);
    const __m256i exponent = _mm256_set1_epi64x(0x4000000000000000ll);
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
        const __m128i low = _mm256_castsi256_si128(bits), high = _mm256_extracti128_si256(bits, 1);
        const auto l0 = static_cast<unsigned>(_mm_cvtsi128_si64(low) & 0xFF);
        const auto l1 = static_cast<unsigned>(_mm_extract_epi64(low, 1) & 0xFF);
        const auto l2 = static_cast<unsigned>(_mm_cvtsi128_si64(high) & 0xFF);
        const auto l3 = static_cast<unsigned>(_mm_extract_epi64(high, 1) & 0xFF);
        const __m256d p02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(t.widths[l0])),
                                                 _mm_load_pd(t.widths[l2]), 1);
        const __m256d p13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(t.widths[l1])),
                                                 _mm_load_pd(t.widths[l3]), 1);
        const __m256d width = _mm256_unpacklo_pd(p02, p13), core = _mm256_unpackhi_pd(p02, p13);
        const __m256d u = _mm256_sub_pd(
            _mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(bits, 12), exponent)), three);
        const __m256d x = _mm256_mul_pd(u, width);
        const __m256d inside = _mm256_cmp_pd(_mm256_and_pd(x, magnitude), core, _CMP_LT_OQ);
        _mm256_storeu_pd(z + kLanes * j, x);
        const uint32_t four = l0 | l1 << 8 | l2 << 16 | l3 << 24;
        std::memcpy(layers + kLanes * j, &four, sizeof four);
        outside[j] = static_cast<unsigned char>(~_mm256_movemask_pd(inside) & 0xF);
    }
    store_word(lanes, 0, s0), store_word(lanes, 1, s1), store_word(lanes, 2, s2),
        store_word(lanes, 3, s3);
}

// The values outside their layer's core, drawn again in order of group and
// lane by the lane's own generator, from where the block's steps left it:
// the steps then run without a branch.
void redraw_outside(LaneGenerators &lanes, const ZigguratTables &t, double *z, int groups,
                    const unsigned char *outside, const unsigned char *layers) {
    for (int j = 0; j < groups; ++j) {
        if (outside[j] == 0) continue;
        for (int k = 0; k < kLanes; ++k) {
            if (!(outside[j] & (1u << k))) continue;
            Generator g = lanes.lane(k);
            double &value = z[kLanes * j + k];
            value = g.normal_outside_core(t, layers[kLanes * j + k], value);
            lanes.set_lane(k, g);
        }
    }
}

template <NormalSteps kSteps>
void fill_by(LaneGenerators &lanes, const ZigguratTables &t, double *z, int groups) {
    constexpr int kBlock = 256;
    unsigned char outside[kBlock], layers[kLanes * kBlock];
    for (int j = 0; j < groups; j += kBlock) {
        const int g = groups - j < kBlock ? groups - j : kBlock;
        kSteps(lanes, t, z + kLanes * j, g, outside, layers);
        redraw_outside(lanes, t, z + kLanes * j, g, outside, layers);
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

constexpr NormalFillVariant kVariants[] = {{"avx2", has_avx2, fill_by<steps_avx2>},
                                           {"generic", anywhere, fill_by<steps_generic>}};

}  // namespace

const std::span<const NormalFillVariant> kNormalFillVariants{kVariants};

void fill_normals(LaneGenerators &lanes, const ZigguratTables &t, double *z, int groups) {
    static const NormalFill fill = [] {
        for (const NormalFillVariant &v : kNormalFillVariants)
            if (v.runs_here()) return v.run;
        return kNormalFillVariants.back().run;
    }();
    fill(lanes, t, z, groups);
}

}  // namespace vexil::lib
