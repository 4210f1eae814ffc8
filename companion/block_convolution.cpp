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

// --- Choosing the way -------------------------------------------------------
//
// The block is cut into sections of at most m-L+1 inputs; each section is
// convolved through one forward and one inverse transform of length m, and
// the sections' results overlap by L-1 values.  The transform lengths worth
// using are those whose estimated plans run well: the time of one forward
// plus one inverse transform, in nanoseconds on a 2.x GHz x86-64 core with
// AVX, for the lengths no longer length beats.  Only the ratios matter.
struct Length {
    int m;
    double cost;
};
constexpr Length kLengths[] = {
    {128, 235},     {144, 284},     {180, 359},     {192, 399},     {200, 432},
    {240, 590},     {320, 678},     {384, 801},     {400, 930},     {448, 1034},
    {480, 1151},    {512, 1178},    {576, 1312},    {640, 1518},    {1024, 2220},
    {1152, 2798},   {1536, 3585},   {1600, 4365},   {2048, 4852},   {2560, 6430},
    {3072, 8390},   {3200, 9223},   {4096, 11269},  {5120, 16589},  {6400, 19355},
    {9216, 33811},  {10240, 37896}, {12800, 43289}, {16384, 90777},
};
// Beyond the table: powers of two, at the last entry's cost per m·log2(m).
constexpr int kLongestLength = 1 << 28;

// Per section besides the transforms: laying out the inputs, the spectrum
// product and adding the result in, about this much per transform point.
constexpr double kSectionCostPerPoint = 0.7;
// The direct path, per multiply-add (the tiled FIR loop).
constexpr double kDirectCostPerTap = 0.1;

struct Way {
    bool by_fft = false;
    int m = 0;                  // transform length
    std::ptrdiff_t section = 0;  // inputs per section
};

double transform_cost(int m) {
    for (const Length &l : kLengths)
        if (l.m == m) return l.cost;
    const Length &last = kLengths[std::size(kLengths) - 1];
    return last.cost * (m * std::log2(static_cast<double>(m))) /
           (last.m * std::log2(static_cast<double>(last.m)));
}

// The cheaper of the direct loop and the best transform length for n
// inputs and L taps; the same counts always give the same way.
Way choose_way(std::ptrdiff_t n, int L) {
    Way way;
    double best = kDirectCostPerTap * static_cast<double>(n) * static_cast<double>(L);
    auto consider = [&](int m) {
        if (m < L) return;
        const std::ptrdiff_t most = static_cast<std::ptrdiff_t>(m) - L + 1;
        const std::ptrdiff_t sections = (n + most - 1) / most;
        const double cost = static_cast<double>(sections) *
                            (transform_cost(m) + kSectionCostPerPoint * m);
        if (cost < best) {
            best = cost;
            way.by_fft = true;
            way.m = m;
            // Sections as even as the count allows.
            way.section = (n + sections - 1) / sections;
        }
    };
    for (const Length &l : kLengths) consider(l.m);
    for (long long m = 2LL * kLengths[std::size(kLengths) - 1].m; m <= kLongestLength; m *= 2)
        consider(static_cast<int>(m));
    return way;
}

// The way of the last counts seen on this thread: a block calls with the
// same counts every time, and the I and Q branches share them.
struct ChosenWay {
    std::ptrdiff_t n = 0;
    int L = 0;
    Way way;
};
thread_local ChosenWay chosen;

const Way &way_for(std::ptrdiff_t n, int L) {
    if (chosen.n != n || chosen.L != L) {
        chosen.way = choose_way(n, L);
        chosen.n = n;
        chosen.L = L;
    }
    return chosen.way;
}

// --- The transform path -----------------------------------------------------

// One transform length: its two plans, their buffers, and the spectrum of
// the last filter seen at this length (blocks usually hand the same
// coefficients at every call, and the I and Q branches share them).
// The section's inputs are laid out in `signal`, which the forward
// transform leaves as it is: what lies beyond the section's inputs stays
// zero from one section to the next, up to `dirty`.
struct Transform {
    int m = 0;
    double *signal = nullptr;
    double *result = nullptr;
    fftw_complex *spectrum = nullptr;
    fftw_complex *filter_spectrum = nullptr;
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
    std::ptrdiff_t dirty = 0;    // signal[dirty ... m-1] are zeros
    std::vector<double> filter;  // the coefficients filter_spectrum belongs to

    ~Transform() {
        std::lock_guard<std::mutex> guard(planner_lock());
        if (forward) fftw_destroy_plan(forward);
        if (inverse) fftw_destroy_plan(inverse);
        fftw_free(signal);
        fftw_free(result);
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
    const std::size_t points = static_cast<std::size_t>(m);
    const std::size_t bins = points / 2 + 1;
    std::lock_guard<std::mutex> guard(planner_lock());
    t->signal = static_cast<double *>(fftw_malloc(sizeof(double) * points));
    t->result = static_cast<double *>(fftw_malloc(sizeof(double) * points));
    t->spectrum = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * bins));
    t->filter_spectrum = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * bins));
    if (!t->signal || !t->result || !t->spectrum || !t->filter_spectrum) return nullptr;
    std::fill(t->signal, t->signal + m, 0.0);
    // Estimated plans: made at once, and the same plan (hence the same
    // rounding) on every run.
    t->forward = fftw_plan_dft_r2c_1d(m, t->signal, t->spectrum, FFTW_ESTIMATE);
    t->inverse = fftw_plan_dft_c2r_1d(m, t->spectrum, t->result, FFTW_ESTIMATE);
    return t;
}

// Transforms (plans, buffers, the filter's spectrum) by length, and the
// scratch of the direct path: per thread, so that simulations on parallel
// threads never share them; only FFTW's planner is process-wide, and it is
// made thread-safe.
thread_local std::vector<std::unique_ptr<Transform>> transforms;
thread_local Transform *last_transform = nullptr;

Transform *transform_for(int m) {
    if (last_transform && last_transform->m == m) return last_transform;
    for (auto &t : transforms)
        if (t->m == m) return last_transform = t.get();
    std::unique_ptr<Transform> t = make_transform(m);
    if (!t || !t->ready()) return nullptr;
    try {
        transforms.push_back(std::move(t));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return last_transform = transforms.back().get();
}

// The filter's spectrum, scaled by 1/m so that the inverse transform needs
// no pass of its own; recomputed only when the coefficients change.  It is
// transformed from the result buffer, so the section buffer keeps its zeros.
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
    std::memcpy(t.result, h, sizeof(double) * static_cast<std::size_t>(L));
    std::fill(t.result + L, t.result + t.m, 0.0);
    fftw_execute_dft_r2c(t.forward, t.result, t.filter_spectrum);
    const double scale = 1.0 / static_cast<double>(t.m);
    for (int k = 0; k <= t.m / 2; ++k) {
        t.filter_spectrum[k][0] *= scale;
        t.filter_spectrum[k][1] *= scale;
    }
    return true;
}

// X[k] = X[k]·H[k] for the bins of a real transform, as
// re = Xr·Hr - Xi·Hi, im = Xr·Hi + Xi·Hr; no fused multiply-add, so every
// build of the loop rounds alike.  Two bins a pass, which the compiler
// turns into one vector of four.
__attribute__((target_clones("avx2", "default")))
void multiply_spectra(double *__restrict X, const double *__restrict H, std::ptrdiff_t bins) {
    std::ptrdiff_t k = 0;
    for (; k + 2 <= bins; k += 2) {
        double *x = X + 2 * k;
        const double *h = H + 2 * k;
        const double xr0 = x[0], xi0 = x[1], xr1 = x[2], xi1 = x[3];
        const double hr0 = h[0], hi0 = h[1], hr1 = h[2], hi1 = h[3];
        x[0] = xr0 * hr0 - xi0 * hi0;
        x[1] = xr0 * hi0 + xi0 * hr0;
        x[2] = xr1 * hr1 - xi1 * hi1;
        x[3] = xr1 * hi1 + xi1 * hr1;
    }
    for (; k < bins; ++k) {
        const double xr = X[2 * k], xi = X[2 * k + 1], hr = H[2 * k], hi = H[2 * k + 1];
        X[2 * k] = xr * hr - xi * hi;
        X[2 * k + 1] = xr * hi + xi * hr;
    }
}

// out[0 ... n+L-2] = s[0 ... L-2] (then zeros) plus the linear convolution
// of x (n values) with h, section by section: each section's convolution is
// added where the earlier ones already wrote and copied beyond.
void convolve_in_sections(Transform &t, const Way &way, const double *x, std::ptrdiff_t n,
                          int L, const double *s, double *out) {
    const std::ptrdiff_t past = L - 1;
    const std::ptrdiff_t bins = t.m / 2 + 1;
    std::memcpy(out, s, sizeof(double) * static_cast<std::size_t>(past));
    std::ptrdiff_t written = past;
    for (std::ptrdiff_t start = 0; start < n; start += way.section) {
        const std::ptrdiff_t b = std::min(way.section, n - start);
        std::memcpy(t.signal, x + start, sizeof(double) * static_cast<std::size_t>(b));
        if (t.dirty > b) std::fill(t.signal + b, t.signal + t.dirty, 0.0);
        t.dirty = b;
        fftw_execute(t.forward);
        multiply_spectra(&t.spectrum[0][0], &t.filter_spectrum[0][0], bins);
        fftw_execute(t.inverse);
        const std::ptrdiff_t end = start + b + past;
        const std::ptrdiff_t overlap = std::min(written, end);
        double *o = out + start;
        const double *r = t.result;
        for (std::ptrdiff_t i = 0; i < overlap - start; ++i) o[i] += r[i];
        if (end > overlap)
            std::memcpy(out + overlap, r + (overlap - start),
                        sizeof(double) * static_cast<std::size_t>(end - overlap));
        written = std::max(written, end);
    }
}

// --- The direct path --------------------------------------------------------

thread_local std::vector<double> direct_area;
thread_local std::vector<double> full_area;

// The same convolution by the FIR loop, on x framed by L-1 zeros each side.
void convolve_directly(double *frame, const double *x, std::ptrdiff_t n, const double *h, int L,
                       double *full) {
    const std::ptrdiff_t past = L - 1;
    const std::ptrdiff_t length = n + past;
    std::fill(frame, frame + past, 0.0);
    std::memcpy(frame + past, x, sizeof(double) * static_cast<std::size_t>(n));
    std::fill(frame + past + n, frame + length + past, 0.0);
    vexil::lib::fir_from_history(frame, h, L, full, length);
}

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
    const bool fits = length >= full_length;
    try {
        const Way &way = way_for(count, taps);
        if (fits && way.by_fft) {
            // The whole convolution fits in A4: the sections add into it.
            Transform *t = transform_for(way.m);
            if (t == nullptr || !load_filter(*t, A2, taps)) return vexil::lib::note_memory_failure();
            convolve_in_sections(*t, way, A0, count, taps, s, A4);
        } else {
            double *frame = vexil::lib::thread_scratch(direct_area, static_cast<std::size_t>(full_length + past));
            double *full = fits ? A4 : vexil::lib::thread_scratch(full_area, static_cast<std::size_t>(full_length));
            if (frame == nullptr || full == nullptr) return vexil::lib::note_memory_failure();
            convolve_directly(frame, A0, count, A2, taps, full);
            for (std::ptrdiff_t j = 0; j < past; ++j) full[j] += s[j];
            if (!fits) std::memcpy(A4, full, sizeof(double) * static_cast<std::size_t>(length));
            for (std::ptrdiff_t j = 0; j < past; ++j) s[j] = full[count + j];
            if (fits) std::fill(A4 + full_length, A4 + length, 0.0);
            return;
        }
        for (std::ptrdiff_t j = 0; j < past; ++j) s[j] = A4[count + j];
        std::fill(A4 + full_length, A4 + length, 0.0);
    } catch (const std::exception &) {
        // The planner's lock or its one-time set-up failing: nothing has
        // been written yet.
        vexil::lib::note_memory_failure();
    }
}

}  // extern "C"
