// Helpers every block family shares: the integer helpers of
// vexil_common/integers.h and the shared random source, which stays private
// to the block library.
#ifndef VEXIL_FRAME_FRAME_H
#define VEXIL_FRAME_FRAME_H

#include <cstdint>

#include "vexil_common/integers.h"

namespace vexil {

// The shared random source: a 15-bit linear congruential generator, one
// state per thread, initially 1.
void rand_seed(uint32_t seed);
int rand_draw();           // 0 ... 32767
double open_uniform_draw();  // one of 1/32767 ... 32766/32767, never 0 or 1
// The next count open draws as integers 1 ... 32766 (the draw is r/32767),
// taken exactly as count calls of open_uniform_draw would take them.
void open_uniform_draws(int *r, int count);

}  // namespace vexil

#endif
