// Code insertion and removal: two input vectors handed, in the order ipar[0]
// chooses, to the companion's spreading and despreading kernels, which write
// output port 1.  Neither block tests a job code.
#include <cstdint>

#include "frame/layout.h"
#include "slots/modulation.h"
#include "vexil.h"
#include "vexil_lib.h"

namespace {

using vexil::input_holds;
using vexil::output_holds;

// ipar[0] names the port of the first vector (0: input 1, 1: input 2), in
// codinservec and decodvec alike.
constexpr int kFirstPortSlot = vexil::slots::codinservec::kFirstPort;
static_assert(kFirstPortSlot == vexil::slots::decodvec::kFirstPort, "codinservec and decodvec share kFirstPortSlot");

// The two vectors, in the order the parameter chooses.
struct Vectors {
    int first, second;  // their ports
    int first_len, second_len;
};

// Only ports 1 and 2 exist for these blocks: any other choice names no
// vector, and the block refuses it.  Both vectors must be there.
bool pick_vectors(const scicos_block *block, Vectors &v) {
    if (!vexil::holds(block->nipar, kFirstPortSlot + 1)) return false;
    v.first = block->ipar[kFirstPortSlot];
    if (v.first != 0 && v.first != 1) return false;
    v.second = (v.first == 0) ? 1 : 0;
    v.first_len = vexil::input_size(block, v.first);
    v.second_len = vexil::input_size(block, v.second);
    return input_holds(block, v.first, v.first_len) && input_holds(block, v.second, v.second_len) &&
           block->nin >= 2;
}

}  // namespace

extern "C" {

// The output holds one copy of the second vector per entry of the first,
// each scaled by that entry.
void codinservec(scicos_block *block, int flag) {
    Vectors v;
    if (!pick_vectors(block, v)) return vexil::refuse_layout();
    const int64_t written = static_cast<int64_t>(v.first_len) * v.second_len;
    if (!output_holds(block, 0, written)) return vexil::refuse_layout();
    codinser_c(&v.first_len, &v.second_len, block->inptr[v.first], block->inptr[v.second],
               vexil::output_buffer(block, 0));
}

// The output has insz[s] / insz[k] values; an empty first vector divides
// nothing and writes nothing.
void decodvec(scicos_block *block, int flag) {
    Vectors v;
    if (!pick_vectors(block, v)) return vexil::refuse_layout();
    if (v.first_len <= 0) return;
    int ratio = v.second_len / v.first_len;
    if (!output_holds(block, 0, ratio)) return vexil::refuse_layout();
    decod_c(&v.first_len, &ratio, block->inptr[v.first], block->inptr[v.second],
            vexil::output_buffer(block, 0));
}

}  // extern "C"
