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
#include <string>
#include <utility>

#include "fft_copies.hpp"
#include "fft_plans.hpp"
#include "fft_wisdom.hpp"
#include "vexil_common/fft_lengths.h"
#include "vexil_host_control.hpp"
#include "vexil_host_fft.h"
#include "vexil_types.h"

namespace {

using vexil::host::fft::copy_pair;
using vexil::host::fft::copy_pair_divided;
using vexil::host::fft::copy_pair_scaled;
using vexil::host::fft::deinterleave;
using vexil::host::fft::deinterleave_divided;
using vexil::host::fft::deinterleave_scaled;
using vexil::host::fft::imaginary_half;
using vexil::host::fft::interleave;
using vexil::host::fft::real_half;
using vexil::host::fft::Shape;
using vexil::host::fft::split_layout;
using vexil::host::fft::TransformBuffers;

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

// Each thread transforms out of place into buffers of its own, in the
// layout its shape takes (split_layout), so that a shape always runs the
// same algorithm.  The split transform reads callers' arrays of another
// alignment than the buffers' through copies in the halves of `in`, so
// that they run the same plan.
//
// What a thread keeps between its transforms: its buffers, the plans it has
// used (so that a simulation calling the same transform again takes no
// lock), and the last two of them with their shapes, which a diagram
// transforming one length at every activation, or one length both ways (a
// direct transform and an inverse one), finds without a search.  One
// thread_local object: one look-up of the thread's storage per call.
struct RecentPlan {
    Shape shape{};
    fftw_plan plan = nullptr;  // null until the thread has used a plan
};

struct ThreadState {
    TransformBuffers buffers;
    std::map<Shape, fftw_plan> known;
    RecentPlan recent[2];  // the latest first
};

ThreadState &thread_state() {
    thread_local ThreadState state;
    return state;
}

// Plans come from the host's wisdom (fft_wisdom.hpp), measured ahead of
// time and fixed: the same algorithm in every process, hence the same bits
// in every run, on every thread and on every rank of an MPI job.  A shape
// the wisdom lacks is planned by FFTW's estimate, as fixed a choice.  A
// process that asks for measured plans gets transforms up to this many
// values planned by measuring candidate algorithms (FFTW_MEASURE), once
// per shape and process: the choice is then made by timing, so two
// processes may choose different algorithms whose results differ in the
// last places.  Beyond this size measuring would cost more than most
// simulations spend transforming.
constexpr int64_t kLargestMeasuredTotal = int64_t{1} << 16;

fftw_plan fixed_plan(const Shape &shape, const TransformBuffers &buffers) {
    if (fftw_plan plan = vexil::host::fft::plan_from_wisdom(shape, buffers)) return plan;
    if (vexil::host::fft::is_wisdom_shape(shape)) vexil::host::fft::note_estimated(shape);
    return vexil::host::fft::new_plan(shape, buffers, vexil::host::fft::kEstimateFlags);
}

// An out-of-place plan for the shape, made on the calling thread's buffers.
fftw_plan shared_plan_for(const Shape &shape, const TransformBuffers &buffers) {
    // The planner is FFTW's, shared with every other user in the process
    // (the companion kernels plan their convolutions on the simulation
    // threads too): the host's own lock alone cannot keep them apart.
    vexil_host_make_fft_planner_safe();
    PlanCache &cache = plan_cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    auto found = cache.plans.find(shape);
    if (found != cache.plans.end()) return found->second;
    fftw_plan plan = shape.measured ? vexil::host::fft::new_plan(shape, buffers, FFTW_MEASURE)
                                    : fixed_plan(shape, buffers);
    if (plan != nullptr) cache.plans.emplace(shape, plan);
    return plan;
}

// One of the thread's last two plans, else one it has used, else the
// shared cache's.
fftw_plan plan_for(const Shape &shape, ThreadState &state) {
    RecentPlan *recent = state.recent;
    if (recent[0].plan != nullptr && recent[0].shape == shape) return recent[0].plan;
    if (recent[1].plan != nullptr && recent[1].shape == shape) {
        std::swap(recent[0], recent[1]);
        return recent[0].plan;
    }
    auto found = state.known.find(shape);
    fftw_plan plan = found != state.known.end() ? found->second
                                                : shared_plan_for(shape, state.buffers);
    if (plan == nullptr) return nullptr;
    if (found == state.known.end()) state.known.emplace(shape, plan);
    recent[1] = recent[0];
    recent[0] = RecentPlan{shape, plan};
    return plan;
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

// FFTW runs a split plan only on arrays whose imaginary parts lie as far
// from the real ones as in the arrays it was planned on (the halves of a
// buffer): callers' arrays lie anywhere, so they are copied into the halves
// of `in`.
void split_transform(fftw_plan plan, const Shape &shape, TransformBuffers &buffers, double *re,
                     double *im) {
    const int64_t n = shape.length;
    double *in_re = real_half(buffers.in), *in_im = imaginary_half(buffers.in, n);
    double *out_re = real_half(buffers.out), *out_im = imaginary_half(buffers.out, n);
    copy_pair(re, im, in_re, in_im, n);
    if (!shape.inverse) {
        fftw_execute_split_dft(plan, in_re, in_im, out_re, out_im);
        copy_pair(out_re, out_im, re, im, n);
    } else {
        fftw_execute_split_dft(plan, in_im, in_re, out_im, out_re);
        if (has_single_bit(n))
            copy_pair_scaled(out_re, out_im, 1.0 / static_cast<double>(n), re, im, n);
        else
            copy_pair_divided(out_re, out_im, static_cast<double>(n), re, im, n);
    }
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

std::string fft_plan_note() { return fft::estimate_note(); }

}  // namespace vexil::host
