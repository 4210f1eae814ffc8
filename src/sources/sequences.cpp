// Banks of pseudo-random chip generators: maximal-length sequences and Gold
// sequences.  The shift-register arithmetic is the companion's; these blocks
// keep each register in the discrete state, lay out the parameters and place
// each generator's frame in the single output.
//
// ipar = {N, L_0..L_(N-1), B_0.., C_0.. [, D_0..]}; generator i writes its L_i
// chips at the sum of the lengths before it.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "frame/layout.h"
#include "sources/source_layout.h"
#include "vexil.h"
#include "vexil_common/integers.h"
#include "vexil_lib.h"

namespace {

constexpr int kGenerators = 0;  // ipar[0]: N
constexpr int kLengths = 1;     // ipar[1 .. N]: L_i, then B_i, C_i (and D_i) N entries each
constexpr int kAdvances = 0;    // gengold's rpar[0]: single chips at initialisation
constexpr int kMaxStages = 31;  // the companion's longest register

struct GeneratorBank {
    int count;
    int *length;    // L_i, chips per activation
    int *stages;    // B_i
    int *taps;      // C_i (register 1)
    int *taps_two;  // D_i (register 2 of a Gold pair)
};

GeneratorBank bank_from(int *ipar) {
    const int n = ipar[kGenerators];
    const std::ptrdiff_t m = n > 0 ? n : 0;
    int *length = ipar + kLengths;
    return GeneratorBank{n, length, length + m, length + 2 * m, length + 3 * m};
}

// A negative length takes no room, like a length of 0: the frames never
// start before the output.
std::ptrdiff_t room_taken(int length) { return length > 0 ? length : 0; }

// Register contents travel as doubles and are worked on as 32-bit integers.
int register_from(double held) { return vexil::to_int(held); }

// The bank's parameters (1 + rows N entries of ipar, `rows` = 3 or 4) and its
// registers (registers N entries of z) lie inside the record.  Reading N
// itself needs ipar[0].
bool bank_fits(const scicos_block *block, int rows, int registers) {
    if (!vexil::holds(block->nipar, kGenerators + 1)) return false;
    const int64_t n = block->ipar[kGenerators];
    if (n <= 0) return true;
    return vexil::holds(block->nipar, 1 + rows * n) && vexil::holds(block->nz, registers * n);
}

// Every frame of the bank lands inside output 1.
bool frames_fit(const scicos_block *block, const GeneratorBank &bank) {
    return vexil::has_ports(block, 0, 1) &&
           vexil::holds(vexil::output_size(block, 0),
                        vexil::room_of_lengths(bank.length, bank.count).room);
}

// One register step is linear over GF(2) on its B low bits: bit j takes bit
// j + 1 for j < B - 1, and the top bit takes the parity of the tapped bits.
// Row j of the matrix is the mask whose parity gives bit j, so a count of
// steps, however large, is one matrix power and a handful of products.
struct StepMatrix {
    int stages;
    uint32_t row[kMaxStages];
};

StepMatrix identity_matrix(int stages) {
    StepMatrix m{stages, {}};
    for (int j = 0; j < stages; ++j) m.row[j] = vexil::shl(1u, j);
    return m;
}

StepMatrix one_step(int stages, int taps) {
    StepMatrix m{stages, {}};
    for (int j = 0; j + 1 < stages; ++j) m.row[j] = vexil::shl(1u, j + 1);
    m.row[stages - 1] = vexil::as_word(taps) & vexil::low_mask(stages);
    return m;
}

// `later` after `first`.
StepMatrix compose(const StepMatrix &later, const StepMatrix &first) {
    StepMatrix m{later.stages, {}};
    for (int i = 0; i < later.stages; ++i) {
        uint32_t row = 0;
        for (int k = 0; k < later.stages; ++k)
            if ((later.row[i] >> k) & 1u) row ^= first.row[k];
        m.row[i] = row;
    }
    return m;
}

StepMatrix power(const StepMatrix &step, uint64_t count) {
    StepMatrix result = identity_matrix(step.stages);
    StepMatrix square = step;
    for (; count != 0; count >>= 1) {
        if (count & 1u) result = compose(square, result);
        square = compose(square, square);
    }
    return result;
}

int apply(const StepMatrix &m, int contents) {
    const uint32_t s = vexil::as_word(contents);
    uint32_t out = 0;
    for (int j = 0; j < m.stages; ++j)
        out |= static_cast<uint32_t>(__builtin_parity(m.row[j] & s)) << j;
    return vexil::as_int(out);
}

// The step matrix raised to count - 1, for a whole count >= 2 held in a
// double of any size.  Such a count is m 2^e with m below 2^53, so
// count - 1 = (m - 1) 2^e + (2^e - 1): the power of m - 1 squared e times,
// times the product of the e first squares of the step.
StepMatrix power_one_short_of(const StepMatrix &step, double count) {
    int exponent = 0;
    const double fraction = std::frexp(count, &exponent);
    if (exponent <= 53) return power(step, static_cast<uint64_t>(count) - 1);
    const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    StepMatrix high = power(step, mantissa - 1);
    StepMatrix low = identity_matrix(step.stages);
    StepMatrix square = step;
    for (int e = 53; e < exponent; ++e) {
        low = compose(square, low);
        square = compose(square, square);
        high = compose(high, high);
    }
    return compose(high, low);
}

// Advances beyond this many are not made one companion call each: the
// registers jump to one step short of the count, and the last single chip
// is made by the companion as usual.  The jump gives exactly the contents
// that as many single steps give, so a count of any size ends at once.
constexpr double kSingleStepAdvances = 1024.0;

bool register_stages_valid(int stages) { return stages >= 1 && stages <= kMaxStages; }

// Registers of a Gold pair, `count` single chips ahead; every chip lands in
// *chip.
void advance_pair(const GeneratorBank &bank, int i, double count, double *chip, int *s1,
                  int *s2) {
    int one = 1;
    if (count > kSingleStepAdvances) {
        const int stages = bank.stages[i];
        if (register_stages_valid(stages)) {
            *s1 = apply(power_one_short_of(one_step(stages, bank.taps[i]), count), *s1);
            *s2 = apply(power_one_short_of(one_step(stages, bank.taps_two[i]), count), *s2);
        }
        count = 1.0;
    }
    for (double k = 0.0; k < count; k += 1.0)
        gold_c(&bank.stages[i], &one, chip, s1, s2, &bank.taps[i], &bank.taps_two[i]);
}

// trunc(rpar[0]) as a whole count; NaN and negative counts advance nothing.
// Whole counts beyond the 32-bit range are kept exactly, not saturated.
double advance_count(double held) { return held >= 1.0 ? std::trunc(held) : 0.0; }

}  // namespace

extern "C" {

// Job 1: each generator's next L_i chips.
void genmllsrs(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    if (!bank_fits(block, 3, 1)) return vexil::refuse_layout();
    const GeneratorBank bank = bank_from(block->ipar);
    if (bank.count <= 0) return;
    if (!frames_fit(block, bank)) return vexil::refuse_layout();
    double *out = block->outptr[0];
    std::ptrdiff_t offset = 0;
    for (int i = 0; i < bank.count; ++i) {
        int state = register_from(block->z[i]);
        mllsrs_c(&bank.stages[i], &bank.length[i], out + offset, &state, &bank.taps[i]);
        block->z[i] = static_cast<double>(state);
        offset += room_taken(bank.length[i]);
    }
}

// Job 4: every register pair runs trunc(rpar[0]) single chips ahead (each
// lands in output entry 0); job 1: each generator's next L_i chips.
// z holds the first registers, then the second ones.
void gengold(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_INIT && flag != VEXIL_JOB_OUTPUTS) return;
    if (!bank_fits(block, 4, 2)) return vexil::refuse_layout();
    const GeneratorBank bank = bank_from(block->ipar);
    if (bank.count <= 0) return;
    double *first = block->z;
    double *second = block->z + bank.count;
    if (flag == VEXIL_JOB_INIT) {
        if (!vexil::holds(block->nrpar, kAdvances + 1)) return vexil::refuse_layout();
        const double advances = advance_count(block->rpar[kAdvances]);
        // An endless advance has no contents to end in.
        if (std::isinf(advances)) return vexil::refuse_layout();
        if (advances > 0.0 && !(vexil::has_ports(block, 0, 1) && vexil::output_size(block, 0) >= 1))
            return vexil::refuse_layout();
        double *chip = advances > 0.0 ? block->outptr[0] : nullptr;
        for (int i = 0; i < bank.count; ++i) {
            int s1 = register_from(first[i]);
            int s2 = register_from(second[i]);
            advance_pair(bank, i, advances, chip, &s1, &s2);
            first[i] = static_cast<double>(s1);
            second[i] = static_cast<double>(s2);
        }
        return;
    }
    if (!frames_fit(block, bank)) return vexil::refuse_layout();
    double *out = block->outptr[0];
    std::ptrdiff_t offset = 0;
    for (int i = 0; i < bank.count; ++i) {
        int s1 = register_from(first[i]);
        int s2 = register_from(second[i]);
        gold_c(&bank.stages[i], &bank.length[i], out + offset, &s1, &s2, &bank.taps[i],
               &bank.taps_two[i]);
        first[i] = static_cast<double>(s1);
        second[i] = static_cast<double>(s2);
        offset += room_taken(bank.length[i]);
    }
}

}  // extern "C"
