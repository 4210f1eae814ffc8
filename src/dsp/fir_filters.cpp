// FIR filters: a bank of channel filters side by side (nfilter), a set of
// filters used in turn (nfilter2), and block convolution through a work
// area (convol).  The arithmetic is the companion's nfilter_c and
// convolr_c; the blocks lay out the slices each call works on.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "frame/scratch_area.h"
#include "frame/frame.h"
#include "frame/host_services.h"
#include "vexil.h"
#include "vexil_lib.h"

namespace {

constexpr int kConvolSegments = 6;

// The bank's layout must stay inside the block's buffers: coefficient
// counts and sample counts are not negative, the states of all channels fit
// in z, and the samples of all channels fit in the ports.  (Coefficients are
// laid out like the states.)
bool bank_fits(const scicos_block *block, int n) {
    const int *nb_coef = block->ipar + 1;
    const int *sz = block->ipar + 1 + n;
    int64_t coefficients = 0, samples = 0;
    for (int i = 0; i < n; ++i) {
        if (nb_coef[i] < 0 || sz[i] < 0) return false;
        coefficients += nb_coef[i];
        samples += sz[i];
    }
    return coefficients <= block->nz && samples <= block->insz[0] &&
           samples <= block->outsz[0];
}

// The filter index kept in the last state; a value outside 0..n-1 (only a
// wrong initial state gives one) is read as 0.
int current_filter(const scicos_block *block, int n) {
    const int k = vexil::to_int(block->z[block->nz - 1]);
    return (k >= 0 && k < n) ? k : 0;
}

// Offset of filter k's coefficients and state, or -1 when filter k does not
// fit in the states before the index.
int64_t filter_offset(const scicos_block *block, int k) {
    const int *nb_coef = block->ipar + 1;
    int64_t ptrz = 0;
    for (int m = 0; m <= k; ++m) {
        if (nb_coef[m] < 0) return -1;
        if (m < k) ptrz += nb_coef[m];
    }
    return ptrz + nb_coef[k] <= block->nz - 1 ? ptrz : -1;
}

}  // namespace

extern "C" {

void nfilter(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS && flag != VEXIL_JOB_REINIT) return;
    const int n = block->ipar[0];
    if (n <= 0 || !bank_fits(block, n)) return;
    int *nb_coef = block->ipar + 1;
    int *sz = block->ipar + 1 + n;
    int64_t cof = 0, sof = 0;
    for (int i = 0; i < n; ++i) {
        nfilter_c(&sz[i], &nb_coef[i], block->inptr[0] + sof, block->rpar + cof,
                  block->outptr[0] + sof, block->z + cof);
        cof += nb_coef[i];
        sof += sz[i];
    }
}

void nfilter2(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    const int n = block->ipar[0];
    if (n <= 0 || block->nz < 1) return;
    const int k = current_filter(block, n);
    int *nb_coef = block->ipar + 1;
    int *sz = block->ipar + 1 + n;
    const int64_t ptrz = filter_offset(block, k);
    if (ptrz < 0 || *sz < 0 || *sz > block->insz[0] || *sz > block->outsz[0]) return;
    std::fprintf(stderr, "flag=%d,t=%f,nb_coef[%d]=%d,sz[%d]=%d,ptrz=%d\n", 1,
                 get_scicos_time(), k, nb_coef[k], 0, *sz, static_cast<int>(ptrz));
    nfilter_c(sz, &nb_coef[k], block->inptr[0], block->rpar + ptrz, block->outptr[0],
              block->z + ptrz);
    block->z[block->nz - 1] = (k + 1 < n) ? k + 1 : 0;
}

void convol(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    int *N = &block->ipar[0];
    // Input, coefficients and result each live in one segment of N values:
    // a shorter segment is refused before anything is written.
    if (*N < std::max({block->insz[0], block->nz, block->outsz[0]})) {
        set_block_error(vexil::kParameterOutOfRange);
        return;
    }
    const int64_t segment = *N;
    double *area = vexil::take_scratch(block, vexil::scratch_bytes(kConvolSegments, segment));
    if (area == nullptr) return;
    double *A[kConvolSegments];
    for (int k = 0; k < kConvolSegments; ++k) A[k] = area + k * segment;
    vexil::blas_copy(&block->insz[0], block->inptr[0], A[0]);
    vexil::blas_copy(&block->nz, block->rpar, A[2]);
    convolr_c(&block->insz[0], &block->nz, N, A[0], A[1], A[2], A[3], A[4], A[5], block->z);
    vexil::blas_copy(&block->outsz[0], A[4], block->outptr[0]);
    vexil::give_back_scratch(block);
}

}  // extern "C"
