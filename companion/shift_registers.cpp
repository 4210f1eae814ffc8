// Maximal-length and Gold sequences from Fibonacci shift registers.
#include <algorithm>
#include <cstdint>

#include "vexil_common/integers.h"
#include "vexil_lib.h"

namespace {

constexpr int kMinStages = 1;
constexpr int kMaxStages = 31;

bool valid_stages(int b) { return b >= kMinStages && b <= kMaxStages; }

uint64_t low_bits(int count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

// One register of B stages.  Bit 0 is the oldest bit, the one that leaves
// as the chip; the feedback bit, the parity of the tapped bits, enters at
// bit B-1.  Taps c_k (bit k of C) give the recurrence
// a[t+B] = sum of c_k a[t+k] (mod 2), whose characteristic polynomial is
// x^B + sum c_k x^k.
//
// The register holds a[t] ... a[t+B-1].  With the highest tap at k_max, the
// next B - k_max bits a[t+B+j] depend only on bits already held (k + j < B
// for every tap), so they are found together: the XOR of the register
// shifted right by each tap.  A sparse polynomial such as x^B + x + 1 thus
// gives B - 1 chips per step instead of one.  Where the highest tap leaves
// fewer than kLeastWideStep bits, the register steps a bit at a time.
class Register {
public:
    Register(int stages, int contents, int feedback)
        : bits_(vexil::as_word(contents) & vexil::low_mask(stages)),
          taps_(vexil::as_word(feedback) & vexil::low_mask(stages)),
          stages_(stages) {
        const int highest_tap = taps_ == 0 ? -1 : 31 - __builtin_clz(taps_);
        step_ = std::min(stages - highest_tap, kWidestStep);
        for (int k = 0; k < stages; ++k)
            if ((taps_ >> k) & 1u) tap_[taps_count_++] = k;
    }

    // The next `count` (at most 64) chips' bits, the first in bit 0.
    uint64_t take(int count) {
        if (step_ < kLeastWideStep) return take_one_by_one(count);
        uint64_t out = 0;
        for (int got = 0; got < count;) {
            const int r = std::min(step_, count - got);
            out |= advance(r) << got;
            got += r;
        }
        return out;
    }

    int contents() const { return vexil::as_int(static_cast<uint32_t>(bits_)); }  // B <= 31

private:
    static constexpr int kLeastWideStep = 4;
    static constexpr int kWidestStep = 32;

    // a[t] ... a[t+r-1], r <= step_, leaving a[t+r] ... a[t+r+B-1].
    uint64_t advance(int r) {
        uint64_t next = 0;
        for (int i = 0; i < taps_count_; ++i) next ^= bits_ >> tap_[i];
        const uint64_t window = bits_ | ((next & low_bits(step_)) << stages_);
        bits_ = (window >> r) & low_bits(stages_);
        return window & low_bits(r);
    }

    uint64_t take_one_by_one(int count) {
        uint64_t out = 0;
        uint32_t b = static_cast<uint32_t>(bits_);
        for (int i = 0; i < count; ++i) {
            out |= static_cast<uint64_t>(b & 1u) << i;
            const uint32_t feedback = static_cast<uint32_t>(__builtin_parity(b & taps_));
            b = (b >> 1) | (feedback << (stages_ - 1));
        }
        bits_ = b;
        return out;
    }

    uint64_t bits_;
    uint32_t taps_;
    int stages_;
    int step_ = 1;
    int tap_[kMaxStages] = {};
    int taps_count_ = 0;
};

// Chip y = 1 - 2b for the `count` bits of `bits`, the first in bit 0.
__attribute__((target_clones("avx2", "default")))
void chips(uint64_t bits, int count, double *y) {
    for (int j = 0; j < count; ++j) y[j] = 1.0 - 2.0 * static_cast<double>((bits >> j) & 1u);
}

// Runs emit(first, count) over [0, L) in words of 64 chips.
template <class Emit>
void by_words(int L, Emit emit) {
    for (int i = 0; i < L; i += 64) emit(i, std::min(64, L - i));
}

}  // namespace

extern "C" {

void mllsrs_c(int *B, int *L, double *y, int *s, int *C) {
    if (!valid_stages(*B) || *L <= 0) return;
    Register r(*B, *s, *C);
    by_words(*L, [&](int i, int count) { chips(r.take(count), count, y + i); });
    *s = r.contents();
}

void gold_c(int *B, int *L, double *y, int *s1, int *s2, int *C, int *D) {
    if (!valid_stages(*B) || *L <= 0) return;
    Register r1(*B, *s1, *C);
    Register r2(*B, *s2, *D);
    by_words(*L, [&](int i, int count) { chips(r1.take(count) ^ r2.take(count), count, y + i); });
    *s1 = r1.contents();
    *s2 = r2.contents();
}

}  // extern "C"
