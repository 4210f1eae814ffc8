// Sample-rate change: oversampling (surecht), undersampling (sousecht),
// repetition of a pair of vectors (surechfft), and the joining of
// consecutive blocks with an overlap (overlap, overlaprsr).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "frame/blas_copy.h"
#include "frame/layout.h"
#include "vexil.h"
#include "vexil_common/integers.h"
#include "vexil_lib.h"

namespace {

using vexil::holds;
using vexil::arglist_port_size;

// surecht and sousecht integer parameters; surecht reads a mode too.
enum RateInteger { kFactor = 0, kMode = 1 };
constexpr int kOversamplingIntegers = kMode + 1;
constexpr int kUndersamplingIntegers = kFactor + 1;
// Their one state: surecht's counter, which its kernel modes read as the
// phase, and sousecht's phase.
enum OversamplingState { kCounter = 0 };
enum UndersamplingState { kPhase = 0 };
constexpr int kRateStates = 1;

// surechfft integer parameters.
enum RepeatInteger { kCopies = 0, kRepeatIntegers = 1 };

enum OversamplingMode {
    kCountedZeroInsertion = 0,
    kCopy = 1,
    kKernelZeroInsertion = 2,
    kKernelHold = 3
};

void copy_samples(int64_t n, const double *from, double *to) {
    for (int64_t i = 0; i < n; ++i) to[i] = from[i];
}

// The input passes on the activation at which the counter has reached L,
// zeros on the others; the counter then restarts at 1.
void counted_zero_insertion(scicos_block *block, int L, int n) {
    double *y = block->outptr[0];
    double *counter = &block->z[kCounter];
    if (vexil::to_int(*counter) == L) {
        *counter = 1.0;
        copy_samples(n, block->inptr[0], y);
        return;
    }
    std::fill(y, y + n, 0.0);
    *counter = *counter + 1;
}

// The kernel places each sample at k mod L in its group of L (zero
// insertion) or repeats it L times (hold).  A negative phase from the
// initial state is passed as its non-negative residue, the same place in
// the group.
void kernel_oversampling(scicos_block *block, int mode, int L, int n) {
    int kernel_mode = mode - kKernelZeroInsertion;
    int count = n, factor = L;
    int phase = vexil::to_int(block->z[kCounter]);
    if (phase < 0) phase = (phase % L + L) % L;
    surecht_c(&kernel_mode, &count, &factor, &phase, block->inptr[0], block->outptr[0]);
}

// What each mode reads and writes: n values out for the counter and copy
// modes (the counter in z), n*L for the kernel modes, which also need a
// factor of at least 1.  Other modes touch nothing.
bool oversampling_fits(const scicos_block *block, int mode, int L, int n) {
    const int ny = vexil::output_size(block, 0);
    switch (mode) {
        case kCountedZeroInsertion: return holds(block->nz, kRateStates) && holds(ny, n);
        case kCopy: return holds(ny, n);
        case kKernelZeroInsertion:
        case kKernelHold:
            return L >= 1 && holds(block->nz, kRateStates) && holds(ny, int64_t{n} * L);
        default: return true;
    }
}

// How many values the undersampling kernel writes: x[k], x[k+L], ... below n.
int64_t undersampled_count(int64_t n, int64_t L, int64_t k) {
    return k < n ? (n - k + L - 1) / L : 0;
}

// Fills m*n values with copies of u[0..n-1] one after the other.
void repeat_into(const double *u, int64_t n, int64_t m, double *y) {
    for (int64_t r = 0; r < m; ++r)
        std::memcpy(y + r * n, u, static_cast<size_t>(n) * sizeof(double));
}

}  // namespace

extern "C" {

void surecht(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    if (!holds(block->nipar, kOversamplingIntegers) || !vexil::has_ports(block, 1, 1))
        return vexil::refuse_layout();
    const int L = block->ipar[kFactor];
    const int mode = block->ipar[kMode];
    const int n = vexil::input_size(block, 0);
    if (n < 0 || !oversampling_fits(block, mode, L, n)) return vexil::refuse_layout();
    switch (mode) {
        case kCountedZeroInsertion: counted_zero_insertion(block, L, n); break;
        case kCopy: copy_samples(n, block->inptr[0], block->outptr[0]); break;
        case kKernelZeroInsertion:
        case kKernelHold: kernel_oversampling(block, mode, L, n); break;
        default: break;
    }
}

// Keeps x[k], x[k+L], ...; the phase k stays what the initial state set.  A
// factor below 1 or a negative phase has no such samples (and would send
// the kernel on without end or before the input), and the output must hold
// what the kernel writes.
void sousecht(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    if (!holds(block->nipar, kUndersamplingIntegers) || !holds(block->nz, kRateStates) ||
        !vexil::has_ports(block, 1, 1))
        return vexil::refuse_layout();
    int n = vexil::input_size(block, 0);
    int L = block->ipar[kFactor];
    int k = vexil::to_int(block->z[kPhase]);
    if (n < 0 || L < 1 || k < 0 || undersampled_count(n, L, k) > vexil::output_size(block, 0))
        return vexil::refuse_layout();
    sousecht_c(&n, &L, &k, block->inptr[0], block->outptr[0]);
}

// No job test: outputs 0 and 1 are m copies of inputs 0 and 1 (each of
// insz[0] values); no copies for m <= 0.
void surechfft(SCICOS_ARGLIST_PARAMS) {
    if (!holds(*nipar, kRepeatIntegers) || !vexil::has_ports(nin, inptr, nout, outptr, 2, 2))
        return vexil::refuse_layout();
    const int64_t m = ipar[kCopies];
    const int64_t n = arglist_port_size(nin, insz, 0);
    if (n < 0 || !holds(arglist_port_size(nin, insz, 1), n)) return vexil::refuse_layout();
    if (m <= 0 || n == 0) return;
    if (!holds(arglist_port_size(nout, outsz, 0), m * n) ||
        !holds(arglist_port_size(nout, outsz, 1), m * n))
        return vexil::refuse_layout();
    repeat_into(inptr[0], n, m, outptr[0]);
    repeat_into(inptr[1], n, m, outptr[1]);
}

// The input is a block of ny samples followed by a tail of nz; the output is
// the block plus the tail kept from the previous activation.  The tail must
// fit under the block and in the input.
void overlap(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS && flag != VEXIL_JOB_STATE_UPDATE) return;
    if (!vexil::has_ports(block, 1, 1)) return vexil::refuse_layout();
    int ny = vexil::output_size(block, 0);
    int nz = block->nz;
    if (!holds(ny, nz) || !holds(vexil::input_size(block, 0), int64_t{ny} + nz))
        return vexil::refuse_layout();
    const double *u = block->inptr[0];
    if (flag == VEXIL_JOB_OUTPUTS) {
        double *y = block->outptr[0];
        vexil::blas_copy(&ny, u, y);
        for (int i = 0; i < nz; ++i) y[i] = block->z[i] + u[i];
    } else {
        vexil::blas_copy(&nz, u + ny, block->z);
    }
}

// The kernel outputs the kept state followed by the input (nz + n values)
// and keeps the last nz of them.
void overlaprsr(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    if (!vexil::has_ports(block, 1, 1)) return vexil::refuse_layout();
    int n = vexil::input_size(block, 0);
    int nz = block->nz;
    if (n < 0 || !holds(vexil::output_size(block, 0), int64_t{n} + nz))
        return vexil::refuse_layout();
    overlaprsr_c(&n, &nz, block->inptr[0], block->outptr[0], block->z);
}

}  // extern "C"
