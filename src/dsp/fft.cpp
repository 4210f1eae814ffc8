// fftcmplx: the discrete Fourier transform of a complex vector held as two
// ports, done in place in the outputs by one of the host's FFT routines.
#include <cstdint>

#include "frame/scratch_area.h"
#include "frame/host_fft.h"
#include "frame/host_services.h"
#include "vexil.h"

namespace {

enum FftRoutine { kRadix842 = 0, kMixedRadix = 1 };

// Direction codes 0 and -1 ask for the direct transform, any other value
// for the inverse.
bool wants_direct(int direction) { return direction == 0 || direction == -1; }

void radix842_in_place(int n, bool direct, double *re, double *im) {
    int inv = direct ? 0 : 1;
    int ierr = 0;
    fft842_(&inv, &n, re, im, &ierr);
}

// The mixed-radix routine needs an integer work array of lw entries, taken
// from the host as 8*lw bytes for the length of the call.
void mixed_radix_in_place(scicos_block *block, int n, bool direct, double *re, double *im) {
    int *lw = &block->ipar[2];
    void *work = vexil::take_scratch(block, 8 * static_cast<int64_t>(*lw));
    if (work == nullptr) return;
    int one_segment = 1, one_span = 1;
    int sign = direct ? -1 : 1;
    int ierr = 0;
    dfft2_(re, im, &one_segment, &n, &one_span, &sign, &ierr, static_cast<int *>(work), lw);
    vexil::give_back_scratch(block);
}

}  // namespace

extern "C" {

// No job test: the block transforms on every call.
void fftcmplx(scicos_block *block, int flag) {
    int n = block->insz[0];
    double *re = block->outptr[0];
    double *im = block->outptr[1];
    vexil::blas_copy(&n, block->inptr[0], re);
    vexil::blas_copy(&n, block->inptr[1], im);
    const bool direct = wants_direct(block->ipar[0]);
    switch (block->ipar[1]) {
        case kRadix842: radix842_in_place(n, direct, re, im); break;
        case kMixedRadix: mixed_radix_in_place(block, n, direct, re, im); break;
        default: break;  // the outputs stay copies of the inputs
    }
}

}  // extern "C"
