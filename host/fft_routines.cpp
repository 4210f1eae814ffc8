// The host's FFT routines, fft842_ and dfft2_, on FFTW, with one cached
// plan per transform shape and direction.
#include <fftw3.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>

#include "vexil_host_fft.h"

namespace {

constexpr int kRefused = 1;
constexpr int kLargestRadix842Length = 1 << 15;

// A transform shape: `segments` segments of `length` values, consecutive
// values of one transform `span` apart, in one direction.
struct Shape {
    int64_t length, segments, span;
    bool inverse;
    int64_t total() const { return length * segments * span; }
    bool operator<(const Shape &o) const {
        return std::tie(length, segments, span, inverse) <
               std::tie(o.length, o.segments, o.span, o.inverse);
    }
};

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

// Each thread transforms in a buffer of interleaved complex values of its
// own.  The callers' two arrays could serve FFTW's split transform directly
// only if the distance between them were the one the plan was made with;
// the buffer, from fftw_malloc, always has the alignment the plans assume.
struct TransformBuffer {
    fftw_complex *data = nullptr;
    int64_t capacity = 0;
    ~TransformBuffer() { fftw_free(data); }
    fftw_complex *reserve(int64_t count) {
        if (count > capacity) {
            fftw_free(data);
            data = static_cast<fftw_complex *>(
                fftw_malloc(static_cast<size_t>(count) * sizeof(fftw_complex)));
            capacity = data != nullptr ? count : 0;
        }
        return data;
    }
};

fftw_complex *transform_buffer(int64_t count) {
    thread_local TransformBuffer buffer;
    return buffer.reserve(count);
}

// An in-place plan for the shape, made on a buffer of the calling thread:
// FFTW_ESTIMATE never writes it while planning.
fftw_plan shared_plan_for(const Shape &shape, fftw_complex *buffer) {
    // The planner is FFTW's, shared with every other user in the process
    // (the companion kernels plan their convolutions on the simulation
    // threads too): the host's own lock alone cannot keep them apart.
    static std::once_flag planner_made_safe;
    std::call_once(planner_made_safe, [] { fftw_make_planner_thread_safe(); });
    PlanCache &cache = plan_cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    auto found = cache.plans.find(shape);
    if (found != cache.plans.end()) return found->second;
    const fftw_iodim64 dim{shape.length, shape.span, shape.span};
    const fftw_iodim64 loops[2] = {
        {shape.segments, shape.length * shape.span, shape.length * shape.span},
        {shape.span, 1, 1}};
    fftw_plan plan = fftw_plan_guru64_dft(1, &dim, 2, loops, buffer, buffer,
                                          shape.inverse ? FFTW_BACKWARD : FFTW_FORWARD,
                                          FFTW_ESTIMATE);
    if (plan != nullptr) cache.plans.emplace(shape, plan);
    return plan;
}

// Each thread remembers the plans it has used, so that a simulation calling
// the same transform again takes no lock.
fftw_plan plan_for(const Shape &shape, fftw_complex *buffer) {
    thread_local std::map<Shape, fftw_plan> known;
    auto found = known.find(shape);
    if (found != known.end()) return found->second;
    fftw_plan plan = shared_plan_for(shape, buffer);
    if (plan != nullptr) known.emplace(shape, plan);
    return plan;
}

// Transforms re + i*im in place; the inverse is divided by the length.
// False, with the data left, when no buffer or plan could be had.
bool transform(const Shape &shape, double *re, double *im) {
    const int64_t total = shape.total();
    fftw_complex *buffer = transform_buffer(total);
    if (buffer == nullptr) return false;
    fftw_plan plan = plan_for(shape, buffer);
    if (plan == nullptr) return false;
    for (int64_t k = 0; k < total; ++k) {
        buffer[k][0] = re[k];
        buffer[k][1] = im[k];
    }
    fftw_execute_dft(plan, buffer, buffer);
    if (shape.inverse) {
        const double n = static_cast<double>(shape.length);
        for (int64_t k = 0; k < total; ++k) {
            re[k] = buffer[k][0] / n;
            im[k] = buffer[k][1] / n;
        }
    } else {
        for (int64_t k = 0; k < total; ++k) {
            re[k] = buffer[k][0];
            im[k] = buffer[k][1];
        }
    }
    return true;
}

bool is_radix842_length(int n) {
    return n >= 2 && n <= kLargestRadix842Length && (n & (n - 1)) == 0;
}

}  // namespace

extern "C" {

int vexil_host_dfft2_work_length(int n) {
    // The mixed-radix factorisation: factors 4 (from 16s), odd squares,
    // then one 2 of a remaining 4 and the remaining primes; the square
    // factors are used twice.  64-bit arithmetic keeps every int length
    // defined, 2^31 included.
    int64_t rest = n < 0 ? -static_cast<int64_t>(n) : n;
    if (rest == 0) return -1;
    if (rest == 1) return 0;
    int64_t factors[64];
    int count = 0;
    for (; rest % 16 == 0; rest /= 16) factors[count++] = 4;
    for (int64_t j = 3; j * j <= rest; j += 2)
        for (; rest % (j * j) == 0; rest /= j * j) factors[count++] = j;
    int squares = count;
    int64_t perm = 0;
    if (rest <= 4) {
        if (rest != 1) factors[count++] = rest;
    } else {
        if (rest % 4 == 0) {
            factors[count++] = 2;
            rest /= 4;
        }
        squares = count;
        perm = std::max<int64_t>(2 * squares + 2, rest - 1);
        // What is left has no square factor: trial division up to its
        // square root, and what remains above 1 is a prime.
        for (int64_t j = 2; j * j <= rest; j = (j + 1) / 2 * 2 + 1)
            if (rest % j == 0) {
                factors[count++] = j;
                rest /= j;
            }
        if (rest > 1) factors[count++] = rest;
    }
    if (count <= squares + 1) perm = count + squares + 1;
    if (count + squares > 15) return -1;
    const int64_t largest = *std::max_element(factors, factors + count);
    // A prime length near 2^31 needs more than an int can count: only the
    // largest int passes then.
    return static_cast<int>(std::min<int64_t>(8 * largest + perm + 14, INT32_MAX));
}

void fft842_(int *inv, int *n, double *re, double *im, int *ierr) {
    if (!is_radix842_length(*n)) {
        *ierr = kRefused;
        return;
    }
    *ierr = transform(Shape{*n, 1, 1, *inv != 0}, re, im) ? 0 : kRefused;
}

void dfft2_(double *a, double *b, int *nseg, int *n, int *nspn, int *isn, int *ierr,
            int *iw, int *lw) {
    const int needed = *n >= 1 ? vexil_host_dfft2_work_length(*n) : -1;
    if (needed < 0 || *lw < needed || *nseg < 1 || *nspn < 1 || *isn == 0) {
        *ierr = kRefused;
        return;
    }
    *ierr = transform(Shape{*n, *nseg, *nspn, *isn > 0}, a, b) ? 0 : kRefused;
}

}  // extern "C"
