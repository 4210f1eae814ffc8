// The companion's own random generator: xoshiro256++, one state per thread,
// a fixed default seed so that runs reproduce.
#include "generator.h"

#include "vexil_lib.h"

namespace vexil::lib {
namespace {

constexpr unsigned long long kDefaultSeed = 0x5EED5EEDull;

uint64_t splitmix64(uint64_t &x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

struct Xoshiro {
    uint64_t s[4];
    bool seeded;
};

thread_local Xoshiro rng = {{0, 0, 0, 0}, false};

void seed_state(Xoshiro &g, uint64_t seed) {
    for (auto &word : g.s) word = splitmix64(seed);
    g.seeded = true;
}

inline uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

uint64_t next_u64() {
    Xoshiro &g = rng;
    if (!g.seeded) seed_state(g, kDefaultSeed);
    const uint64_t result = rotl(g.s[0] + g.s[3], 23) + g.s[0];
    const uint64_t t = g.s[1] << 17;
    g.s[2] ^= g.s[0];
    g.s[3] ^= g.s[1];
    g.s[1] ^= g.s[2];
    g.s[0] ^= g.s[3];
    g.s[2] ^= t;
    g.s[3] = rotl(g.s[3], 45);
    return result;
}

double next_unit() {
    // 53 random bits: uniform on [0, 1).
    return static_cast<double>(next_u64() >> 11) * 0x1.0p-53;
}

void seed(uint64_t value) { seed_state(rng, value); }

}  // namespace vexil::lib

extern "C" void vexil_lib_seed(unsigned long long seed) { vexil::lib::seed(seed); }
