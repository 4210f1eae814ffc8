// Code insertion and removal: two input vectors handed, in the order ipar[0]
// chooses, to the companion's spreading and despreading kernels, which write
// output port 1.  Neither block tests a job code.
#include "vexil.h"
#include "vexil_lib.h"

namespace {

// ipar[0] = k names the port of the first vector (k + 1); the other of the
// two ports holds the second.  Only ports 1 and 2 exist for these blocks, so
// any other k names no vector and the call does nothing.
bool pick_ports(const scicos_block *block, int &first, int &second) {
    first = block->ipar[0];
    if (first != 0 && first != 1) return false;
    second = (first == 0) ? 1 : 0;
    return true;
}

}  // namespace

extern "C" {

void codinservec(scicos_block *block, int flag) {
    int k, s;
    if (!pick_ports(block, k, s)) return;
    int first_len = block->insz[k];
    int second_len = block->insz[s];
    codinser_c(&first_len, &second_len, block->inptr[k], block->inptr[s], block->outptr[0]);
}

// The output has insz[s] / insz[k] values; an empty (or negative-length)
// first vector divides nothing and writes nothing.
void decodvec(scicos_block *block, int flag) {
    int k, s;
    if (!pick_ports(block, k, s)) return;
    int first_len = block->insz[k];
    if (first_len <= 0) return;
    int ratio = block->insz[s] / first_len;
    decod_c(&first_len, &ratio, block->inptr[k], block->inptr[s], block->outptr[0]);
}

}  // extern "C"
