// Maximal-length and Gold sequences from Fibonacci shift registers.
#include <cstdint>

#include "vexil_common/integers.h"
#include "vexil_lib.h"

namespace {

constexpr int kMinStages = 1;
constexpr int kMaxStages = 31;

bool valid_stages(int b) { return b >= kMinStages && b <= kMaxStages; }

// One register of B stages.  Bit 0 is the oldest bit, the one that leaves
// as the chip; the feedback bit, the parity of the tapped bits, enters at
// bit B-1.  Taps c_k (bit k of C) give the recurrence
// a[t+B] = sum of c_k a[t+k] (mod 2), whose characteristic polynomial is
// x^B + sum c_k x^k.
struct Register {
    uint32_t bits;
    uint32_t taps;
    int top;  // B - 1

    Register(int stages, int contents, int feedback)
        : bits(vexil::as_word(contents) & vexil::low_mask(stages)),
          taps(vexil::as_word(feedback) & vexil::low_mask(stages)),
          top(stages - 1) {}

    uint32_t step() {
        const uint32_t out = bits & 1u;
        const uint32_t feedback = static_cast<uint32_t>(__builtin_parity(bits & taps));
        bits = (bits >> 1) | (feedback << top);
        return out;
    }

    int contents() const { return vexil::as_int(bits); }  // B <= 31: never negative
};

double chip(uint32_t bit) { return 1.0 - 2.0 * static_cast<double>(bit); }

}  // namespace

extern "C" {

void mllsrs_c(int *B, int *L, double *y, int *s, int *C) {
    if (!valid_stages(*B) || *L <= 0) return;
    Register r(*B, *s, *C);
    const int count = *L;
    for (int i = 0; i < count; ++i) y[i] = chip(r.step());
    *s = r.contents();
}

void gold_c(int *B, int *L, double *y, int *s1, int *s2, int *C, int *D) {
    if (!valid_stages(*B) || *L <= 0) return;
    Register r1(*B, *s1, *C);
    Register r2(*B, *s2, *D);
    const int count = *L;
    for (int i = 0; i < count; ++i) y[i] = chip(r1.step() ^ r2.step());
    *s1 = r1.contents();
    *s2 = r2.contents();
}

}  // extern "C"
