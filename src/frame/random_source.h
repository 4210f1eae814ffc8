// The shared random source, private to the block library: a 15-bit linear
// congruential generator, one state per thread, initially 1.
#ifndef VEXIL_FRAME_RANDOM_SOURCE_H
#define VEXIL_FRAME_RANDOM_SOURCE_H

#include <cstdint>

namespace vexil {

// Each draw steps the state to state * kRandMultiplier + kRandIncrement
// (mod 2^32) and returns rand_draw_of(state).
inline constexpr uint32_t kRandMultiplier = 214013u;
inline constexpr uint32_t kRandIncrement = 2531011u;
constexpr uint32_t rand_draw_of(uint32_t state) { return (state >> 16) & 0x7FFFu; }

// k steps of the generator at once: state -> multiplier * state + increment
// (mod 2^32), the composition of k single steps, for loops that step lanes
// of the generator side by side.
struct RandLeap {
    uint32_t multiplier, increment;
};
constexpr RandLeap rand_leap_of(int steps) {
    RandLeap total{1u, 0u};
    for (int i = 0; i < steps; ++i)
        total = {total.multiplier * kRandMultiplier, total.increment * kRandMultiplier + kRandIncrement};
    return total;
}

void rand_seed(uint32_t seed);  // sets the state
uint32_t rand_state();          // the state the next draw steps from
int rand_draw();           // 0 ... 32767
double open_uniform_draw();  // one of 1/32767 ... 32766/32767, never 0 or 1
// The next count open draws as integers 1 ... 32766 (the draw is r/32767),
// taken exactly as count calls of open_uniform_draw would take them.
void open_uniform_draws(int *r, int count);
// The next count draws 0 ... 32767, as count calls of rand_draw would take
// them, with the thread's state read and written once.
void rand_draws(int *r, int count);

}  // namespace vexil

#endif
