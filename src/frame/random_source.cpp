// The library's shared random source.  Every draw of a block of this library
// comes from here; the companion library has its own generator.
#include "frame/random_source.h"

namespace vexil {

namespace {
// One state per calling thread, so that concurrent simulations each
// reproduce their own sequence.  Constant-initialised: no global set-up.
thread_local uint32_t thread_state = 1u;

constexpr uint32_t kMultiplier = kRandMultiplier;
constexpr uint32_t kIncrement = kRandIncrement;

inline uint32_t next_state(uint32_t s) { return s * kMultiplier + kIncrement; }
inline int draw_of(uint32_t s) { return static_cast<int>(rand_draw_of(s)); }

// 0 and 32767 would give a uniform of exactly 0 or 1, which the logarithms
// of the noise blocks cannot take: they are drawn again.
inline bool open(int r) { return r != 0 && r != 32767; }
}  // namespace

void rand_seed(uint32_t seed) { thread_state = seed; }

uint32_t rand_state() { return thread_state; }

int rand_draw() {
    thread_state = next_state(thread_state);
    return draw_of(thread_state);
}

double open_uniform_draw() {
    int r;
    do {
        r = rand_draw();
    } while (!open(r));
    return r / 32767.0;
}

namespace {

constexpr int kLanes = 8;
constexpr RandLeap kLeap = rand_leap_of(kLanes);
constexpr RandLeap kDoubleLeap = rand_leap_of(2 * kLanes);

// states[i] = the state after i + 1 steps from s, for i < count.  The first
// eight one by one, the next eight from them by a leap of eight; after
// that each state is sixteen steps on from the one sixteen places back:
// sixteen independent chains, which the compiler runs as two vectors side
// by side instead of waiting on each multiplication in turn.
__attribute__((target_clones("avx2", "default")))
void successive_states(uint32_t s, uint32_t *states, int count) {
    for (int i = 0; i < kLanes && i < count; ++i) states[i] = s = next_state(s);
    for (int i = kLanes; i < 2 * kLanes && i < count; ++i)
        states[i] = states[i - kLanes] * kLeap.multiplier + kLeap.increment;
    for (int i = 2 * kLanes; i < count; ++i)
        states[i] = states[i - 2 * kLanes] * kDoubleLeap.multiplier + kDoubleLeap.increment;
}

__attribute__((target_clones("avx2", "default")))
void draws_of(const uint32_t *states, int count, int *r) {
    for (int i = 0; i < count; ++i) r[i] = draw_of(states[i]);
}

// Writes the draws of the count states to r and tells whether every one
// was open, as nearly every block of draws is; without a test per draw the
// loop vectorises.
__attribute__((target_clones("avx2", "default")))
bool all_open(const uint32_t *states, int count, int *r) {
    int closed = 0;
    for (int i = 0; i < count; ++i) {
        const int v = draw_of(states[i]);
        r[i] = v;
        closed += open(v) ? 0 : 1;
    }
    return closed == 0;
}

}  // namespace

void open_uniform_draws(int *r, int count) {
    // The raw draws are made a block at a time, as many as are still
    // wanted; the rare 0 or 32767 is dropped and another block made for what
    // it left short.  The last draw kept is the last draw made, so the state
    // ends where draws one by one would leave it.
    constexpr int kBlock = 512;
    uint32_t states[kBlock];
    uint32_t s = thread_state;
    int filled = 0;
    while (filled < count) {
        const int wanted = count - filled < kBlock ? count - filled : kBlock;
        successive_states(s, states, wanted);
        if (all_open(states, wanted, r + filled)) {
            filled += wanted;
        } else {
            for (int i = 0; i < wanted; ++i) {
                const int v = draw_of(states[i]);
                r[filled] = v;  // filled < count here: wanted draws, at most wanted kept
                filled += open(v) ? 1 : 0;
            }
        }
        s = states[wanted - 1];
    }
    thread_state = s;
}

void rand_draws(int *r, int count) {
    constexpr int kBlock = 512;
    uint32_t states[kBlock];
    uint32_t s = thread_state;
    for (int filled = 0; filled < count; filled += kBlock) {
        const int wanted = count - filled < kBlock ? count - filled : kBlock;
        successive_states(s, states, wanted);
        draws_of(states, wanted, r + filled);
        s = states[wanted - 1];
    }
    thread_state = s;
}

}  // namespace vexil
