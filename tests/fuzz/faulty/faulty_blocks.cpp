// Blocks with one known fault each, for the fuzzer's own test: each must be
// reported with its case, and the sound block must not be.
#include <stdexcept>

#include "vexil_host.h"
#include "vexil_types.h"

extern "C" {

// Takes scratch memory at every output job and never gives it back.
VEXIL_API void keeps_memory(scicos_block *block, int flag) {
    if (flag == 1) (void)scicos_malloc(16);
}

// Ignores a failed allocation and carries on.
VEXIL_API void ignores_exhaustion(scicos_block *block, int flag) {
    if (flag != 1) return;
    void *area = scicos_malloc(64);
    if (area != nullptr) scicos_free(area);
}

// Says the allocator is exhausted without having asked it.
VEXIL_API void false_exhaustion(scicos_block *block, int flag) {
    if (flag == 1) set_block_error(VEXIL_ERROR_MEMORY);
}

// Refuses its record, but only after it has written its state.
VEXIL_API void writes_then_refuses(scicos_block *block, int flag) {
    if (flag != 1 || block->nz < 1) return;
    block->z[0] += 1.0;
    set_block_error(VEXIL_ERROR_PARAMETER);
}

// Keeps a running count in its first real parameter, which is the host's.
VEXIL_API void counts_in_parameters(scicos_block *block, int flag) {
    if (flag == 1 && block->nrpar >= 1) block->rpar[0] += 1.0;
}

// Lets a C++ exception out through the C interface.
VEXIL_API void throws(scicos_block *block, int flag) {
    if (flag == 1) throw std::runtime_error("unhandled");
}

// Never returns from an output job.
VEXIL_API void never_returns(scicos_block *block, int flag) {
    static volatile int forever = 1;
    while (flag == 1 && forever) {
    }
}

// Copies input 1 to output 1, refusing what does not fit: no finding.
VEXIL_API void sound(scicos_block *block, int flag) {
    if (flag != 1) return;
    if (block->nin < 1 || block->nout < 1) return set_block_error(VEXIL_ERROR_PARAMETER);
    if (block->outsz[0] < block->insz[0]) return set_block_error(VEXIL_ERROR_PARAMETER);
    for (int i = 0; i < block->insz[0]; ++i) block->outptr[0][i] = block->inptr[0][i];
}

}  // extern "C"
