// The piecewise-linear characteristic of Chua's nonlinear resistor, shared by
// the memoryless characteristic block and the first-order Chua system.
#ifndef VEXIL_SOURCES_CHUA_CHARACTERISTIC_H
#define VEXIL_SOURCES_CHUA_CHARACTERISTIC_H

#include <cmath>

namespace vexil {

// Slope `inner` on -1 <= v <= 1, slope `outer` beyond, continuous and odd.
// The absolute-value form needs no branch, so loops over it vectorise; the
// order of the operations is kept as written so results are reproducible.
inline double chua_characteristic(double v, double inner, double outer) {
    return ((inner - outer) * 0.5) * (std::fabs(v + 1.0) - std::fabs(v - 1.0)) + v * outer;
}

}  // namespace vexil

#endif
