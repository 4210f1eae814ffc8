// fftcmplx: the discrete Fourier transform of a complex vector held as two
// ports, done in place in the outputs by one of the host's FFT routines.
#include <algorithm>
#include <cstdint>

#include "frame/blas_copy.h"
#include "frame/layout.h"
#include "frame/scratch_area.h"
#include "slots/dsp.h"
#include "vexil.h"
#include "vexil_common/fft_lengths.h"
#include "vexil_platform.h"

namespace {

using vexil::holds;
// The work length is read only by the mixed-radix routine.
namespace slot = vexil::slots::fftcmplx;
enum FftRoutine { kRadix842 = 0, kMixedRadix = 1 };
enum FftPort { kRealPart = 0, kImaginaryPart = 1, kFftPorts = 2 };

// The work array holds ints, taken from the host as 8 bytes each.
constexpr int64_t kWorkEntryBytes = 8;

// Direction codes 0 and -1 ask for the direct transform, any other value
// for the inverse.
bool wants_direct(int direction) { return direction == 0 || direction == -1; }

// n values on both inputs and both outputs, the direction and routine in
// ipar, and for the mixed-radix routine a work length the host can be asked
// for: at least one entry, and no more bytes than an int counts.
bool transform_fits(const scicos_block *block) {
    if (!holds(block->nipar, slot::kRoutine + 1) || !vexil::has_ports(block, kFftPorts, kFftPorts))
        return false;
    const int n = vexil::input_size(block, kRealPart);
    if (n < 0 || !holds(vexil::input_size(block, kImaginaryPart), n) ||
        !holds(vexil::output_size(block, kRealPart), n) ||
        !holds(vexil::output_size(block, kImaginaryPart), n))
        return false;
    if (block->ipar[slot::kRoutine] != kMixedRadix) return true;
    // A work array shorter than the factorisation routine d gives for n
    // would have the host's routine refuse the call, after the copies are
    // written: refused here, before anything is.
    const int needed = vexil::mixed_radix_work_length(n);
    return holds(block->nipar, slot::kWorkLength + 1) && needed >= 0 &&
           block->ipar[slot::kWorkLength] >= std::max(1, needed) &&
           vexil::scratch_bytes(1, block->ipar[slot::kWorkLength]) >= 0;
}

void radix842_in_place(int n, bool direct, double *re, double *im) {
    int inv = direct ? 0 : 1;
    int ierr = 0;
    fft842_(&inv, &n, re, im, &ierr);
}

// The mixed-radix routine needs an integer work array of lw entries, taken
// from the host for the length of the call.
void mixed_radix_in_place(scicos_block *block, int n, bool direct, double *re, double *im) {
    int *lw = &block->ipar[slot::kWorkLength];
    void *work = vexil::take_scratch(block, kWorkEntryBytes * *lw);
    if (work == nullptr) return;
    int one_segment = 1, one_span = 1;
    int sign = direct ? -1 : 1;
    int ierr = 0;
    dfft2_(re, im, &one_segment, &n, &one_span, &sign, &ierr, static_cast<int *>(work), lw);
    vexil::give_back_scratch(block);
    // Refused all the same, the routine leaves the copies, which are no
    // transform: reported, not passed on.
    if (ierr != VEXIL_HOST_ROUTINE_DONE) vexil::refuse_layout();
}

}  // namespace

extern "C" {

// No job test: the block transforms on every call.
void fftcmplx(scicos_block *block, int flag) {
    (void)flag;
    if (!transform_fits(block)) return vexil::refuse_layout();
    int n = vexil::input_size(block, kRealPart);
    double *re = block->outptr[kRealPart];
    double *im = block->outptr[kImaginaryPart];
    vexil::blas_copy(&n, block->inptr[kRealPart], re);
    vexil::blas_copy(&n, block->inptr[kImaginaryPart], im);
    const bool direct = wants_direct(block->ipar[slot::kDirection]);
    switch (block->ipar[slot::kRoutine]) {
        case kRadix842: radix842_in_place(n, direct, re, im); break;
        case kMixedRadix: mixed_radix_in_place(block, n, direct, re, im); break;
        default: break;  // the outputs stay copies of the inputs
    }
}

}  // extern "C"
