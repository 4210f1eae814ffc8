// The shared random source, private to the block library: a 15-bit linear
// congruential generator, one state per thread, initially 1.
#ifndef VEXIL_FRAME_RANDOM_SOURCE_H
#define VEXIL_FRAME_RANDOM_SOURCE_H

#include <cstdint>

namespace vexil {

void rand_seed(uint32_t seed);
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
