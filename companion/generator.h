// The companion's random generator (internal): xoshiro256++ with one state
// per thread, and the Gaussian and uniform draws every noise kernel uses.
//
// Kernels take a copy of the thread's generator, draw from the copy in their
// loop (so the state stays in registers), and store it back at the end.
#ifndef VEXIL_COMPANION_GENERATOR_H
#define VEXIL_COMPANION_GENERATOR_H

#include <cmath>
#include <cstdint>

namespace vexil::lib {

struct Generator {
    uint64_t s[4];
    // The polar method makes Gaussian values in pairs; the second one of a
    // pair waits here for the next single draw.
    double spare;
    bool has_spare;

    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    uint64_t next_u64() {
        const uint64_t result = rotl(s[0] + s[3], 23) + s[0];
        const uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }

    // Uniform on [0, 1), 53 random bits.
    double unit() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }

    // Uniform on [-1, 1) in steps of 2^-53.
    double signed_unit() {
        const int64_t k = static_cast<int64_t>(next_u64() >> 10) - (int64_t{1} << 53);
        return static_cast<double>(k) * 0x1.0p-53;
    }

    // Two independent N(0, 1) values by Marsaglia's polar method.  The
    // uniforms carry 53 bits, so the radius can come as close to zero as
    // 2^-53 and the values reach about 12 standard deviations: the tails
    // are those of the normal law, not cut at a few sigma.
    void gaussian_pair(double &a, double &b) {
        double u, v, r2;
        do {
            u = signed_unit();
            v = signed_unit();
            r2 = u * u + v * v;
        } while (r2 >= 1.0 || r2 == 0.0);
        const double f = std::sqrt(-2.0 * std::log(r2) / r2);
        a = u * f;
        b = v * f;
    }

    double gaussian() {
        if (has_spare) {
            has_spare = false;
            return spare;
        }
        double a, b;
        gaussian_pair(a, b);
        spare = b;
        has_spare = true;
        return a;
    }
};

// The calling thread's generator, seeded with the default seed on first use.
Generator &thread_generator();
void seed(uint64_t value);

// Convenience for code outside the hot loops.
uint64_t next_u64();
double next_unit();  // uniform on [0, 1)

}  // namespace vexil::lib

#endif
