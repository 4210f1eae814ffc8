// Random integer source: antipodal bits, unsigned and signed b-bit integers
// drawn from the shared random source.
#include "frame/frame.h"
#include "frame/host_services.h"
#include "vexil.h"

namespace {

enum SymbolFormat { kAntipodal = 0, kUnsigned = 1, kSigned = 2 };

double symbol_from_draw(int r, int format, int bits) {
    switch (format) {
        case kAntipodal: return 2.0 * (r & 1) - 1.0;
        case kUnsigned: return static_cast<double>(vexil::as_word(r) & vexil::low_mask(bits));
        default: return static_cast<double>(vexil::signed_field(r, bits));
    }
}

}  // namespace

extern "C" {

void genintv_c(int *n, int *b, int *m, double *y) {
    for (int i = 0; i < *n; ++i) {
        // An unknown format keeps its entry and consumes no draw, so the
        // following entries get the draws it would have taken.
        if (m[i] < kAntipodal || m[i] > kSigned) continue;
        y[i] = symbol_from_draw(vexil::rand_draw(), m[i], b[i]);
    }
}

void genint(scicos_block *block, int flag) {
    int n = block->outsz[0];
    switch (flag) {
        case VEXIL_JOB_INIT:
        case VEXIL_JOB_STATE_UPDATE:
            genintv_c(&n, block->ipar, block->ipar + (n > 0 ? n : 0), block->z);
            break;
        case VEXIL_JOB_OUTPUTS:
        case VEXIL_JOB_REINIT:
            if (n > 0) vexil::blas_copy(&n, block->z, block->outptr[0]);
            break;
        default: break;
    }
}

}  // extern "C"
