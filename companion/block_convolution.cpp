// Block convolution by overlap-add, through FFTW when that is faster.
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "fir_core.h"
#include "memory_failure.h"
#include "vexil_lib.h"

namespace {

// FFTW's planner is shared by the whole process and is not reentrant:
// every plan made or destroyed here goes through this lock, and FFTW is
// asked to lock its planner too, for the other users of FFTW in the process.
std::mutex &planner_lock() {
    static std::mutex m;
    return m;
}

void make_fftw_planner_thread_safe() {
    static std::once_flag once;
    std::call_once(once, [] { fftw_make_planner_thread_safe(); });
}

// Transform lengths with only the factors 2, 3 and 5, for which FFTW is fast.
int transform_length(std::ptrdiff_t at_least) {
    for (std::ptrdiff_t m = at_least;; ++m) {
        std::ptrdiff_t r = m;
        for (int f : {2, 3, 5})
            while (r % f == 0) r /= f;
        if (r == 1) return static_cast<int>(m);
    }
}

// One transform length: its two plans, their buffers, and the spectrum of
// the last filter seen at this length (blocks usually hand the same
// coefficients at every call, and the I and Q branches share them).
struct Transform {
    int m = 0;
    double *signal = nullptr;
    fftw_complex *spectrum = nullptr;
    fftw_complex *filter_spectrum = nullptr;
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
    std::vector<double> filter;  // the coefficients filter_spectrum belongs to

    ~Transform() {
        std::lock_guard<std::mutex> guard(planner_lock());
        if (forward) fftw_destroy_plan(forward);
        if (inverse) fftw_destroy_plan(inverse);
        fftw_free(signal);
        fftw_free(spectrum);
        fftw_free(filter_spectrum);
    }

    bool ready() const { return forward && inverse; }
};

std::unique_ptr<Transform> make_transform(int m) {
    make_fftw_planner_thread_safe();
    std::unique_ptr<Transform> t(new (std::nothrow) Transform);
    if (!t) return nullptr;
    t->m = m;
    const std::size_t bins = static_cast<std::size_t>(m / 2 + 1);
    std::lock_guard<std::mutex> guard(planner_lock());
    t->signal = static_cast<double *>(fftw_malloc(sizeof(double) * static_cast<std::size_t>(m)));
    t->spectrum = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * bins));
    t->filter_spectrum = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * bins));
    if (!t->signal || !t->spectrum || !t->filter_spectrum) return nullptr;
    // Estimated plans: made at once, and the same plan (hence the same
    // rounding) on every run.
    t->forward = fftw_plan_dft_r2c_1d(m, t->signal, t->spectrum, FFTW_ESTIMATE);
    t->inverse = fftw_plan_dft_c2r_1d(m, t->spectrum, t->signal, FFTW_ESTIMATE);
    return t;
}

// Transforms (plans, buffers, the filter's spectrum) by length, and the
// scratch of the two paths below: per thread, so that simulations on
// parallel threads never share them; only FFTW's planner is process-wide,
// and it is made thread-safe.
thread_local std::vector<std::unique_ptr<Transform>> transforms;

Transform *transform_for(int m) {
    for (auto &t : transforms)
        if (t->m == m) return t.get();
    std::unique_ptr<Transform> t = make_transform(m);
    if (!t || !t->ready()) return nullptr;
    try {
        transforms.push_back(std::move(t));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return transforms.back().get();
}

// The filter's spectrum, scaled by 1/m so that the inverse transform needs
// no pass of its own; recomputed only when the coefficients change.
bool load_filter(Transform &t, const double *h, int L) {
    if (t.filter.size() == static_cast<std::size_t>(L) &&
        std::memcmp(t.filter.data(), h, sizeof(double) * static_cast<std::size_t>(L)) == 0)
        return true;
    try {
        t.filter.assign(h, h + L);
    } catch (const std::bad_alloc &) {
        t.filter.clear();
        return false;
    }
    std::memcpy(t.signal, h, sizeof(double) * static_cast<std::size_t>(L));
    std::fill(t.signal + L, t.signal + t.m, 0.0);
    fftw_execute_dft_r2c(t.forward, t.signal, t.filter_spectrum);
    const double scale = 1.0 / static_cast<double>(t.m);
    for (int k = 0; k <= t.m / 2; ++k) {
        t.filter_spectrum[k][0] *= scale;
        t.filter_spectrum[k][1] *= scale;
    }
    return true;
}

// full[0 ... n+L-2] = the linear convolution of x (n values) with h.
bool convolve_by_fft(const double *x, std::ptrdiff_t n, const double *h, int L, double *full) {
    const std::ptrdiff_t length = n + L - 1;
    Transform *t = transform_for(transform_length(length));
    if (t == nullptr || !load_filter(*t, h, L)) return false;
    std::memcpy(t->signal, x, sizeof(double) * static_cast<std::size_t>(n));
    std::fill(t->signal + n, t->signal + t->m, 0.0);
    fftw_execute_dft_r2c(t->forward, t->signal, t->spectrum);
    fftw_complex *X = t->spectrum;
    const fftw_complex *H = t->filter_spectrum;
    for (int k = 0; k <= t->m / 2; ++k) {
        const double re = X[k][0] * H[k][0] - X[k][1] * H[k][1];
        const double im = X[k][0] * H[k][1] + X[k][1] * H[k][0];
        X[k][0] = re;
        X[k][1] = im;
    }
    fftw_execute_dft_c2r(t->inverse, t->spectrum, t->signal);
    std::memcpy(full, t->signal, sizeof(double) * static_cast<std::size_t>(length));
    return true;
}

thread_local std::vector<double> direct_area;

// The same convolution by the FIR loop, on x framed by L-1 zeros each side.
bool convolve_directly(const double *x, std::ptrdiff_t n, const double *h, int L, double *full) {
    const std::ptrdiff_t past = L - 1;
    const std::ptrdiff_t length = n + past;
    double *e = vexil::lib::thread_scratch(direct_area, static_cast<std::size_t>(length + past));
    if (e == nullptr) return false;
    std::fill(e, e + past, 0.0);
    std::memcpy(e + past, x, sizeof(double) * static_cast<std::size_t>(n));
    std::fill(e + past + n, e + length + past, 0.0);
    vexil::lib::fir_from_history(e, h, L, full, length);
    return true;
}

// The transform pays off once the filter is long.  Measured on the tiled
// FIR loop and FFTW's estimated plans: a multiply-add of the direct path
// costs about a seventh of one m·log2(m) unit of the two transforms and
// the spectrum product.
bool fft_is_faster(std::ptrdiff_t n, int L) {
    if (L < 64 || n < 64) return false;
    const double m = static_cast<double>(transform_length(n + L - 1));
    return static_cast<double>(n) * static_cast<double>(L) > 7.0 * m * std::log2(m);
}

thread_local std::vector<double> full_area;

}  // namespace

extern "C" {

// Overlap-add: s[0 ... L-2] holds what the earlier blocks still add to the
// next L-1 outputs.  The arrays A0 ... A5 are N values each; only A0[0 ... n-1]
// and A2[0 ... L-1] are read.  A4 receives the n outputs, then the pending
// tail, then zeros up to N, so every value of the output segment is defined.
// A1, A3 and A5 are not used.  Nothing is done when n or L is not positive
// or does not fit in N.
//
// Every area the convolution needs is had before anything is written.
// When one cannot be (the result area, the direct path's frame, or the
// transform's buffers and plans) neither A4 nor s is touched and the
// failure is noted for the caller.  The transform path does not fall back
// to the direct one: the two round differently, and a run must not change
// its results with the memory it happens to get.
void convolr_c(int *n, int *L, int *N, double *A0, double *A1, double *A2, double *A3,
               double *A4, double *A5, double *s) {
    const std::ptrdiff_t count = *n, length = *N;
    const int taps = *L;
    if (count <= 0 || taps <= 0 || count > length || taps > length) return;
    const std::ptrdiff_t past = taps - 1;
    const std::ptrdiff_t full_length = count + past;
    try {
        double *full = vexil::lib::thread_scratch(full_area, static_cast<std::size_t>(full_length));
        if (full == nullptr) return vexil::lib::note_memory_failure();
        const bool by_fft = length >= full_length && fft_is_faster(count, taps);
        const bool done = by_fft ? convolve_by_fft(A0, count, A2, taps, full)
                                 : convolve_directly(A0, count, A2, taps, full);
        if (!done) return vexil::lib::note_memory_failure();
        for (std::ptrdiff_t j = 0; j < past; ++j) full[j] += s[j];
        for (std::ptrdiff_t j = 0; j < past; ++j) s[j] = full[count + j];
        const std::ptrdiff_t written = std::min(full_length, length);
        std::memcpy(A4, full, sizeof(double) * static_cast<std::size_t>(written));
        std::fill(A4 + written, A4 + length, 0.0);
    } catch (const std::exception &) {
        // The planner's lock or its one-time set-up failing: nothing has
        // been written yet.
        vexil::lib::note_memory_failure();
    }
}

}  // extern "C"
