// FIR filters: a bank of channel filters side by side (nfilter), a set of
// filters used in turn (nfilter2), and block convolution through a work
// area (convol).  The arithmetic is the companion's nfilter_c and
// convolr_c; the blocks lay out the slices each call works on.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "frame/blas_copy.h"
#include "frame/companion_status.h"
#include "frame/layout.h"
#include "frame/scratch_area.h"
#include "vexil.h"
#include "vexil_common/integers.h"
#include "vexil_lib.h"
#include "vexil_platform.h"

namespace {

using vexil::holds;
using vexil::room_of_lengths;

// nfilter and nfilter2 integer parameters: the count of channels (nfilter)
// or filters (nfilter2) first, then the taps of each, then the sample
// counts.
enum BankInteger { kChannels = 0, kFilters = 0, kFirstTaps = 1 };
inline int64_t first_samples(int n) { return int64_t{kFirstTaps} + n; }

// convol integer parameters.
enum ConvolInteger { kSegmentLength = 0, kConvolIntegers = 1 };

constexpr int kConvolSegments = 6;
enum ConvolSegment { kInputSegment = 0, kCoefficientSegment = 2, kResultSegment = 4 };

// The bank of n channels: taps and samples of every channel in ipar, their
// coefficients in rpar and states in z (laid out alike), the samples of all
// channels in the one input and output port.
bool bank_fits(const scicos_block *block, int n) {
    if (!holds(block->nipar, first_samples(n) + n) || !vexil::has_ports(block, 1, 1))
        return false;
    const vexil::LengthsRoom taps = room_of_lengths(block->ipar + kFirstTaps, n);
    const vexil::LengthsRoom samples = room_of_lengths(block->ipar + first_samples(n), n);
    return !taps.negative && !samples.negative && holds(block->nz, taps.room) &&
           holds(block->nrpar, taps.room) && holds(vexil::input_size(block, 0), samples.room) &&
           holds(vexil::output_size(block, 0), samples.room);
}

// n filters used in turn: their taps and the one sample count in ipar,
// coefficients in rpar, states in z before the index in the last entry.
bool filters_in_turn_fit(const scicos_block *block, int n) {
    if (!holds(block->nipar, first_samples(n) + 1) || !vexil::has_ports(block, 1, 1))
        return false;
    const vexil::LengthsRoom taps = room_of_lengths(block->ipar + kFirstTaps, n);
    const int samples = block->ipar[first_samples(n)];
    return !taps.negative && holds(block->nz - int64_t{1}, taps.room) &&
           holds(block->nrpar, taps.room) &&
           holds(vexil::input_size(block, 0), samples) &&
           holds(vexil::output_size(block, 0), samples);
}

// The filter index kept in the last state; a value outside 0..n-1 (only a
// wrong initial state gives one) is read as 0.
int current_filter(const scicos_block *block, int n) {
    const int k = vexil::to_int(block->z[block->nz - 1]);
    return (k >= 0 && k < n) ? k : 0;
}

// Input, coefficients and result each live in one segment of N values, and
// an area of no value at all is nothing to ask the host for.
bool convolution_fits(const scicos_block *block) {
    if (!holds(block->nipar, kConvolIntegers) || !vexil::has_ports(block, 1, 1)) return false;
    const int N = block->ipar[kSegmentLength];
    const int n = vexil::input_size(block, 0);
    const int ny = vexil::output_size(block, 0);
    return N >= 1 && holds(N, n) && holds(N, block->nz) && holds(N, ny) && holds(block->nrpar, block->nz) &&
           vexil::scratch_bytes(kConvolSegments, N) >= 0;
}

}  // namespace

extern "C" {

void nfilter(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS && flag != VEXIL_JOB_REINIT) return;
    if (!holds(block->nipar, 1)) return vexil::refuse_layout();
    const int n = block->ipar[kChannels];
    if (n == 0) return;  // an empty bank
    if (n < 0 || !bank_fits(block, n)) return vexil::refuse_layout();
    int *taps = block->ipar + kFirstTaps;
    int *samples = block->ipar + first_samples(n);
    int64_t cof = 0, sof = 0;
    for (int i = 0; i < n; ++i) {
        nfilter_c(&samples[i], &taps[i], block->inptr[0] + sof, block->rpar + cof,
                  block->outptr[0] + sof, block->z + cof);
        if (vexil::companion_failed()) return;
        cof += taps[i];
        sof += samples[i];
    }
}

void nfilter2(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    if (!holds(block->nipar, 1)) return vexil::refuse_layout();
    const int n = block->ipar[kFilters];
    if (n < 1 || !filters_in_turn_fit(block, n)) return vexil::refuse_layout();
    const int k = current_filter(block, n);
    int *taps = block->ipar + kFirstTaps;
    int *samples = block->ipar + first_samples(n);
    const int64_t ptrz = room_of_lengths(taps, k).room;
    std::fprintf(stderr, "flag=%d,t=%f,nb_coef[%d]=%d,sz[%d]=%d,ptrz=%d\n", 1,
                 get_scicos_time(), k, taps[k], 0, *samples, static_cast<int>(ptrz));
    nfilter_c(samples, &taps[k], block->inptr[0], block->rpar + ptrz, block->outptr[0],
              block->z + ptrz);
    if (vexil::companion_failed()) return;
    block->z[block->nz - 1] = (k + 1 < n) ? k + 1 : 0;
}

void convol(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    // A segment shorter than what is copied into it is refused before
    // anything is asked for or written.
    if (!convolution_fits(block)) return vexil::refuse_layout();
    int *N = &block->ipar[kSegmentLength];
    const int64_t segment = *N;
    double *area = vexil::take_scratch(block, vexil::scratch_bytes(kConvolSegments, segment));
    if (area == nullptr) return;
    double *A[kConvolSegments];
    for (int k = 0; k < kConvolSegments; ++k) A[k] = area + k * segment;
    vexil::blas_copy(&block->insz[0], block->inptr[0], A[kInputSegment]);
    vexil::blas_copy(&block->nz, block->rpar, A[kCoefficientSegment]);
    // The kernel leaves the result segment alone when it has no input or no
    // coefficient; the output then reads zeros, not what the host's
    // allocation held.
    std::fill(A[kResultSegment], A[kResultSegment] + segment, 0.0);
    convolr_c(&block->insz[0], &block->nz, N, A[0], A[1], A[2], A[3], A[4], A[5], block->z);
    // Without its own memory the kernel left the result segment as the host
    // handed it over: nothing of it may reach the output.
    if (!vexil::companion_failed())
        vexil::blas_copy(&block->outsz[0], A[kResultSegment], block->outptr[0]);
    vexil::give_back_scratch(block);
}

}  // extern "C"
