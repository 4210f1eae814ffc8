/*
 * Defines kernels of the companion library and some host routines under their real names, so calls
 * from the blocks can be caught here. For most routines, a call is logged in kernel_calls() and
 * answered by the test's effect when fake_effects() holds one; otherwise it goes to the real
 * routine and leaves no log entry. Tests read the log through the accessors of KernelCall or as
 * text from printed_calls(). The log, the allocation sizes, the queued failure answers and the
 * effects are shared by the whole process, so a test must reset what an earlier one left.
 */
#include "recording_companion.h"

#include <dlfcn.h>

#include <sstream>
#include <utility>

#include "block_harness.h"

namespace vexil::test {

// Filtering keeps the argument order, so an index counts integer scalars only, not parameter
// positions. Integer arrays such as ierr of fft842_ are left out.
std::vector<int> KernelCall::ints() const {
    std::vector<int> v;
    for (const KernelArg &a : args)
        if (a.kind == KernelArg::kInt) v.push_back(static_cast<int>(a.integer));
    return v;
}

// Gives the values the scalars had on entry. For cw_c these are A, w and phase, in that order,
// whatever the effect wrote to phase later.
std::vector<double> KernelCall::reals() const {
    std::vector<double> v;
    for (const KernelArg &a : args)
        if (a.kind == KernelArg::kReal) v.push_back(a.real);
    return v;
}

// Gives addresses, not contents: what the arrays hold may have changed since the call. Use it to
// check which buffer was passed.
std::vector<const double *> KernelCall::buffers() const {
    std::vector<const double *> v;
    for (const KernelArg &a : args)
        if (a.kind == KernelArg::kDoubles) v.push_back(static_cast<const double *>(a.address));
    return v;
}

// Covers scalars as well as arrays, so here the index is the parameter position. A scalar's
// address may belong to a local variable of the caller that is gone by now, so compare it but do
// not read through it.
std::vector<const void *> KernelCall::addresses() const {
    std::vector<const void *> v;
    for (const KernelArg &a : args) v.push_back(a.address);
    return v;
}

// Returns the log itself, not a copy, so a test can clear it. A reference to one entry may dangle
// once another call is logged, because the vector can move.
std::vector<KernelCall> &kernel_calls() {
    static std::vector<KernelCall> calls;
    return calls;
}

std::vector<std::string> kernel_names() {
    std::vector<std::string> names;
    for (const KernelCall &c : kernel_calls()) names.push_back(c.name);
    return names;
}

// Filled by scicos_malloc below for each request, whether or not any effect is set.
std::vector<int> &allocation_sizes() {
    static std::vector<int> sizes;
    return sizes;
}

std::deque<int> &companion_failure_answers() {
    static std::deque<int> answers;
    return answers;
}

// An empty member means that routine runs for real, so a test sets only the ones it wants to
// replace.
FakeEffects &fake_effects() {
    static FakeEffects effects;
    return effects;
}

// Counts are in doubles. Regions are searched in the order they were added and the first match
// wins, so when two overlap, add the more specific one first.
BufferNames &BufferNames::region(const char *name, const double *start, std::size_t count) {
    regions_.push_back({name, start, count});
    return *this;
}

// There is one scratch area; a second call replaces the first. It is searched before the named
// regions.
BufferNames &BufferNames::scratch(const void *start, int segment_length, int segments) {
    scratch_ = static_cast<const double *>(start);
    segment_length_ = segment_length;
    segments_ = segments;
    return *this;
}

std::string BufferNames::operator()(const void *p) const {
    const auto *d = static_cast<const double *>(p);
    std::ostringstream s;
    // The length is multiplied as long so that a large area does not overflow int. With segments
    // of 8 doubles, offset 16 prints as seg2 and offset 19 as seg2+3.
    if (scratch_ != nullptr && segment_length_ > 0 && d >= scratch_ &&
        d < scratch_ + static_cast<long>(segment_length_) * segments_) {
        const long offset = d - scratch_;
        s << "seg" << offset / segment_length_;
        if (offset % segment_length_ != 0) s << "+" << offset % segment_length_;
        return s.str();
    }
    // An address three doubles into a region x prints as x+3. The end of a region is outside it,
    // so a buffer that starts right there gets its own name.
    for (const Region &r : regions_) {
        // A region of length 0 still names its own start.
        if (d >= r.start && (d < r.start + r.count || d == r.start)) {
            s << r.name;
            if (d != r.start) s << "+" << (d - r.start);
            return s.str();
        }
    }
    // Null is tested last, so a region registered with a null start gives its name to null
    // pointers.
    return p == nullptr ? "null" : "?";
}

// Gives one line per call, in call order. A comp_c call with n = 4, a = 0.5 and buffers named u
// and y reads comp_c(4, 0.5, u, y). Reals use the stream's default six significant digits, so
// close values can print alike; compare reals() when that matters.
std::vector<std::string> printed_calls(const BufferNames &names) {
    std::vector<std::string> out;
    for (const KernelCall &c : kernel_calls()) {
        std::ostringstream s;
        s << c.name << "(";
        for (std::size_t k = 0; k < c.args.size(); ++k) {
            const KernelArg &a = c.args[k];
            if (k) s << ", ";
            switch (a.kind) {
            case KernelArg::kInt: s << a.integer; break;
            case KernelArg::kReal: s << a.real; break;
            case KernelArg::kDoubles:
            case KernelArg::kInts: s << names(a.address); break;
            }
        }
        s << ")";
        out.push_back(s.str());
    }
    return out;
}

namespace {

KernelArg I(const int *p) { return {KernelArg::kInt, p, *p}; }
KernelArg R(const double *p) { return {KernelArg::kReal, p, 0, *p}; }
KernelArg D(const double *p) { return {KernelArg::kDoubles, p}; }
KernelArg Is(const int *p) { return {KernelArg::kInts, p}; }

// Also notes how many bytes the host's allocation counters report as held at this moment. The
// returned reference is good only until the next call is logged.
KernelCall &record(const char *name, std::vector<KernelArg> args) {
    kernel_calls().push_back({name, std::move(args), host::allocation_counts().bytes_held, {}});
    return kernel_calls().back();
}

// The routine the fake stands in for: the companion's own kernel, or the
// host's routine next after this program.
template <class F>
F real_kernel(const char *name) {
    return real_companion<F>(name);
}
template <class F>
F real_host_routine(const char *name) {
    // RTLD_NEXT looks in the objects loaded after this one. A default lookup could find the fake
    // itself, which would then call itself without end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace
}  // namespace vexil::test

using vexil::test::D;
using vexil::test::fake_effects;
using vexil::test::I;
using vexil::test::Is;
using vexil::test::R;
using vexil::test::real_host_routine;
using vexil::test::real_kernel;
using vexil::test::record;

// VEXIL_FAKE(finder, name, (parameters), (recorded arguments), (arguments)):
// records the call and runs the program's effect when it has one, otherwise
// calls the real routine that finder finds.
#define VEXIL_UNPAREN(...) __VA_ARGS__
// The call is logged before the effect runs, so the log shows the scalars as they came in.
// VEXIL_UNPAREN strips the parentheses that let a whole list travel as one macro argument. The
// real routine is looked up once, at the first call without an effect, and its pointer type is
// taken from the fake's own declaration, so the parameters here must match the real ones exactly.
#define VEXIL_FAKE(real_of, name, params, recorded, passed)                        \
    extern "C" VEXIL_PLATFORM_API void name params {                                \
        if (auto effect = fake_effects().name) {                                    \
            record(#name, {VEXIL_UNPAREN recorded});                                \
            return effect passed;                                                   \
        }                                                                           \
        static const auto real = real_of<decltype(&::name)>(#name);                 \
        real passed;                                                                \
    }
#define VEXIL_FAKE_KERNEL(name, params, recorded, passed) \
    VEXIL_FAKE(real_kernel, name, params, recorded, passed)

VEXIL_FAKE_KERNEL(noiseiq_c, (int *n, double *sigma, double *mu, double *I_, double *Q),
                  (I(n), R(sigma), R(mu), D(I_), D(Q)), (n, sigma, mu, I_, Q))
VEXIL_FAKE_KERNEL(noiseblk_c, (int *n, int *kind, double *spread, double *mean, double *y),
                  (I(n), I(kind), R(spread), R(mean), D(y)),
                  (n, kind, spread, mean, y))
VEXIL_FAKE_KERNEL(cmplxa_c,
                  (int *n, int *s, double *aI, double *aQ, double *bI, double *bQ, double *yI,
                   double *yQ),
                  (I(n), I(s), D(aI), D(aQ), D(bI), D(bQ), D(yI), D(yQ)),
                  (n, s, aI, aQ, bI, bQ, yI, yQ))
VEXIL_FAKE_KERNEL(cw_c,
                  (int *n, double *A, int *mode, double *w, double *c, double *s, double *phase),
                  (I(n), R(A), I(mode), R(w), D(c), D(s), R(phase)),
                  (n, A, mode, w, c, s, phase))
VEXIL_FAKE_KERNEL(mllsrs_c, (int *B, int *L, double *y, int *s, int *C),
                  (I(B), I(L), D(y), I(s), I(C)), (B, L, y, s, C))
VEXIL_FAKE_KERNEL(gold_c, (int *B, int *L, double *y, int *s1, int *s2, int *C, int *Dd),
                  (I(B), I(L), D(y), I(s1), I(s2), I(C), I(Dd)),
                  (B, L, y, s1, s2, C, Dd))
VEXIL_FAKE_KERNEL(genint_c, (int *n, int *bits, int *mode, double *y),
                  (I(n), I(bits), I(mode), D(y)), (n, bits, mode, y))
VEXIL_FAKE_KERNEL(modpsk_c, (int *n, int *M, double *u, double *I_, double *Q),
                  (I(n), I(M), D(u), D(I_), D(Q)), (n, M, u, I_, Q))
VEXIL_FAKE_KERNEL(demodpsk_c, (int *n, int *M, double *I_, double *Q, double *y),
                  (I(n), I(M), D(I_), D(Q), D(y)), (n, M, I_, Q, y))
VEXIL_FAKE_KERNEL(comp_c, (int *n, double *a, double *u, double *y),
                  (I(n), R(a), D(u), D(y)), (n, a, u, y))
VEXIL_FAKE_KERNEL(intsym_c,
                  (int *n, int *F, int *P, double *r, double *x, double *y, double *s),
                  (I(n), I(F), I(P), R(r), D(x), D(y), D(s)), (n, F, P, r, x, y, s))
VEXIL_FAKE_KERNEL(nfilter_c, (int *n, int *L, double *x, double *h, double *y, double *s),
                  (I(n), I(L), D(x), D(h), D(y), D(s)), (n, L, x, h, y, s))
VEXIL_FAKE_KERNEL(surecht_c, (int *mode, int *n, int *L, int *k, double *x, double *y),
                  (I(mode), I(n), I(L), I(k), D(x), D(y)), (mode, n, L, k, x, y))
VEXIL_FAKE_KERNEL(sousecht_c, (int *n, int *L, int *k, double *x, double *y),
                  (I(n), I(L), I(k), D(x), D(y)), (n, L, k, x, y))
VEXIL_FAKE_KERNEL(overlaprsr_c, (int *n, int *nz, double *x, double *y, double *z),
                  (I(n), I(nz), D(x), D(y), D(z)), (n, nz, x, y, z))
VEXIL_FAKE_KERNEL(cmplxm_c,
                  (int *n, double *ar, double *ai, double *br, double *bi, double *yr,
                   double *yi),
                  (I(n), D(ar), D(ai), D(br), D(bi), D(yr), D(yi)),
                  (n, ar, ai, br, bi, yr, yi))
VEXIL_FAKE_KERNEL(cpf_c, (int *n, int *ev, double *SA, double *SB, double *up, double *down),
                  (I(n), I(ev), D(SA), D(SB), D(up), D(down)),
                  (n, ev, SA, SB, up, down))
VEXIL_FAKE_KERNEL(cpft_c,
                  (int *n, int *ev, int *flag, double *Q, double *SA, double *SB,
                   double *evout, double *up, double *down, double *SC),
                  (I(n), I(ev), I(flag), D(Q), D(SA), D(SB), D(evout), D(up),
                             D(down), D(SC)),
                  (n, ev, flag, Q, SA, SB, evout, up, down, SC))
VEXIL_FAKE_KERNEL(chargepump_c,
                  (int *n, double *up, double *down, double *C1, int *mode, double *C2,
                   double *C3, double *y),
                  (I(n), D(up), D(down), D(C1), I(mode), D(C2), D(C3), D(y)),
                  (n, up, down, C1, mode, C2, C3, y))
VEXIL_FAKE_KERNEL(mash1_c,
                  (int *n, double *r, double *x, double *z, double *z1, double *y,
                   double *aux1),
                  (I(n), R(r), D(x), D(z), D(z1), D(y), D(aux1)),
                  (n, r, x, z, z1, y, aux1))
VEXIL_FAKE_KERNEL(mash2_c,
                  (int *n, double *r, double *x, double *z, double *z2, double *y,
                   double *aux1, double *aux2),
                  (I(n), R(r), D(x), D(z), D(z2), D(y), D(aux1), D(aux2)),
                  (n, r, x, z, z2, y, aux1, aux2))
VEXIL_FAKE_KERNEL(mash3_c,
                  (int *n, double *r, double *x, double *z, double *z3, double *y,
                   double *aux1, double *aux2),
                  (I(n), R(r), D(x), D(z), D(z3), D(y), D(aux1), D(aux2)),
                  (n, r, x, z, z3, y, aux1, aux2))
VEXIL_FAKE_KERNEL(codinser_c, (int *na, int *nb, double *a, double *b, double *y),
                  (I(na), I(nb), D(a), D(b), D(y)), (na, nb, a, b, y))
VEXIL_FAKE_KERNEL(decod_c, (int *na, int *r, double *a, double *b, double *y),
                  (I(na), I(r), D(a), D(b), D(y)), (na, r, a, b, y))

// The host's FFT routines; ierr and the integer work area are arrays.
VEXIL_FAKE(real_host_routine, fft842_, (int *inv, int *n, double *re, double *im, int *ierr),
           (I(inv), I(n), D(re), D(im), Is(ierr)), (inv, n, re, im, ierr))
VEXIL_FAKE(real_host_routine, dfft2_,
           (double *a, double *b, int *nseg, int *n, int *nspn, int *isn, int *ierr, int *iw,
            int *lw),
           (D(a), D(b), I(nseg), I(n), I(nspn), I(isn), Is(ierr), Is(iw), I(lw)),
           (a, b, nseg, n, nspn, isn, ierr, iw, lw))

// convolr_c also keeps its coefficient segment as it was at the call: the
// blocks copy the coefficients there just before.
extern "C" VEXIL_PLATFORM_API void convolr_c(int *n, int *L, int *N, double *A0, double *A1,
                                             double *A2, double *A3, double *A4, double *A5,
                                             double *s) {
    if (auto effect = fake_effects().convolr_c) {
        // The entry is used at once, before the effect can log another call and move it.
        vexil::test::KernelCall &c =
            record("convolr_c", {I(n), I(L), I(N), D(A0), D(A1), D(A2), D(A3), D(A4), D(A5), D(s)});
        // The copy is taken before the effect runs, since the effect may overwrite the segment. A
        // zero or negative *L gives an empty copy instead of an invalid range.
        c.coefficients.assign(A2, A2 + (*L > 0 ? *L : 0));
        return effect(n, L, N, A0, A1, A2, A3, A4, A5, s);
    }
    static const auto real = real_kernel<decltype(&::convolr_c)>("convolr_c");
    real(n, L, N, A0, A1, A2, A3, A4, A5, s);
}

// Unlike the fakes above, this one cannot be replaced: it notes the size and passes the request to
// the host. The size is noted first, so a request the host refuses is listed too.
extern "C" VEXIL_PLATFORM_API void *scicos_malloc(int size) {
    static const auto host_malloc = real_host_routine<decltype(&::scicos_malloc)>("scicos_malloc");
    vexil::test::allocation_sizes().push_back(size);
    return host_malloc(size);
}

// Each queued answer is used once, oldest first: with 0 and 3 queued, the calls return 0, then 3,
// then whatever the real routine says. While an answer is queued the real routine is not asked, so
// any failure it holds stays there.
extern "C" VEXIL_PLATFORM_API int vexil_lib_take_failure(void) {
    std::deque<int> &answers = vexil::test::companion_failure_answers();
    if (answers.empty()) {
        static const auto real = real_kernel<decltype(&::vexil_lib_take_failure)>("vexil_lib_take_failure");
        return real();
    }
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}
