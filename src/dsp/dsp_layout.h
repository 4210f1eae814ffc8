// Layout arithmetic shared by the signal-processing blocks: the channels of
// a bank lie back to back, so what a record must hold is a sum of lengths.
#ifndef VEXIL_DSP_DSP_LAYOUT_H
#define VEXIL_DSP_DSP_LAYOUT_H

#include <cstdint>

#include "frame/layout.h"

namespace vexil::dsp {

// Sum of lengths[0 .. count-1] in 64 bits, so that no set of int lengths can
// wrap it; -1 when one of them is negative (a negative length holds nothing
// and never fits).
inline int64_t total_length(const int *lengths, int64_t count) {
    int64_t total = 0;
    for (int64_t i = 0; i < count; ++i) {
        if (lengths[i] < 0) return -1;
        total += lengths[i];
    }
    return total;
}

}  // namespace vexil::dsp

#endif
