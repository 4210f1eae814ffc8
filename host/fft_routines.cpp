// The host's FFT routines, fft842_ and dfft2_, on FFTW's split-array
// transforms, with one cached plan per transform shape.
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

// A transform shape: `count` segments of `length` values, `span` apart.
struct Shape {
    int64_t length, segments, span;
    bool operator<(const Shape &o) const {
        return std::tie(length, segments, span) < std::tie(o.length, o.segments, o.span);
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

// An in-place direct plan for the shape, made on the caller's arrays:
// FFTW_ESTIMATE never writes them while planning, and FFTW_UNALIGNED lets
// the plan run later on arrays of any alignment.
fftw_plan plan_for(const Shape &shape, double *re, double *im) {
    PlanCache &cache = plan_cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    auto found = cache.plans.find(shape);
    if (found != cache.plans.end()) return found->second;
    const fftw_iodim64 dim{shape.length, shape.span, shape.span};
    const fftw_iodim64 loops[2] = {
        {shape.segments, shape.length * shape.span, shape.length * shape.span},
        {shape.span, 1, 1}};
    fftw_plan plan = fftw_plan_guru64_split_dft(1, &dim, 2, loops, re, im, re, im,
                                                FFTW_ESTIMATE | FFTW_UNALIGNED);
    if (plan != nullptr) cache.plans.emplace(shape, plan);
    return plan;
}

// Transforms in place; false when FFTW could not plan the shape.  The
// inverse runs the direct plan with the real and imaginary arrays
// exchanged (DFT(im + i*re) = i*conj(unscaled inverse of re + i*im)), then
// divides by the length.
bool transform(const Shape &shape, bool inverse, double *re, double *im) {
    fftw_plan plan = plan_for(shape, re, im);
    if (plan == nullptr) return false;
    if (!inverse) {
        fftw_execute_split_dft(plan, re, im, re, im);
        return true;
    }
    fftw_execute_split_dft(plan, im, re, im, re);
    const double n = static_cast<double>(shape.length);
    const int64_t total = shape.length * shape.segments * shape.span;
    for (int64_t k = 0; k < total; ++k) re[k] /= n;
    for (int64_t k = 0; k < total; ++k) im[k] /= n;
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
    *ierr = transform(Shape{*n, 1, 1}, *inv != 0, re, im) ? 0 : kRefused;
}

void dfft2_(double *a, double *b, int *nseg, int *n, int *nspn, int *isn, int *ierr,
            int *iw, int *lw) {
    const int needed = *n >= 1 ? vexil_host_dfft2_work_length(*n) : -1;
    if (needed < 0 || *lw < needed || *nseg < 1 || *nspn < 1 || *isn == 0) {
        *ierr = kRefused;
        return;
    }
    *ierr = transform(Shape{*n, *nseg, *nspn}, *isn > 0, a, b) ? 0 : kRefused;
}

}  // extern "C"
