/*
 * Stands in for the companion kernels by writing down each call and then doing something simple
 * and predictable to the data. A block reaches the fakes through their C names; they append to one
 * list shared by the whole program, and a test later prints that list with a table that turns
 * addresses into names. The list grows until a test clears it. Buffers are recorded by address
 * only, so the table must describe the same memory the block was given. Printing compares
 * addresses and reads no samples, so it also works for scratch already returned to the host.
 */
#include "recording_kernels.h"

#include <sstream>

#include "vexil_host_control.hpp"

namespace vexil::test {

// The list is built on first use and stays for the life of the program. Adding a call may move the
// entries, so do not keep a reference to one across a later kernel call.
std::vector<KernelCall> &kernel_calls() {
    static std::vector<KernelCall> calls;
    return calls;
}

BufferNames &BufferNames::region(const char *name, const double *start, std::size_t count) {
    regions_.push_back({name, start, count});
    return *this;
}

// There is one scratch area per table, and a second call replaces the first. The length counts
// doubles, not bytes.
BufferNames &BufferNames::scratch(const void *start, int segment_length, int segments) {
    scratch_ = static_cast<const double *>(start);
    segment_length_ = segment_length;
    segments_ = segments;
    return *this;
}

std::string BufferNames::operator()(const void *p) const {
    const auto *d = static_cast<const double *>(p);
    std::ostringstream s;
    // Scratch is tried before the regions. A zero segment length is ruled out first because it
    // divides the offset below. With segments of 16, an address 35 doubles in prints as seg2+3.
    if (scratch_ != nullptr && segment_length_ > 0 && d >= scratch_ &&
        d < scratch_ + static_cast<long>(segment_length_) * segments_) {
        const long offset = d - scratch_;
        s << "seg" << offset / segment_length_;
        if (offset % segment_length_ != 0) s << "+" << offset % segment_length_;
        return s.str();
    }
    // The first matching region wins, so the order of adding decides where regions overlap.
    for (const Region &r : regions_) {
        // A region of length 0 still names its own start.
        if (d >= r.start && (d < r.start + r.count || d == r.start)) {
            s << r.name;
            if (d != r.start) s << "+" << (d - r.start);
            return s.str();
        }
    }
    // An address that matches nothing becomes a question mark, so a block that passes an
    // unexpected buffer shows up as a plain text difference.
    return p == nullptr ? "null" : "?";
}

std::vector<std::string> printed_calls(const BufferNames &names) {
    std::vector<std::string> out;
    for (const KernelCall &c : kernel_calls()) {
        std::ostringstream s;
        s << c.name << "(";
        for (std::size_t k = 0; k < c.args.size(); ++k) {
            const KernelArg &a = c.args[k];
            if (k) s << ", ";
            if (a.kind == KernelArg::kInt) s << a.integer;
            // Default stream formatting drops trailing zeros, so an amplitude of 2.0 prints as 2
            // and looks like an integer in the expected text.
            if (a.kind == KernelArg::kReal) s << a.real;
            if (a.kind == KernelArg::kBuffer) s << names(a.buffer);
        }
        s << ")";
        out.push_back(s.str());
    }
    return out;
}

namespace {

// Scalars are read at the time of the call, because the caller's variables may change or be gone
// when the list is printed.
KernelArg I(const int *p) { return {KernelArg::kInt, *p}; }
KernelArg R(const double *p) { return {KernelArg::kReal, 0, *p}; }
KernelArg P(const void *p) { return {KernelArg::kBuffer, 0, 0.0, p}; }

// The bytes held are sampled here, before the fake acts. The coefficients start empty and are
// filled in by convolr_c alone.
void record(const char *name, std::vector<KernelArg> args) {
    kernel_calls().push_back({name, std::move(args), host::allocation_counts().bytes_held, {}});
}

}  // namespace
}  // namespace vexil::test

using vexil::test::I;
using vexil::test::P;
using vexil::test::R;
using vexil::test::record;

// The effects: genint_c writes 1, 2, 3, ... (mode 1) or +1, -1, +1, ...
// (mode 0); modpsk_c writes I = 100 + u, Q = 200 + u; surecht_c holds each
// value L times; convolr_c copies A0 to A4; intsym_c, comp_c and sousecht_c
// copy x to y; demodpsk_c writes 300 + I + Q; the others write nothing.
extern "C" {

// Default visibility keeps the symbol exported even in a build that hides symbols by default. The
// same holds for the other fakes.
__attribute__((visibility("default"))) void genint_c(int *n, int *bits, int *mode, double *y) {
    record("genint_c", {I(n), I(bits), I(mode), P(y)});
    for (int i = 0; i < *n; ++i) y[i] = *mode == 1 ? i + 1 : (i % 2 ? -1 : 1);
}

__attribute__((visibility("default"))) void modpsk_c(int *n, int *M, double *u, double *Iv,
                                                     double *Q) {
    record("modpsk_c", {I(n), I(M), P(u), P(Iv), P(Q)});
    for (int i = 0; i < *n; ++i) {
        // The value is read before either write because u and Iv may be the same buffer. With u =
        // 1 in place, reading u again for Q would give 200 + 101 = 301 instead of 201.
        const double v = u[i];
        Iv[i] = 100 + v;
        Q[i] = 200 + v;
    }
}

__attribute__((visibility("default"))) void nfilter_c(int *n, int *L, double *x, double *h,
                                                      double *y, double *s) {
    record("nfilter_c", {I(n), I(L), P(x), P(h), P(y), P(s)});
}

__attribute__((visibility("default"))) void surecht_c(int *mode, int *n, int *L, int *k,
                                                      double *x, double *y) {
    record("surecht_c", {I(mode), I(n), I(L), I(k), P(x), P(y)});
    // Going from the last value down lets x and y share a start. For 1, -1 with L = 2, the -1 goes
    // to places 2 and 3 before the 1 overwrites place 1.
    for (int i = *n - 1; i >= 0; --i)
        for (int j = 0; j < *L; ++j) y[i * *L + j] = x[i];
}

__attribute__((visibility("default"))) void convolr_c(int *n, int *L, int *N, double *A0,
                                                      double *A1, double *A2, double *A3,
                                                      double *A4, double *A5, double *s) {
    record("convolr_c", {I(n), I(L), I(N), P(A0), P(A1), P(A2), P(A3), P(A4), P(A5), P(s)});
    // Copied at once, since the block may reuse the segment after this call. The entry is the one
    // just recorded, and a negative L gives an empty list rather than a reversed range.
    vexil::test::kernel_calls().back().coefficients.assign(A2, A2 + (*L > 0 ? *L : 0));
    for (int i = 0; i < *n; ++i) A4[i] = A0[i];
}

__attribute__((visibility("default"))) void intsym_c(int *n, int *F, int *Pp, double *r,
                                                     double *x, double *y, double *s) {
    record("intsym_c", {I(n), I(F), I(Pp), R(r), P(x), P(y), P(s)});
    for (int i = 0; i < *n; ++i) y[i] = x[i];
}

__attribute__((visibility("default"))) void comp_c(int *n, double *a, double *u, double *y) {
    record("comp_c", {I(n), R(a), P(u), P(y)});
    for (int i = 0; i < *n; ++i) y[i] = u[i];
}

__attribute__((visibility("default"))) void sousecht_c(int *n, int *L, int *k, double *x,
                                                       double *y) {
    record("sousecht_c", {I(n), I(L), I(k), P(x), P(y)});
    for (int i = 0; i < *n; ++i) y[i] = x[i];
}

__attribute__((visibility("default"))) void demodpsk_c(int *n, int *M, double *Iv, double *Q,
                                                       double *y) {
    record("demodpsk_c", {I(n), I(M), P(Iv), P(Q), P(y)});
    for (int i = 0; i < *n; ++i) y[i] = 300 + Iv[i] + Q[i];
}

__attribute__((visibility("default"))) void codinser_c(int *na, int *nb, double *a, double *b,
                                                       double *y) {
    record("codinser_c", {I(na), I(nb), P(a), P(b), P(y)});
}

__attribute__((visibility("default"))) void decod_c(int *na, int *r, double *a, double *b,
                                                    double *y) {
    record("decod_c", {I(na), I(r), P(a), P(b), P(y)});
}

}  // extern "C"
