// M-PSK baseband receiver: matched filter, integrate and dump, sign decision
// and rate reduction on each of the I and Q channels, then the PSK decision,
// all by companion kernels working in a per-call scratch area of 12 segments.
#include "frame/frame.h"
#include "frame/host_services.h"
#include "frame/scratch_area.h"
#include "vexil.h"
#include "vexil_lib.h"

namespace {

constexpr int kReceiverSegments = 12;

// The block copies n samples and L coefficients into segments and reads its
// m symbols from them: a segment shorter than any of these would make the
// kernels work past the area.
bool receiver_fits(int n, int m, int L, int N) {
    return L >= 0 && n >= 0 && m >= 0 && n <= N && L <= N && m <= N &&
           vexil::scratch_bytes(kReceiverSegments, N) >= 0;
}

}  // namespace

extern "C" {

// Segment use (I channel / Q channel):
//   0 / 6   input copy; 0 then holds the I integrator output and the reduced
//           I signal
//   2 / 8   coefficient copies; once the I filter has run, 2 holds the Q
//           integrator output and then the reduced Q signal
//   4 / 10  filter output, then sign decisions
//   1, 3, 5 / 7, 9, 11  filter scratch
void mpskrec(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS && flag != VEXIL_JOB_REINIT) return;
    const int *ipar = block->ipar;
    int n = block->insz[0];
    int m = block->outsz[0];
    int L = ipar[0];
    int N = ipar[1];
    int F = ipar[2];
    int P = ipar[3];
    int K = ipar[4];
    int M = ipar[5];
    if (!receiver_fits(n, m, L, N)) {
        set_block_error(vexil::kParameterOutOfRange);
        return;
    }
    double *h = block->rpar;
    double r = block->rpar[L];
    double a = block->rpar[L + 1];
    double *z = block->z;

    double *area = vexil::take_scratch(block, vexil::scratch_bytes(kReceiverSegments, N));
    if (area == nullptr) return;
    double *seg[kReceiverSegments];
    for (int k = 0; k < kReceiverSegments; ++k) seg[k] = area + static_cast<long>(k) * N;

    vexil::blas_copy(&n, block->inptr[0], seg[0]);
    vexil::blas_copy(&n, block->inptr[1], seg[6]);
    vexil::blas_copy(&L, h, seg[2]);
    vexil::blas_copy(&L, h, seg[8]);

    convolr_c(&n, &L, &N, seg[0], seg[1], seg[2], seg[3], seg[4], seg[5], &z[0]);
    convolr_c(&n, &L, &N, seg[6], seg[7], seg[8], seg[9], seg[10], seg[11], &z[L]);
    intsym_c(&n, &F, &P, &r, seg[4], seg[0], &z[2 * L]);
    intsym_c(&n, &F, &P, &r, seg[10], seg[2], &z[2 * L + 1]);
    comp_c(&n, &a, seg[0], seg[4]);
    comp_c(&n, &a, seg[2], seg[10]);
    sousecht_c(&n, &F, &K, seg[4], seg[0]);
    sousecht_c(&n, &F, &K, seg[10], seg[2]);
    demodpsk_c(&m, &M, seg[0], seg[2], block->outptr[0]);

    vexil::give_back_scratch(block);
}

}  // extern "C"
