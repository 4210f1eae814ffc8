// Shaped symbol generator: random (or given) symbols mapped to antipodal
// values or M-PSK points, raised to F samples a symbol and shaped by a FIR
// filter, all by companion kernels.  Counter mode makes one sample a call
// and filters sample by sample; block mode makes a whole block of symbols a
// call and filters it in a per-call scratch area.
#include <cstdint>

#include "frame/frame.h"
#include "frame/host_services.h"
#include "frame/scratch_area.h"
#include "vexil.h"
#include "vexil_lib.h"

namespace {

struct ShaperParams {
    int S;  // symbols per call: > 0 drawn, otherwise taken from input port 1
    int B;  // bits per symbol: <= 1 antipodal on output 1, > 1 M-PSK
    int M;  // PSK phases
    int F;  // samples per symbol
    int K;  // place of the symbol in its group of F (block mode)
    int L;  // filter coefficients
    int N;  // segment length of the scratch area (block mode); 0: no filter
};

ShaperParams read_params(const int *ipar) {
    return {ipar[0], ipar[1], ipar[2], ipar[3], ipar[4], ipar[5], ipar[6]};
}

// genint_c draws PSK indices of B bits (format 1) or antipodal values (0).
int symbol_format(int B) { return B > 1 ? 1 : 0; }

// One sample a call: the counter in z[0] runs 1 ... F, and a symbol is
// emitted when it reads F; in between element 0 of the outputs is 0.
void counter_mode(scicos_block *block, ShaperParams p) {
    double *z = block->z;
    double *y1 = block->outptr[0];
    double *y2 = p.B > 1 ? block->outptr[1] : nullptr;
    int S = p.S;
    if (vexil::to_int(z[0]) == p.F) {
        z[0] = 1.0;
        if (S > 0) {
            int format = symbol_format(p.B);
            genint_c(&S, &p.B, &format, y1);
            if (p.B > 1) modpsk_c(&S, &p.M, y1, y1, y2);
        } else {
            y1[0] = block->inptr[0][0];
            S = block->insz[0];
            if (p.B > 1) modpsk_c(&S, &p.M, y1, y1, y2);
        }
    } else {
        y1[0] = 0.0;
        if (p.B > 1) y2[0] = 0.0;
        z[0] = z[0] + 1.0;
    }
    if (S <= 0) S = block->insz[0];
    if (p.L == 0) return;
    nfilter_c(&S, &p.L, y1, block->rpar, y1, &z[1]);
    if (p.B > 1) nfilter_c(&S, &p.L, y2, block->rpar, y2, &z[p.L + 1]);
}

// With filtering, segments hold the S symbols and mapped values, the S*F
// raised samples, the L coefficients, and the outsz[0] samples copied out;
// a segment too short for any of them, or a negative length, is refused.
bool block_mode_fits(const scicos_block *block, ShaperParams p, int symbols, int segments) {
    if (p.N < 0) return false;
    if (p.N == 0) return true;
    const int64_t raised = static_cast<int64_t>(symbols) * p.F;
    return p.L >= 0 && symbols <= p.N && raised <= p.N && p.L <= p.N &&
           block->outsz[0] <= p.N && vexil::scratch_bytes(segments, p.N) >= 0;
}

// Where each stage of block mode writes: scratch segments when filtering,
// otherwise the outputs and the state.
struct ShaperBuffers {
    double *symbols, *mapped_i, *mapped_q, *raised_i, *raised_q;
};

// A whole block of symbols a call.  Segments (I / Q): 0 / - symbols, then the
// raised I signal; - / 6 raised Q; 2 / 8 coefficient copies; 4 / 10 mapped
// values, then the filtered signals; 1, 3, 5 / 7, 9, 11 filter scratch.
void block_mode(scicos_block *block, ShaperParams p) {
    const int segments = p.B > 1 ? 12 : 6;
    int S = p.S;
    const int symbols = S == 0 ? block->insz[0] : S;
    if (!block_mode_fits(block, p, symbols, segments)) {
        set_block_error(vexil::kParameterOutOfRange);
        return;
    }
    double *z = block->z;
    double *y1 = block->outptr[0];
    double *y2 = p.B > 1 ? block->outptr[1] : nullptr;
    double *seg[12] = {};
    ShaperBuffers buf{y1, z, z + (p.L > 0 ? p.L : 0), y1, y2};
    if (p.N > 0) {
        double *area = vexil::take_scratch(block, vexil::scratch_bytes(segments, p.N));
        if (area == nullptr) return;
        for (int k = 0; k < segments; ++k) seg[k] = area + static_cast<long>(k) * p.N;
        buf = {seg[0], seg[4], p.B > 1 ? seg[10] : nullptr, seg[0], p.B > 1 ? seg[6] : nullptr};
    }

    if (S > 0) {
        int format = symbol_format(p.B);
        genint_c(&S, &p.B, &format, buf.symbols);
    } else if (S == 0) {
        S = block->insz[0];
        vexil::blas_copy(&S, block->inptr[0], buf.symbols);
    }
    if (p.B > 1) {
        modpsk_c(&S, &p.M, buf.symbols, buf.mapped_i, buf.mapped_q);
    } else {
        vexil::blas_copy(&S, buf.symbols, buf.mapped_i);
    }
    int hold = 1;
    surecht_c(&hold, &S, &p.F, &p.K, buf.mapped_i, buf.raised_i);
    if (p.B > 1) surecht_c(&hold, &S, &p.F, &p.K, buf.mapped_q, buf.raised_q);
    if (p.N == 0) return;

    vexil::blas_copy(&p.L, block->rpar, seg[2]);
    if (p.B > 1) vexil::blas_copy(&p.L, block->rpar, seg[8]);
    const int64_t raised = static_cast<int64_t>(p.F) * S;
    int raised_count = raised < 0 ? -1 : static_cast<int>(raised);
    convolr_c(&raised_count, &p.L, &p.N, seg[0], seg[1], seg[2], seg[3], seg[4], seg[5], &z[0]);
    if (p.B > 1)
        convolr_c(&raised_count, &p.L, &p.N, seg[6], seg[7], seg[8], seg[9], seg[10], seg[11],
                  &z[p.L]);
    int out_len = block->outsz[0];
    vexil::blas_copy(&out_len, seg[4], y1);
    if (p.B > 1) vexil::blas_copy(&out_len, seg[10], y2);
    vexil::give_back_scratch(block);
}

}  // namespace

extern "C" {

void gensymb(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    const ShaperParams p = read_params(block->ipar);
    if (block->ipar[7] != 0) {
        counter_mode(block, p);
    } else {
        block_mode(block, p);
    }
}

}  // extern "C"
