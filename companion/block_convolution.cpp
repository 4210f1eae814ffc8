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
#include "vexil_common/fft_planner.h"
#include "vexil_common/integers.h"
#include "memory_failure.h"
#include "vexil_lib.h"

namespace {

// FFTW's planner is shared by the whole process and is not reentrant:
// every plan made or destroyed here goes through this lock, and FFTW's
// planner is made safe for the other users of FFTW in the process
// (vexil_common/fft_planner.h).
std::mutex &planner_lock() {
    static std::mutex m;
    return m;
}

void make_fftw_planner_thread_safe() { vexil::make_fft_planner_safe(); }

// --- Choosing the way -------------------------------------------------------
//
// The block is cut into sections of at most m-L+1 inputs; each section is
// convolved through one forward and one inverse transform of length m (see
// the transform path below), and the sections' results overlap by L-1
// values.  The transform lengths worth using are those whose estimated
// plans run well: the time of one section (laying it out, the two
// transforms, the product and adding the result in), in nanoseconds on a
// 2.x GHz x86-64 core with AVX, for the lengths no longer length beats.
// Only the ratios matter.
struct Length {
    int m;
    double cost;
};
constexpr Length kLengths[] = {
    {96, 210},      {128, 293},     {144, 347},     {160, 412},     {192, 425},
    {200, 476},     {256, 552},     {320, 717},     {400, 1002},    {480, 1274},
    {512, 1336},    {640, 1632},    {800, 2136},    {1024, 2730},   {1280, 3539},
    {1536, 5095},   {2048, 5666},   {2560, 7311},   {3072, 11052},  {3200, 12652},
    {4096, 13324},  {4608, 18176},  {5120, 20457},  {6144, 25653},  {6400, 27746},
    {8000, 35732},  {10000, 47526}, {12000, 55656}, {16000, 76564}, {20000, 101521},
    {25000, 155894}, {32000, 185872},
};
// Beyond the table: the last length doubled, at its cost per m·log2(m).
constexpr long long kLongestLength = 1LL << 30;

// The direct path, per multiply-add of the tiled FIR loop, in the same
// unit; it computes all n+L-1 outputs of the block, L multiply-adds each.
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
    double best = kDirectCostPerTap * static_cast<double>(n + L - 1) * static_cast<double>(L);
    auto consider = [&](int m) {
        if (m < L) return;
        const std::ptrdiff_t most = static_cast<std::ptrdiff_t>(m) - L + 1;
        const std::ptrdiff_t sections = (n + most - 1) / most;
        const double cost = static_cast<double>(sections) * transform_cost(m);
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
//
// A real section of m values (m even, M = m/2) goes through a complex
// transform of M points: z[j] = x[2j] + i·x[2j+1] is the section's own
// buffer read as M complex values, so nothing is reordered.  With
// Z = DFT_M(z), θ = 2πk/m and w = e^(-iθ), the real spectrum is
// X[k] = E + w·O with E = (Z[k] + conj Z[M-k])/2, O = (Z[k] - conj Z[M-k])/(2i);
// the filtered spectrum Y = H·X is folded back the same way, so that the
// inverse transform of M points gives M·(y[2j] + i·y[2j+1]).  Unfolding,
// filtering and folding are one linear map per bin,
//   Z'[k] = c1[k]·Z[k] + c2[k]·conj Z[M-k]   (indices mod M),
//   c1 = ((P + Q) - (P - Q)·sin θ) / (2M),  c2 = i·(P - Q)·cos θ / (2M),
// with P = H[k] and Q = conj H[M-k], both fixed by the filter: one pass of
// two complex products per bin between the transforms, which with FFTW's
// estimated plans runs faster than its real transforms.

// The coefficients c1, c2 of one filter at one transform length, and the
// taps they were worked out from.
struct Filter {
    std::vector<double> taps;
    fftw_complex *c1 = nullptr;  // M bins each
    fftw_complex *c2 = nullptr;
    unsigned long long used = 0;  // when last used; 0: never

    Filter() = default;
    Filter(const Filter &) = delete;
    Filter &operator=(const Filter &) = delete;
    ~Filter() {
        fftw_free(c1);
        fftw_free(c2);
    }
};

// Filters kept per transform length: blocks hand the same coefficients at
// every call, the I and Q branches share them, and a few blocks of the same
// counts with filters of their own take turns on one thread.
constexpr int kFiltersKept = 4;

// One transform length: its two plans, their buffers, and the last filters
// seen at this length.  The section's inputs are laid out in `signal`,
// which the forward transform leaves as it is: what lies beyond the
// section's inputs stays zero from one section to the next, up to `dirty`.
struct Transform {
    int m = 0;
    double *signal = nullptr;        // m reals: the section, zero-padded
    fftw_complex *spectrum = nullptr;  // M bins: Z
    fftw_complex *folded = nullptr;    // M bins: Z'
    double *result = nullptr;        // m reals: the section's convolution
    fftw_complex *turn = nullptr;      // M values: (cos θ, sin θ), θ = πk/M
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
    std::ptrdiff_t dirty = 0;  // signal[dirty ... m-1] are zeros
    Filter filters[kFiltersKept];
    unsigned long long uses = 0;

    ~Transform() {
        std::lock_guard<std::mutex> guard(planner_lock());
        if (forward) fftw_destroy_plan(forward);
        if (inverse) fftw_destroy_plan(inverse);
        for (void *p : {static_cast<void *>(signal), static_cast<void *>(spectrum),
                        static_cast<void *>(folded), static_cast<void *>(result),
                        static_cast<void *>(turn)})
            fftw_free(p);
    }

    bool ready() const { return forward && inverse; }
};

std::unique_ptr<Transform> make_transform(int m) {
    make_fftw_planner_thread_safe();
    std::unique_ptr<Transform> t(new (std::nothrow) Transform);
    if (!t) return nullptr;
    t->m = m;
    const int M = m / 2;
    const std::size_t bins = static_cast<std::size_t>(M);
    std::lock_guard<std::mutex> guard(planner_lock());
    t->signal = static_cast<double *>(fftw_malloc(sizeof(double) * 2 * bins));
    t->result = static_cast<double *>(fftw_malloc(sizeof(double) * 2 * bins));
    t->spectrum = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * bins));
    t->folded = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * bins));
    t->turn = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * bins));
    if (!t->signal || !t->result || !t->spectrum || !t->folded || !t->turn) return nullptr;
    std::fill(t->signal, t->signal + m, 0.0);
    for (int k = 0; k < M; ++k) {
        const double theta = vexil::kPi * static_cast<double>(k) / static_cast<double>(M);
        t->turn[k][0] = std::cos(theta);
        t->turn[k][1] = std::sin(theta);
    }
    // Estimated plans: made at once, and the same plan (hence the same
    // rounding) on every run.  FFTW would answer a bare estimate from its
    // wisdom when the process measured the same transform before (a
    // program's own FFTW plans): conserving memory makes the request a
    // problem of its own, with the same algorithms as the bare estimate.
    constexpr unsigned kEstimated = FFTW_ESTIMATE | FFTW_CONSERVE_MEMORY;
    t->forward = fftw_plan_dft_1d(M, reinterpret_cast<fftw_complex *>(t->signal), t->spectrum,
                                  FFTW_FORWARD, kEstimated);
    t->inverse = fftw_plan_dft_1d(M, t->folded, reinterpret_cast<fftw_complex *>(t->result),
                                  FFTW_BACKWARD, kEstimated);
    return t;
}

// Transforms (plans, buffers, the filters' coefficients) by length: per
// thread, so that simulations on parallel threads never share them; only
// FFTW's planner is process-wide, and it is made thread-safe.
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

// The coefficients c1, c2 of bin k from a = Z[k] and b = Z[M-k] of the
// filter's packed transform.  With its E and O, H[k] = E + w·O and
// conj H[M-k] = E - w·O, so P + Q = 2E and P - Q = 2w·O:
//   c1 = (E - sin θ·w·O) / M,  c2 = i·cos θ·w·O / M.
inline void coefficient_bin(const double *__restrict a, const double *__restrict b,
                            const double *__restrict turn, double scale, double *__restrict c1,
                            double *__restrict c2) {
    const double er = 0.5 * (a[0] + b[0]), ei = 0.5 * (a[1] - b[1]);
    const double orr = 0.5 * (a[1] + b[1]), oi = -0.5 * (a[0] - b[0]);
    const double cs = turn[0], sn = turn[1];  // w = cs - i·sn
    const double wr = cs * orr + sn * oi, wi = cs * oi - sn * orr;
    c1[0] = (er - sn * wr) * scale;
    c1[1] = (ei - sn * wi) * scale;
    c2[0] = -(cs * wi) * scale;
    c2[1] = (cs * wr) * scale;
}

__attribute__((target_clones("avx2", "default")))
void filter_coefficients(const double *__restrict Z, const double *__restrict turn,
                         double *__restrict c1, double *__restrict c2, std::ptrdiff_t M) {
    const double scale = 1.0 / static_cast<double>(M);
    coefficient_bin(Z, Z, turn, scale, c1, c2);
    for (std::ptrdiff_t k = 1; k < M; ++k)
        coefficient_bin(Z + 2 * k, Z + 2 * (M - k), turn + 2 * k, scale, c1 + 2 * k, c2 + 2 * k);
}

// The coefficients of the filter h at this length: those of a filter kept
// with the same taps, or else worked out in place of the one least recently
// used.  h is transformed from the result buffer, so the section buffer
// keeps its zeros.  nullptr when memory is short.
const Filter *filter_for(Transform &t, const double *h, int L) {
    const std::size_t taps = static_cast<std::size_t>(L);
    Filter *oldest = &t.filters[0];
    for (Filter &f : t.filters) {
        if (f.taps.size() == taps && std::memcmp(f.taps.data(), h, sizeof(double) * taps) == 0) {
            f.used = ++t.uses;
            return &f;
        }
        if (f.used < oldest->used) oldest = &f;
    }
    Filter &f = *oldest;
    const std::size_t bins = static_cast<std::size_t>(t.m / 2);
    if (f.c1 == nullptr) f.c1 = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * bins));
    if (f.c2 == nullptr) f.c2 = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * bins));
    try {
        if (f.c1 == nullptr || f.c2 == nullptr) throw std::bad_alloc();
        f.taps.assign(h, h + L);
    } catch (const std::bad_alloc &) {
        f.taps.clear();
        f.used = 0;
        return nullptr;
    }
    std::memcpy(t.result, h, sizeof(double) * taps);
    std::fill(t.result + L, t.result + t.m, 0.0);
    fftw_execute_dft(t.forward, reinterpret_cast<fftw_complex *>(t.result), t.spectrum);
    filter_coefficients(&t.spectrum[0][0], &t.turn[0][0], &f.c1[0][0], &f.c2[0][0], t.m / 2);
    f.used = ++t.uses;
    return &f;
}

// Z'[k] = c1[k]·Z[k] + c2[k]·conj Z[M-k], each product as
// re = ar·br - ai·bi, im = ar·bi + ai·br; no fused multiply-add, so every
// build of the loop rounds alike.
inline void fold_bin(const double *__restrict a, const double *__restrict b, const double *__restrict p,
                     const double *__restrict q, double *__restrict out) {
    const double ar = a[0], ai = a[1], br = b[0], bi = -b[1];
    out[0] = (p[0] * ar - p[1] * ai) + (q[0] * br - q[1] * bi);
    out[1] = (p[0] * ai + p[1] * ar) + (q[0] * bi + q[1] * br);
}

__attribute__((target_clones("avx2", "default")))
void fold(const double *__restrict Z, const double *__restrict c1, const double *__restrict c2,
          double *__restrict out, std::ptrdiff_t M) {
    fold_bin(Z, Z, c1, c2, out);
    for (std::ptrdiff_t k = 1; k < M; ++k)
        fold_bin(Z + 2 * k, Z + 2 * (M - k), c1 + 2 * k, c2 + 2 * k, out + 2 * k);
}

// out[0 ... n+L-2] = s[0 ... L-2] (then zeros) plus the linear convolution
// of x (n values) with h, section by section.  Before a section starting at
// `start` the outputs are defined up to start+L-2: the section's first L-1
// values are added there, the rest copied beyond.
void convolve_in_sections(Transform &t, const Filter &f, const Way &way, const double *x,
                          std::ptrdiff_t n, int L, const double *s, double *out) {
    const std::ptrdiff_t past = L - 1;
    const std::ptrdiff_t M = t.m / 2;
    std::memcpy(out, s, sizeof(double) * static_cast<std::size_t>(past));
    for (std::ptrdiff_t start = 0; start < n; start += way.section) {
        const std::ptrdiff_t b = std::min(way.section, n - start);
        std::memcpy(t.signal, x + start, sizeof(double) * static_cast<std::size_t>(b));
        if (t.dirty > b) std::fill(t.signal + b, t.signal + t.dirty, 0.0);
        t.dirty = b;
        fftw_execute(t.forward);
        fold(&t.spectrum[0][0], &f.c1[0][0], &f.c2[0][0], &t.folded[0][0], M);
        fftw_execute(t.inverse);
        double *o = out + start;
        const double *r = t.result;
        for (std::ptrdiff_t i = 0; i < past; ++i) o[i] += r[i];
        std::memcpy(o + past, r + past, sizeof(double) * static_cast<std::size_t>(b));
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
// When one cannot be (the result area, the direct path's frame, the
// transform's buffers and plans, or the room for the filter's
// coefficients) neither A4 nor s is touched and the failure is noted for
// the caller.  The transform path does not fall back to the direct one:
// the two round differently, and a run must not change its results with
// the memory it happens to get.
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
        // The n+L-1 values of the convolution with s added: in A4 itself
        // when they fit, else in an area of the thread's.
        double *full = A4;
        if (fits && way.by_fft) {
            Transform *t = transform_for(way.m);
            const Filter *f = t ? filter_for(*t, A2, taps) : nullptr;
            if (f == nullptr) return vexil::lib::note_memory_failure();
            convolve_in_sections(*t, *f, way, A0, count, taps, s, A4);
        } else {
            double *frame = vexil::lib::thread_scratch(direct_area, static_cast<std::size_t>(full_length + past));
            if (!fits) full = vexil::lib::thread_scratch(full_area, static_cast<std::size_t>(full_length));
            if (frame == nullptr || full == nullptr) return vexil::lib::note_memory_failure();
            convolve_directly(frame, A0, count, A2, taps, full);
            for (std::ptrdiff_t j = 0; j < past; ++j) full[j] += s[j];
        }
        for (std::ptrdiff_t j = 0; j < past; ++j) s[j] = full[count + j];
        if (fits)
            std::fill(A4 + full_length, A4 + length, 0.0);
        else
            std::memcpy(A4, full, sizeof(double) * static_cast<std::size_t>(length));
    } catch (const std::exception &) {
        // The planner's lock or its one-time set-up failing: nothing has
        // been written yet.
        vexil::lib::note_memory_failure();
    }
}

}  // extern "C"
