// The library's shared random source.  Every draw of a block of this library
// comes from here; the companion library has its own generator.
#include "frame.h"

namespace vexil {

namespace {
// One state per calling thread, so that concurrent simulations each
// reproduce their own sequence.  Constant-initialised: no global set-up.
thread_local uint32_t rand_state = 1u;
}  // namespace

void rand_seed(uint32_t seed) { rand_state = seed; }

int rand_draw() {
    rand_state = rand_state * 214013u + 2531011u;
    return static_cast<int>((rand_state >> 16) & 0x7FFFu);
}

double open_uniform_draw() {
    // 0 and 32767 would give a uniform of exactly 0 or 1, which the
    // logarithms of the noise blocks cannot take: draw again.
    int r;
    do {
        r = rand_draw();
    } while (r == 0 || r == 32767);
    return r / 32767.0;
}

}  // namespace vexil
