// The companion's own random generator: xoshiro256++, one state per thread,
// a fixed default seed so that runs reproduce.  The state is expanded from
// the 64-bit seed with splitmix64, which never yields the all-zero state.
#include "generator.h"

#include <cmath>

#include "vexil_common/integers.h"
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
    LaneGenerators lanes;
    bool lanes_made;  // since the last seed or jump
};

// Per thread, so simulations on parallel threads draw independent, each
// reproducible streams without a lock.
thread_local ThreadGenerator current = {{{0, 0, 0, 0}}, false, {}, false};

void seed_state(Generator &g, uint64_t seed) {
    for (auto &word : g.s) word = splitmix64(seed);
}

// Advances g as 2^128 (kJump) or 2^192 (kLongJump) draws would: the
// generator's own jump polynomials, so that streams that many draws apart
// never overlap in any run of sensible length.
constexpr uint64_t kJump[4] = {0x180ec6d33cfd0abaull, 0xd5a61266f0c9392cull,
                               0xa9582618e03fc9aaull, 0x39abdc4529b1661cull};
constexpr uint64_t kLongJump[4] = {0x76e15d3efefdcbbfull, 0xc5004e441c522fb3ull,
                                   0x77710069854ee241ull, 0x39109bb02acbe635ull};

void jump(Generator &g, const uint64_t (&polynomial)[4]) {
    uint64_t s[4] = {0, 0, 0, 0};
    for (uint64_t word : polynomial) {
        for (int b = 0; b < 64; ++b) {
            if (word & (uint64_t{1} << b))
                for (int k = 0; k < 4; ++k) s[k] ^= g.s[k];
            g.next_u64();
        }
    }
    for (int k = 0; k < 4; ++k) g.s[k] = s[k];
}

// kLayers layers of area v each; r is the start of the tail for that
// count, and v follows from it: the base layer is the rectangle r·f(r) plus
// the tail's area.  The recursion then closes at x[kLayers] = 0 to rounding.
ZigguratTables make_ziggurat() {
    ZigguratTables t;
    const double r = 4.216370409511896;
    const double fr = std::exp(-0.5 * r * r);
    const double v = r * fr + std::sqrt(0.5 * vexil::kPi) * std::erfc(r / std::sqrt(2.0));
    t.x[0] = v / fr;
    t.x[1] = r;
    for (unsigned i = 1; i < kLayers - 1; ++i) t.x[i + 1] = std::sqrt(-2.0 * std::log(v / t.x[i] + std::exp(-0.5 * t.x[i] * t.x[i])));
    t.x[kLayers] = 0.0;
    for (unsigned i = 0; i <= kLayers; ++i) t.f[i] = std::exp(-0.5 * t.x[i] * t.x[i]);
    t.f[0] = 0.0;  // the base layer stands on the axis
    return t;
}

}  // namespace

const ZigguratTables &ziggurat_tables() {
    // Shared by every thread: built once under the guard of the static
    // local, read-only afterwards.
    static const ZigguratTables tables = make_ziggurat();
    return tables;
}

Generator &thread_generator() {
    ThreadGenerator &t = current;
    if (!t.seeded) {
        seed_state(t.g, kDefaultSeed);
        t.seeded = true;
    }
    return t.g;
}

LaneGenerators &thread_lanes() {
    ThreadGenerator &t = current;
    if (!t.lanes_made) {
        Generator &g = thread_generator();
        // Each lane's state expanded by splitmix64 from a draw of the
        // thread's generator, as a seed expands into one.
        for (int k = 0; k < LaneGenerators::kLanes; ++k) {
            Generator lane;
            seed_state(lane, g.next_u64());
            t.lanes.set_lane(k, lane);
        }
        t.lanes_made = true;
    }
    return t.lanes;
}

void seed(uint64_t value) {
    seed_state(current.g, value);
    current.seeded = true;
    current.lanes_made = false;
}

void jump_to_stream(uint64_t point, uint64_t replica) {
    Generator &g = thread_generator();
    for (uint64_t i = 0; i < point; ++i) jump(g, kLongJump);
    for (uint64_t i = 0; i < replica; ++i) jump(g, kJump);
    current.lanes_made = false;
}

uint64_t next_u64() { return thread_generator().next_u64(); }
double next_unit() { return thread_generator().unit(); }

}  // namespace vexil::lib

extern "C" void vexil_lib_seed(unsigned long long seed) { vexil::lib::seed(seed); }

extern "C" void vexil_lib_jump(unsigned long long point, unsigned long long replica) {
    vexil::lib::jump_to_stream(point, replica);
}
