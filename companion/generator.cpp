// The companion's own random generator: xoshiro256++, one state per thread,
// a fixed default seed so that runs reproduce.  The state is expanded from
// the 64-bit seed with splitmix64, which never yields the all-zero state.
#include "generator.h"

#include "vexil_lib.h"

namespace vexil::lib {
namespace {

constexpr uint64_t kDefaultSeed = 0x5EED5EEDull;

uint64_t splitmix64(uint64_t &x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

struct ThreadGenerator {
    Generator g;
    bool seeded;
};

thread_local ThreadGenerator current = {{{0, 0, 0, 0}, 0.0, false}, false};

void seed_state(Generator &g, uint64_t seed) {
    for (auto &word : g.s) word = splitmix64(seed);
    g.spare = 0.0;
    g.has_spare = false;
}

}  // namespace

Generator &thread_generator() {
    ThreadGenerator &t = current;
    if (!t.seeded) {
        seed_state(t.g, kDefaultSeed);
        t.seeded = true;
    }
    return t.g;
}

void seed(uint64_t value) {
    seed_state(current.g, value);
    current.seeded = true;
}

uint64_t next_u64() { return thread_generator().next_u64(); }
double next_unit() { return thread_generator().unit(); }

}  // namespace vexil::lib

extern "C" void vexil_lib_seed(unsigned long long seed) { vexil::lib::seed(seed); }
