// Random integer source: antipodal bits, unsigned and signed b-bit integers
// drawn from the shared random source.
#include <cstdint>

#include "frame/blas_copy.h"
#include "frame/layout.h"
#include "frame/random_source.h"
#include "vexil.h"
#include "vexil_common/integers.h"

namespace {

enum SymbolFormat { kAntipodal = 0, kUnsigned = 1, kSigned = 2 };

// genint's record, n = outsz[0]: the bit counts in ipar[0 .. n-1], the
// formats in ipar[n .. 2n-1], the current integers in z[0 .. n-1].
struct SymbolLayout {
    int *bits;
    int *format;
    double *initial;
};

SymbolLayout symbol_layout(scicos_block *block, int n) {
    return SymbolLayout{block->ipar, block->ipar + n, block->z};
}

double symbol_from_draw(int r, int format, int bits) {
    switch (format) {
        case kAntipodal: return 2.0 * (r & 1) - 1.0;
        case kUnsigned: return static_cast<double>(vexil::as_word(r) & vexil::low_mask(bits));
        default: return static_cast<double>(vexil::signed_field(r, bits));
    }
}

// A draw reads 2n integer parameters and writes n states; showing the
// integers reads n states into an output of n.
bool draw_fits(const scicos_block *block, int n) {
    return vexil::holds(block->nipar, 2 * int64_t{n}) && vexil::holds(block->nz, n);
}
bool show_fits(const scicos_block *block, int n) {
    return vexil::holds(block->nz, n) && (n == 0 || vexil::has_ports(block, 0, 1));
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
    int n = vexil::output_size(block, 0);
    switch (flag) {
        case VEXIL_JOB_INIT:
        case VEXIL_JOB_STATE_UPDATE:
            if (!draw_fits(block, n)) return vexil::refuse_layout();
            if (n > 0) {
                const SymbolLayout symbols = symbol_layout(block, n);
                genintv_c(&n, symbols.bits, symbols.format, symbols.initial);
            }
            break;
        case VEXIL_JOB_OUTPUTS:
        case VEXIL_JOB_REINIT:
            if (!show_fits(block, n)) return vexil::refuse_layout();
            if (n > 0) vexil::blas_copy(&n, symbol_layout(block, n).initial, block->outptr[0]);
            break;
        default: break;
    }
}

}  // extern "C"
