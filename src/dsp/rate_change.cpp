// Sample-rate change: oversampling (surecht), undersampling (sousecht),
// repetition of a pair of vectors (surechfft), and the joining of
// consecutive blocks with an overlap (overlap, overlaprsr).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "frame/frame.h"
#include "frame/host_services.h"
#include "vexil.h"
#include "vexil_lib.h"

namespace {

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
    if (vexil::to_int(block->z[0]) == L) {
        block->z[0] = 1.0;
        copy_samples(n, block->inptr[0], y);
        return;
    }
    std::fill(y, y + n, 0.0);
    block->z[0] = block->z[0] + 1;
}

// The kernel places each sample at k mod L in its group of L (zero
// insertion) or repeats it L times (hold): n*L values, which the output must
// hold.  A negative phase from the initial state is passed as its
// non-negative residue, the same place in the group.
void kernel_oversampling(scicos_block *block, int mode, int L, int n) {
    if (L < 1 || block->nz < 1 ||
        static_cast<int64_t>(n) * L > static_cast<int64_t>(block->outsz[0]))
        return;
    int kernel_mode = mode - kKernelZeroInsertion;
    int count = n, factor = L;
    int phase = vexil::to_int(block->z[0]);
    if (phase < 0) phase = (phase % L + L) % L;
    surecht_c(&kernel_mode, &count, &factor, &phase, block->inptr[0], block->outptr[0]);
}

// How many values the undersampling kernel writes: x[k], x[k+L], ... below n.
int64_t undersampled_count(int64_t n, int64_t L, int64_t k) {
    return k < n ? (n - k + L - 1) / L : 0;
}

// Fills `capacity` values (at most m*n) with copies of u[0..n-1] one after
// the other.
void repeat_into(const double *u, int64_t n, int64_t m, int64_t capacity, double *y) {
    const int64_t total = std::min(m * n, capacity);
    for (int64_t written = 0; written < total;) {
        const int64_t count = std::min(n, total - written);
        std::memcpy(y + written, u, static_cast<size_t>(count) * sizeof(double));
        written += count;
    }
}

}  // namespace

extern "C" {

void surecht(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    const int L = block->ipar[0];
    const int mode = block->ipar[1];
    const int n = block->insz[0];
    switch (mode) {
        case kCountedZeroInsertion:
            if (block->nz >= 1 && n <= block->outsz[0]) counted_zero_insertion(block, L, n);
            break;
        case kCopy:
            if (n <= block->outsz[0]) copy_samples(n, block->inptr[0], block->outptr[0]);
            break;
        case kKernelZeroInsertion:
        case kKernelHold: kernel_oversampling(block, mode, L, n); break;
        default: break;
    }
}

// Keeps x[k], x[k+L], ...; the phase k stays what the initial state set.  A
// factor below 1 or a negative phase has no such samples (and would send
// the kernel on without end or before the input): nothing is done, and so
// when the output cannot hold what the kernel writes.
void sousecht(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS || block->nz < 1) return;
    int n = block->insz[0];
    int L = block->ipar[0];
    int k = vexil::to_int(block->z[0]);
    if (L < 1 || k < 0 || undersampled_count(n, L, k) > block->outsz[0]) return;
    sousecht_c(&n, &L, &k, block->inptr[0], block->outptr[0]);
}

// No job test: outputs 0 and 1 are m copies of inputs 0 and 1 (each of
// insz[0] values), as far as each output reaches.
void surechfft(SCICOS_ARGLIST_PARAMS) {
    const int64_t m = ipar[0];
    const int64_t n = insz[0];
    if (m <= 0 || n <= 0) return;
    repeat_into(inptr[0], n, m, outsz[0], outptr[0]);
    repeat_into(inptr[1], n, m, outsz[1], outptr[1]);
}

// The input is a block of ny samples followed by a tail of nz; the output is
// the block plus the tail kept from the previous activation.  The tail must
// fit under the block and in the input, or the block does nothing.
void overlap(scicos_block *block, int flag) {
    int ny = block->outsz[0];
    int nz = block->nz;
    if (nz > ny || static_cast<int64_t>(ny) + nz > block->insz[0]) return;
    const double *u = block->inptr[0];
    if (flag == VEXIL_JOB_OUTPUTS) {
        double *y = block->outptr[0];
        vexil::blas_copy(&ny, u, y);
        for (int i = 0; i < nz; ++i) y[i] = block->z[i] + u[i];
    } else if (flag == VEXIL_JOB_STATE_UPDATE) {
        vexil::blas_copy(&nz, u + ny, block->z);
    }
}

// The kernel outputs the kept state followed by the input (nz + n values)
// and keeps the last nz of them.
void overlaprsr(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    int n = block->insz[0];
    int nz = block->nz;
    if (static_cast<int64_t>(n) + nz > block->outsz[0]) return;
    overlaprsr_c(&n, &nz, block->inptr[0], block->outptr[0], block->z);
}

}  // extern "C"
