// Complex values held as two doubles, and the complex pass-through block.
#include "frame/layout.h"
#include "vexil.h"

namespace {

// On a port a complex value is its real part, then its imaginary part.
enum ComplexOnPort { kRealPart = 0, kImaginaryPart = 1, kComplexLength = 2 };

}  // namespace

extern "C" {

double real(cmplx_t z) { return z.re; }
double imag(cmplx_t z) { return z.im; }
cmplx_t cmplx(double re, double im) { return cmplx_t{re, im}; }

cmplx_t add_cmplx(cmplx_t a, cmplx_t b) {
    return cmplx_t{a.re + b.re, a.im + b.im};
}

// The four-product form, each pair of products formed separately: callers
// rely on the plain double arithmetic, infinities and NaNs included.
cmplx_t mul_cmplx(cmplx_t a, cmplx_t b) {
    const double rr = a.re * b.re;
    const double ii = a.im * b.im;
    const double ri = a.re * b.im;
    const double ir = a.im * b.re;
    return cmplx_t{rr - ii, ri + ir};
}

cmplx_tab_t cmplx_tab(int w0, int w1, int w2) { return cmplx_tab_t{w0, w1, w2}; }

void complex_test(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    if (!vexil::has_ports(block, 1, 1) || vexil::input_size(block, 0) < kComplexLength ||
        vexil::output_size(block, 0) < kComplexLength)
        return vexil::refuse_layout();
    block->outptr[0][kRealPart] = block->inptr[0][kRealPart];
    block->outptr[0][kImaginaryPart] = block->inptr[0][kImaginaryPart];
}

}  // extern "C"
