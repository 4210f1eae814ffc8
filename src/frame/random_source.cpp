// The library's shared random source.  Every draw of a block of this library
// comes from here; the companion library has its own generator.
#include "frame.h"

namespace vexil {

namespace {
// One state per calling thread, so that concurrent simulations each
// reproduce their own sequence.  Constant-initialised: no global set-up.
thread_local uint32_t rand_state = 1u;

constexpr uint32_t kMultiplier = 214013u;
constexpr uint32_t kIncrement = 2531011u;

inline uint32_t next_state(uint32_t s) { return s * kMultiplier + kIncrement; }
inline int draw_of(uint32_t s) { return static_cast<int>((s >> 16) & 0x7FFFu); }

// 0 and 32767 would give a uniform of exactly 0 or 1, which the logarithms
// of the noise blocks cannot take: they are drawn again.
inline bool open(int r) { return r != 0 && r != 32767; }
}  // namespace

void rand_seed(uint32_t seed) { rand_state = seed; }

int rand_draw() {
    rand_state = next_state(rand_state);
    return draw_of(rand_state);
}

double open_uniform_draw() {
    int r;
    do {
        r = rand_draw();
    } while (!open(r));
    return r / 32767.0;
}

void open_uniform_draws(int *r, int count) {
    // The state stays in a register for the whole block instead of going
    // through the thread's slot at every draw.
    uint32_t s = rand_state;
    for (int i = 0; i < count; ++i) {
        int v;
        do {
            s = next_state(s);
            v = draw_of(s);
        } while (__builtin_expect(!open(v), 0));
        r[i] = v;
    }
    rand_state = s;
}

}  // namespace vexil
