#include "fft_plans.hpp"

#include <utility>

#include "vexil_common/fft_lengths.h"

namespace vexil::host::fft {

void TransformBuffers::release() {
    fftw_free(in);
    fftw_free(out);
    in = out = nullptr;
    capacity = 0;
}

bool TransformBuffers::grow(int64_t count) {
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

namespace {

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

fftw_plan new_interleaved_plan(const Shape &shape, const TransformBuffers &buffers,
                               unsigned rigour) {
    const fftw_iodim64 dim{shape.length, shape.span, shape.span};
    const fftw_iodim64 loops[2] = {
        {shape.segments, shape.length * shape.span, shape.length * shape.span},
        {shape.span, 1, 1}};
    return fftw_plan_guru64_dft(1, &dim, 2, loops, buffers.in, buffers.out,
                                shape.inverse ? FFTW_BACKWARD : FFTW_FORWARD, rigour);
}

}  // namespace

// Measuring runs transforms on the buffers it is given, so plans are made on
// a thread's buffers before the data is copied in, never on callers' arrays.
fftw_plan new_plan(const Shape &shape, const TransformBuffers &buffers, unsigned rigour) {
    return split_layout(shape) ? new_split_plan(shape, buffers, rigour)
                               : new_interleaved_plan(shape, buffers, rigour);
}

bool is_wisdom_shape(const Shape &shape) {
    return shape.segments == 1 && shape.span == 1 && !shape.measured &&
           is_radix842_length(shape.length);
}

std::vector<Shape> wisdom_shapes() {
    std::vector<Shape> shapes;
    for (int64_t n = 2; n <= kLargestRadix842Length; n *= 2)
        for (bool inverse : {false, true}) shapes.push_back(Shape{n, 1, 1, inverse, false});
    return shapes;
}

}  // namespace vexil::host::fft
