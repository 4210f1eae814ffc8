// The companion's random generator (internal).
#ifndef VEXIL_COMPANION_GENERATOR_H
#define VEXIL_COMPANION_GENERATOR_H

#include <cstdint>

namespace vexil::lib {

uint64_t next_u64();
double next_unit();  // uniform on [0, 1)
void seed(uint64_t value);

}  // namespace vexil::lib

#endif
