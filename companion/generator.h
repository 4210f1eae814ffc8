// The companion's random generator (internal): xoshiro256++ with one state
// per thread, and the Gaussian and uniform draws every noise kernel uses.
//
// Kernels take a copy of the thread's generator, draw from the copy in their
// loop (so the state stays in registers), and store it back at the end.
#ifndef VEXIL_COMPANION_GENERATOR_H
#define VEXIL_COMPANION_GENERATOR_H

#include <bit>
#include <cmath>
#include <cstdint>

namespace vexil::lib {

// The ziggurat's layers: layer i covers |x| < x[i] between the heights
// f[i] and f[i+1] of the density exp(-x^2/2); x[0] is the width of the base
// layer that stands for the tail beyond r = x[1]; x[kLayers] = 0.  With
// 2048 layers a value falls outside its layer's core (|x| < x[i+1], taken
// at once) 0.23 % of the time, against 0.43 % with 1024 and 1.5 % with
// 256; the abscissae still fit the first-level cache (16 KiB).
inline constexpr unsigned kLayers = 2048;

// A draw gives a value of the ziggurat by two independent parts of its 64
// bits: the layer, its top 11 bits, and the abscissa's factor in [-1, 1),
// (m - 2^51)·2^-51 from its low 52 bits m (those bits under the exponent of
// 2 make a double in [2, 4), less 3: exact).  Bit 52 is unused.
inline unsigned layer_of(uint64_t bits) { return static_cast<unsigned>(bits >> 53); }
inline double signed_fraction(uint64_t bits) {
    return std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x4000000000000000ull) - 3.0;
}
static_assert(kLayers == 1u << (64 - 53));

struct ZigguratTables {
    double x[kLayers + 1];
    double f[kLayers + 1];
};
const ZigguratTables &ziggurat_tables();

struct Generator {
    uint64_t s[4];

    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    uint64_t next_u64() {
        const uint64_t result = rotl(s[0] + s[3], 23) + s[0];
        advance();
        return result;
    }

    // The same step with the plain sum for its output (xoshiro256+), for
    // the Gaussian lanes' words: four vector operations fewer for each four
    // words.  Its lowest three bits are weaker than the rest; the ziggurat
    // takes its layer from the top bits and has those three at the bottom
    // of the abscissa's 52-bit fraction, where they move a value by less
    // than 2^-48 of its layer's width.
    uint64_t next_sum() {
        const uint64_t result = s[0] + s[3];
        advance();
        return result;
    }

    void advance() {
        const uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
    }

    // Uniform on [0, 1), 53 random bits.
    double unit() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }

    // Uniform on [-1, 1) in steps of 2^-53.
    double signed_unit() {
        const int64_t k = static_cast<int64_t>(next_u64() >> 10) - (int64_t{1} << 53);
        return static_cast<double>(k) * 0x1.0p-53;
    }

    // Uniform on (0, 1]: never 0, so its logarithm is finite.
    double open_unit() { return static_cast<double>((next_u64() >> 11) + 1) * 0x1.0p-53; }

    // N(0, 1) by the ziggurat method: kLayers layers of equal area under the
    // density, the layer and the abscissa from independent bits of a draw
    // (layer_of, signed_fraction; unlike the original method, whose layer
    // and value shared bits).  About 99% of the values come from
    // one draw, a product and a comparison; the wedges are tested against
    // the density itself and the tail beyond r comes from Marsaglia's exact
    // method, so the law is the normal one everywhere, tails included.
    double normal(const ZigguratTables &t) {
        const uint64_t bits = next_u64();
        const unsigned layer = layer_of(bits);
        const double x = signed_fraction(bits) * t.x[layer];
        if (__builtin_expect(std::fabs(x) < t.x[layer + 1], 1)) return x;
        // The slow path works on a copy: this generator's address never
        // leaves the kernel's loop, so its state stays in registers there.
        Generator spill = *this;
        const double value = spill.normal_outside_core(t, layer, x);
        *this = spill;
        return value;
    }

    // The rare draws that fall outside a layer's core: the wedge test, the
    // tail, or a fresh draw.  Kept out of line so that the common path above
    // stays small enough to inline into the kernels' loops.
    __attribute__((noinline)) double normal_outside_core(const ZigguratTables &t, unsigned layer,
                                                         double x) {
        for (;;) {
            if (layer == 0) return tail(t.x[1], x < 0.0);
            const double y = t.f[layer] + unit() * (t.f[layer + 1] - t.f[layer]);
            if (y < std::exp(-0.5 * x * x)) return x;
            const uint64_t bits = next_u64();
            layer = layer_of(bits);
            x = signed_fraction(bits) * t.x[layer];
            if (std::fabs(x) < t.x[layer + 1]) return x;
        }
    }

    // |x| > r from the normal law's tail.
    double tail(double r, bool negative) {
        double a, b;
        do {
            a = -std::log(open_unit()) / r;
            b = -std::log(open_unit());
        } while (b + b < a * a);
        return negative ? -(r + a) : r + a;
    }
};

// Eight generators side by side, word w of lane k in s[w][k], for the
// kernels that draw many Gaussian values at once: one step draws from all
// eight (next_sum), which the vector unit takes in two registers; a value
// drawn again goes by the lane's Generator (next_u64 and what it serves).  Every CPU level steps
// them with the same integer and double arithmetic (normal_lanes.cpp), so a
// stream has the same values on every machine.
struct LaneGenerators {
    static constexpr int kLanes = 8;
    uint64_t s[4][kLanes];
    Generator lane(int k) const { return {{s[0][k], s[1][k], s[2][k], s[3][k]}}; }
    void set_lane(int k, const Generator &g) {
        for (int w = 0; w < 4; ++w) s[w][k] = g.s[w];
    }
};

// Where fill_normals puts its values, each as mean + spread·z, by groups
// of four values.  In order (second null): group j's values in
// first[4j ... 4j + 3].  In pairs: values 0 and 1 of group j in first[2j],
// first[2j + 1], values 2 and 3 in second[2j], second[2j + 1].  count
// values of first (and of second) are written; the values of the call's
// last step beyond them are drawn and dropped.
struct NormalTarget {
    double spread, mean;
    double *first, *second;
    int count;
};

// Fills the target with N(0, 1) values by the ziggurat of `normal`: each
// step of the lanes draws a word of each (next_sum), lane k's word of step i giving
// value 8i + k of the call (group j holding values 4j ... 4j + 3).  The
// steps go in blocks of 64 from the start of the call; a block's rare
// values outside their layer's core are drawn again after its words, in
// order of value, by their word's lane.  The widest variant the machine
// runs.
void fill_normals(LaneGenerators &lanes, const ZigguratTables &t, const NormalTarget &target);

// The calling thread's lanes: made from its generator (a draw of it a lane)
// at first use after a seed or a jump, then carried on from call to call.
LaneGenerators &thread_lanes();

// The calling thread's generator, seeded with the default seed on first use.
Generator &thread_generator();
void seed(uint64_t value);
// The thread's generator advanced by `point` jumps of 2^192 draws and
// `replica` jumps of 2^128.
void jump_to_stream(uint64_t point, uint64_t replica);

// Convenience for code outside the hot loops.
uint64_t next_u64();
double next_unit();  // uniform on [0, 1)

}  // namespace vexil::lib

#endif
