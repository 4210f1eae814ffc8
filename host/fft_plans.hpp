// The FFTW problems behind the host's FFT routines: the shape of a call,
// the layout its transform runs in, and the plan made for it with a given
// rigour.  Shared by the routines and by make_fft_wisdom, the tool that
// plans the same problems ahead of time, so that the wisdom it writes
// answers exactly the problems the routines pose.
#ifndef VEXIL_HOST_FFT_PLANS_HPP
#define VEXIL_HOST_FFT_PLANS_HPP

#include <fftw3.h>

#include <cstdint>
#include <tuple>
#include <vector>

namespace vexil::host::fft {

// A transform shape: `segments` segments of `length` values, consecutive
// values of one transform `span` apart, in one direction.
struct Shape {
    int64_t length, segments, span;
    bool inverse;
    bool measured;  // planned by measuring, on the process's request
    int64_t total() const { return length * segments * span; }
    bool operator<(const Shape &o) const {
        return std::tie(length, segments, span, inverse, measured) <
               std::tie(o.length, o.segments, o.span, o.inverse, o.measured);
    }
    bool operator==(const Shape &o) const = default;
};

// The layout of a shape's transform, a rule on the shape alone, never a
// timing, so that a shape runs the same algorithm everywhere.  Split:
// FFTW's split-array transform reads the callers' two arrays and writes the
// halves of a buffer.  Interleaved: the arrays are gathered into a buffer of
// complex values, transformed into a second one and scattered back.
// FFTW's split-array codelets are vectorised, and beat the interleaved
// transform with its gathering and scattering for one contiguous transform
// of 64 to 2048 values (by 10 to 20 % here, with plans measured or
// estimated); from 4096 on its plans lose to the interleaved ones (by 2 to
// 3 times), and below 64 the interleaved codelets win.  Strided and
// segmented transforms stay interleaved.
inline bool split_layout(const Shape &shape) {
    return shape.segments == 1 && shape.span == 1 && shape.length >= 64 && shape.length <= 2048;
}

// A thread's two transform buffers of complex values, from fftw_malloc, so
// that they always have the alignment the plans assume.
struct TransformBuffers {
    fftw_complex *in = nullptr;
    fftw_complex *out = nullptr;
    int64_t capacity = 0;
    TransformBuffers() = default;
    TransformBuffers(const TransformBuffers &) = delete;
    TransformBuffers &operator=(const TransformBuffers &) = delete;
    ~TransformBuffers() { release(); }
    void release();
    // False, with no buffers, without memory.
    bool reserve(int64_t count) { return count <= capacity || grow(count); }

  private:
    bool grow(int64_t count);
};

// The halves of a buffer of n complex values, as split arrays; with n even
// (every split length is) both halves keep the buffer's alignment.
inline double *real_half(fftw_complex *buffer) { return reinterpret_cast<double *>(buffer); }
inline double *imaginary_half(fftw_complex *buffer, int64_t n) { return real_half(buffer) + n; }

// The out-of-place plan of the shape in its layout, made on `buffers` (at
// least shape.total() values each) with FFTW planner flags `rigour`.
fftw_plan new_plan(const Shape &shape, const TransformBuffers &buffers, unsigned rigour);

// Plans from the shipped wisdom are requested with these flags (plus
// FFTW_WISDOM_ONLY), and the wisdom is made with them (with FFTW_MEASURE
// or a more patient rigour in place of FFTW_MEASURE).  Allowing the
// generic large-prime algorithm changes nothing for the lengths planned
// (powers of two), but FFTW keeps apart the wisdom of problems planned
// with and without it: the host's measured plans never answer another
// FFTW user's request (the companion's estimated convolutions, a program's
// own plans), nor theirs the host's.
inline constexpr unsigned kWisdomFlags = FFTW_MEASURE | FFTW_ALLOW_LARGE_GENERIC;

// The flags of the estimated plans: FFTW answers a request from its wisdom
// when the process planned the same problem more thoroughly before, and the
// estimate would then be a timing's choice; conserving memory makes the
// estimate a problem of its own, which such wisdom does not answer.
inline constexpr unsigned kEstimateFlags = FFTW_ESTIMATE | FFTW_CONSERVE_MEMORY;

// The shapes the shipped wisdom holds: every length of fft842_ (the powers
// of two from 2 to 2^15), one segment, span 1, both directions.  dfft2_
// calls of these shapes share their plans.
std::vector<Shape> wisdom_shapes();
bool is_wisdom_shape(const Shape &shape);  // one of them

}  // namespace vexil::host::fft

#endif
