// The host's FFT routines, fft842_ and dfft2_, on FFTW, with one cached
// plan per transform shape and direction.
#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <tuple>
#include <utility>

#include "vexil_common/fft_lengths.h"
#include "vexil_host_control.hpp"
#include "vexil_host_fft.h"
#include "vexil_types.h"

namespace {

// A transform shape: `segments` segments of `length` values, consecutive
// values of one transform `span` apart, in one direction.
struct Shape {
    int64_t length, segments, span;
    bool inverse;
    bool measured;  // planned by measuring (see kLargestMeasuredTotal)
    int64_t total() const { return length * segments * span; }
    bool operator<(const Shape &o) const {
        return std::tie(length, segments, span, inverse, measured) <
               std::tie(o.length, o.segments, o.span, o.inverse, o.measured);
    }
    bool operator==(const Shape &o) const = default;
};

// Whether plans are measured: off unless the process asks for it
// (vexil::host::set_measured_fft_plans), so that a transform gives the same
// bits in every run and every process.  Process-wide, read at each call.
std::atomic<bool> measured_plans{false};

// Plans live for the whole process: the cache is never destroyed, so no
// thread can meet a destroyed plan at exit.  FFTW's planner is not
// reentrant, hence the mutex; executing a plan on new arrays is.
struct PlanCache {
    std::mutex lock;
    std::map<Shape, fftw_plan> plans;
};

PlanCache &plan_cache() {
    static PlanCache *cache = new PlanCache;
    return *cache;
}

// Each thread transforms out of place into buffers of its own, in one of
// two layouts chosen by the shape alone (split_layout), so that a shape
// always runs the same algorithm.  Interleaved: the callers' two arrays are
// gathered into a buffer of complex values, transformed into a second one
// and scattered back.  Split: FFTW's split-array transform reads the
// callers' arrays themselves and writes the two halves of `out`, which are
// copied back: one pass over the data fewer.  Buffers from fftw_malloc
// always have the alignment the plans assume; the split transform reads
// callers' arrays of another alignment through copies in the halves of
// `in`, so that they run the same plan.
struct TransformBuffers {
    fftw_complex *in = nullptr;
    fftw_complex *out = nullptr;
    int64_t capacity = 0;
    ~TransformBuffers() { release(); }
    void release() {
        fftw_free(in);
        fftw_free(out);
        in = out = nullptr;
        capacity = 0;
    }
    bool reserve(int64_t count) {
        if (count <= capacity) return true;
        release();
        const size_t bytes = static_cast<size_t>(count) * sizeof(fftw_complex);
        in = static_cast<fftw_complex *>(fftw_malloc(bytes));
        out = static_cast<fftw_complex *>(fftw_malloc(bytes));
        if (in == nullptr || out == nullptr) {
            release();
            return false;
        }
        capacity = count;
        return true;
    }
};

// What a thread keeps between its transforms: its buffers, the plans it has
// used (so that a simulation calling the same transform again takes no
// lock), and the last of them with its shape, which a block transforming
// the same length at every activation finds without a search.  One
// thread_local object: one look-up of the thread's storage per call.
struct ThreadState {
    TransformBuffers buffers;
    std::map<Shape, fftw_plan> known;
    Shape last_shape{};
    fftw_plan last_plan = nullptr;  // null until the thread has a plan
};

ThreadState &thread_state() {
    thread_local ThreadState state;
    return state;
}

// Plans come from FFTW's estimate by default: the same algorithm in every
// process, hence the same bits in every run, on every thread and on every
// rank of an MPI job.  A process that asks for measured plans gets
// transforms up to this many values planned by measuring candidate
// algorithms (FFTW_MEASURE), once per shape and process: faster (about a
// third here), but the choice is made by timing, so two processes may
// choose different algorithms whose results differ in the last places.
// Beyond this size measuring would cost more than most simulations spend
// transforming, and the estimate is used either way.
constexpr int64_t kLargestMeasuredTotal = int64_t{1} << 16;

// FFTW's split-array codelets are vectorised, and beat the interleaved
// transform with its gathering and scattering for one contiguous transform
// of 64 to 2048 values (by 10 to 20 % here); from 4096 on its plans lose
// to the interleaved ones, and below 64 the interleaved codelets win.
// Strided and segmented transforms stay interleaved.  A rule on the shape,
// never a timing, so that a shape runs the same algorithm everywhere.
bool split_layout(const Shape &shape) {
    return shape.segments == 1 && shape.span == 1 && shape.length >= 64 && shape.length <= 2048;
}

// The halves of a buffer of n complex values, as split arrays; with n even
// (every split length is) both halves keep the buffer's alignment.
double *real_half(fftw_complex *buffer) { return reinterpret_cast<double *>(buffer); }
double *imaginary_half(fftw_complex *buffer, int64_t n) { return real_half(buffer) + n; }

// The inverse transform as FFTW's split interface gives it: the direct one
// with real and imaginary parts exchanged, on the way in and out.
fftw_plan new_split_plan(const Shape &shape, const TransformBuffers &buffers, unsigned rigour) {
    const fftw_iodim64 dim{shape.length, 1, 1};
    double *in_re = real_half(buffers.in), *in_im = imaginary_half(buffers.in, shape.length);
    double *out_re = real_half(buffers.out), *out_im = imaginary_half(buffers.out, shape.length);
    if (shape.inverse) {
        std::swap(in_re, in_im);
        std::swap(out_re, out_im);
    }
    return fftw_plan_guru64_split_dft(1, &dim, 0, nullptr, in_re, in_im, out_re, out_im, rigour);
}

fftw_plan new_interleaved_plan(const Shape &shape, const TransformBuffers &buffers, unsigned rigour) {
    const fftw_iodim64 dim{shape.length, shape.span, shape.span};
    const fftw_iodim64 loops[2] = {
        {shape.segments, shape.length * shape.span, shape.length * shape.span},
        {shape.span, 1, 1}};
    return fftw_plan_guru64_dft(1, &dim, 2, loops, buffers.in, buffers.out,
                                shape.inverse ? FFTW_BACKWARD : FFTW_FORWARD, rigour);
}

// An out-of-place plan for the shape.  Measuring runs transforms on the
// buffers it is given, so plans are made on the calling thread's buffers
// before the data is copied in, never on the callers' arrays.
fftw_plan shared_plan_for(const Shape &shape, const TransformBuffers &buffers) {
    // The planner is FFTW's, shared with every other user in the process
    // (the companion kernels plan their convolutions on the simulation
    // threads too): the host's own lock alone cannot keep them apart.
    static std::once_flag planner_made_safe;
    std::call_once(planner_made_safe, [] { fftw_make_planner_thread_safe(); });
    PlanCache &cache = plan_cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    auto found = cache.plans.find(shape);
    if (found != cache.plans.end()) return found->second;
    // FFTW answers a request from its wisdom when the process planned the
    // same problem more thoroughly before (a program measuring plans of its
    // own, or this host in measured mode): the estimate would then be a
    // timing's choice.  Conserving memory makes the estimate a problem of
    // its own, which such wisdom does not answer; it picks the same
    // algorithms as the bare estimate.
    const unsigned rigour = shape.measured ? FFTW_MEASURE : FFTW_ESTIMATE | FFTW_CONSERVE_MEMORY;
    fftw_plan plan = split_layout(shape) ? new_split_plan(shape, buffers, rigour)
                                         : new_interleaved_plan(shape, buffers, rigour);
    if (plan != nullptr) cache.plans.emplace(shape, plan);
    return plan;
}

// The thread's last plan, else one it has used, else the shared cache's.
fftw_plan plan_for(const Shape &shape, ThreadState &state) {
    if (state.last_plan != nullptr && state.last_shape == shape) return state.last_plan;
    auto found = state.known.find(shape);
    fftw_plan plan = found != state.known.end() ? found->second
                                                : shared_plan_for(shape, state.buffers);
    if (plan == nullptr) return nullptr;
    if (found == state.known.end()) state.known.emplace(shape, plan);
    state.last_shape = shape;
    state.last_plan = plan;
    return plan;
}

// The copies in and out of the buffers, at the vector width of the machine.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
void interleave(const double *re, const double *im, fftw_complex *to, int64_t total) {
    for (int64_t k = 0; k < total; ++k) {
        to[k][0] = re[k];
        to[k][1] = im[k];
    }
}

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
void deinterleave(const fftw_complex *from, double *re, double *im, int64_t total) {
    for (int64_t k = 0; k < total; ++k) {
        re[k] = from[k][0];
        im[k] = from[k][1];
    }
}

// The inverse of a power-of-two length: 1/n is then exact, so x * (1/n)
// rounds the same real number as x / n and gives the same bits, without a
// division per value (which costs more than the copy itself).
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
void deinterleave_scaled(const fftw_complex *from, double exact_reciprocal, double *re,
                         double *im, int64_t total) {
    for (int64_t k = 0; k < total; ++k) {
        re[k] = from[k][0] * exact_reciprocal;
        im[k] = from[k][1] * exact_reciprocal;
    }
}

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
void deinterleave_divided(const fftw_complex *from, double n, double *re, double *im,
                          int64_t total) {
    for (int64_t k = 0; k < total; ++k) {
        re[k] = from[k][0] / n;
        im[k] = from[k][1] / n;
    }
}

// The split transform's copies back into the callers' arrays.
void copy_back(const double *from, double *to, int64_t total) {
    std::copy(from, from + total, to);
}

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
void copy_back_scaled(const double *from, double exact_reciprocal, double *to, int64_t total) {
    for (int64_t k = 0; k < total; ++k) to[k] = from[k] * exact_reciprocal;
}

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
void copy_back_divided(const double *from, double n, double *to, int64_t total) {
    for (int64_t k = 0; k < total; ++k) to[k] = from[k] / n;
}

// The plan of a shape, or null when there is no memory for it (the plan
// caches are standard containers): an exception must never leave a C
// routine into the block that called it.
fftw_plan plan_or_null(const Shape &shape, ThreadState &state) {
    try {
        return plan_for(shape, state);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

bool has_single_bit(int64_t n) { return std::has_single_bit(static_cast<uint64_t>(n)); }

void interleaved_transform(fftw_plan plan, const Shape &shape, TransformBuffers &buffers,
                           double *re, double *im) {
    const int64_t total = shape.total();
    interleave(re, im, buffers.in, total);
    fftw_execute_dft(plan, buffers.in, buffers.out);
    if (!shape.inverse)
        deinterleave(buffers.out, re, im, total);
    else if (has_single_bit(shape.length))
        deinterleave_scaled(buffers.out, 1.0 / static_cast<double>(shape.length), re, im, total);
    else
        deinterleave_divided(buffers.out, static_cast<double>(shape.length), re, im, total);
}

void split_copy_back(const double *from, double *to, const Shape &shape) {
    const int64_t total = shape.total();
    if (!shape.inverse)
        copy_back(from, to, total);
    else if (has_single_bit(shape.length))
        copy_back_scaled(from, 1.0 / static_cast<double>(shape.length), to, total);
    else
        copy_back_divided(from, static_cast<double>(shape.length), to, total);
}

void split_transform(fftw_plan plan, const Shape &shape, TransformBuffers &buffers, double *re,
                     double *im) {
    const int64_t n = shape.length;
    // The plan was made on the buffers' alignment: arrays of another one
    // are read through copies.
    const double *from_re = re, *from_im = im;
    if (fftw_alignment_of(re) != 0 || fftw_alignment_of(im) != 0) {
        std::copy(re, re + n, real_half(buffers.in));
        std::copy(im, im + n, imaginary_half(buffers.in, n));
        from_re = real_half(buffers.in);
        from_im = imaginary_half(buffers.in, n);
    }
    // FFTW reads, but does not write, the input of an out-of-place plan
    // made without FFTW_DESTROY_INPUT.
    double *in_re = const_cast<double *>(from_re), *in_im = const_cast<double *>(from_im);
    double *out_re = real_half(buffers.out), *out_im = imaginary_half(buffers.out, n);
    if (!shape.inverse)
        fftw_execute_split_dft(plan, in_re, in_im, out_re, out_im);
    else
        fftw_execute_split_dft(plan, in_im, in_re, out_im, out_re);
    split_copy_back(out_re, re, shape);
    split_copy_back(out_im, im, shape);
}

// Transforms re + i*im in place; the inverse is divided by the length.
// False, with the data left, when no buffer or plan could be had.
bool transform(const Shape &shape, double *re, double *im) {
    ThreadState &state = thread_state();
    if (!state.buffers.reserve(shape.total())) return false;
    fftw_plan plan = plan_or_null(shape, state);
    if (plan == nullptr) return false;
    if (split_layout(shape))
        split_transform(plan, shape, state.buffers, re, im);
    else
        interleaved_transform(plan, shape, state.buffers, re, im);
    return true;
}

// The shape of a call, planned as the process asks.
Shape shape_of(int64_t length, int64_t segments, int64_t span, bool inverse) {
    Shape s{length, segments, span, inverse, false};
    s.measured = measured_plans.load(std::memory_order_relaxed) && s.total() <= kLargestMeasuredTotal;
    return s;
}


}  // namespace

extern "C" {

int vexil_host_dfft2_work_length(int n) { return vexil::mixed_radix_work_length(n); }

void fft842_(int *inv, int *n, double *re, double *im, int *ierr) {
    if (!vexil::is_radix842_length(*n)) {
        *ierr = VEXIL_HOST_ROUTINE_REFUSED;
        return;
    }
    *ierr = transform(shape_of(*n, 1, 1, *inv != 0), re, im) ? VEXIL_HOST_ROUTINE_DONE
                                                             : VEXIL_HOST_ROUTINE_REFUSED;
}

void dfft2_(double *a, double *b, int *nseg, int *n, int *nspn, int *isn, int *ierr,
            int *iw, int *lw) {
    const int needed = *n >= 1 ? vexil_host_dfft2_work_length(*n) : -1;
    if (needed < 0 || *lw < needed || *nseg < 1 || *nspn < 1 || *isn == 0) {
        *ierr = VEXIL_HOST_ROUTINE_REFUSED;
        return;
    }
    *ierr = transform(shape_of(*n, *nseg, *nspn, *isn > 0), a, b) ? VEXIL_HOST_ROUTINE_DONE
                                                                  : VEXIL_HOST_ROUTINE_REFUSED;
}

}  // extern "C"

namespace vexil::host {

void set_measured_fft_plans(bool measured) { measured_plans.store(measured); }

}  // namespace vexil::host
