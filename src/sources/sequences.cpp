// Banks of pseudo-random chip generators: maximal-length sequences and Gold
// sequences.  The shift-register arithmetic is the companion's; these blocks
// keep each register in the discrete state, lay out the parameters and place
// each generator's frame in the single output.
//
// ipar = {N, L_0..L_(N-1), B_0.., C_0.. [, D_0..]}; generator i writes its L_i
// chips at the sum of the lengths before it.
#include <cstddef>

#include "frame/frame.h"
#include "vexil.h"
#include "vexil_lib.h"

namespace {

struct GeneratorBank {
    int count;
    int *length;    // L_i, chips per activation
    int *stages;    // B_i
    int *taps;      // C_i (register 1)
    int *taps_two;  // D_i (register 2 of a Gold pair)
};

GeneratorBank bank_from(int *ipar) {
    const int n = ipar[0];
    const std::ptrdiff_t m = n > 0 ? n : 0;
    return GeneratorBank{n, ipar + 1, ipar + 1 + m, ipar + 1 + 2 * m, ipar + 1 + 3 * m};
}

// A negative length takes no room, like a length of 0: the frames never
// start before the output.
std::ptrdiff_t room_taken(int length) { return length > 0 ? length : 0; }

// Register contents travel as doubles and are worked on as 32-bit integers.
int register_from(double held) { return vexil::to_int(held); }

}  // namespace

extern "C" {

// Job 1: each generator's next L_i chips.
void genmllsrs(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    const GeneratorBank bank = bank_from(block->ipar);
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
    const GeneratorBank bank = bank_from(block->ipar);
    if (bank.count <= 0) return;
    double *out = block->outptr[0];
    double *first = block->z;
    double *second = block->z + bank.count;
    if (flag == VEXIL_JOB_INIT) {
        const int advances = vexil::to_int(block->rpar[0]);
        int one = 1;
        for (int i = 0; i < bank.count; ++i) {
            int s1 = register_from(first[i]);
            int s2 = register_from(second[i]);
            for (int k = 0; k < advances; ++k)
                gold_c(&bank.stages[i], &one, out, &s1, &s2, &bank.taps[i], &bank.taps_two[i]);
            first[i] = static_cast<double>(s1);
            second[i] = static_cast<double>(s2);
        }
        return;
    }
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
