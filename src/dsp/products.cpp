// Products of vectors: multport scales groups of one input by the elements
// of the other; vectmultcmplx multiplies complex vectors element by element
// through the companion kernel.
#include <algorithm>
#include <cstdint>

#include "frame/layout.h"
#include "slots/dsp.h"
#include "vexil.h"
#include "vexil_lib.h"

namespace {

using vexil::holds;

// multport: the group length.
namespace multport_slots = vexil::slots::multport;

// vectmultcmplx ports: the factors' real and imaginary parts in, the
// product's out.
enum ComplexInput { kReA = 0, kImA = 1, kReB = 2, kImB = 3, kComplexInputs = 4 };
enum ComplexOutput { kReY = 0, kImY = 1, kComplexOutputs = 2 };

// A group length of at least 1 (0 would divide by zero), at least one
// factor, and input 1 as long as the output.
bool groups_fit(const scicos_block *block) {
    if (!holds(block->nipar, multport_slots::kFixedIpar) || !vexil::has_ports(block, 2, 1)) return false;
    return block->ipar[multport_slots::kGroupLength] >= 1 && vexil::input_size(block, 0) >= 1 &&
           holds(vexil::input_size(block, 1), vexil::output_size(block, 0));
}

bool complex_ports_fit(const scicos_block *block) {
    if (!vexil::has_ports(block, kComplexInputs, kComplexOutputs)) return false;
    const int n = vexil::input_size(block, 0);
    for (int port = 0; port < kComplexInputs; ++port)
        if (!holds(vexil::input_size(block, port), n)) return false;
    for (int port = 0; port < kComplexOutputs; ++port)
        if (!holds(vexil::output_size(block, port), n)) return false;
    return true;
}

}  // namespace

extern "C" {

// Element k of input 0 multiplies outputs k*m .. k*m+m-1 of input 1; the
// last element serves all the outputs left.
void multport(scicos_block *block, int flag) {
    if (flag != VEXIL_JOB_OUTPUTS) return;
    if (!groups_fit(block)) return vexil::refuse_layout();
    const int64_t m = block->ipar[multport_slots::kGroupLength];
    const int N0 = vexil::input_size(block, 0);
    const int64_t ny = vexil::output_size(block, 0);
    const double *factors = block->inptr[0];
    const double *u = block->inptr[1];
    double *y = block->outptr[0];
    int64_t start = 0;
    for (int k = 0; start < ny; ++k) {
        const int64_t end = (k == N0 - 1) ? ny : std::min(ny, start + m);
        const double a = factors[k];
        for (int64_t i = start; i < end; ++i) y[i] = a * u[i];
        start = end;
    }
}

// No job test: (out0 + i out1) = (in0 + i in1) * (in2 + i in3) on every call.
void vectmultcmplx(scicos_block *block, int flag) {
    (void)flag;
    if (!complex_ports_fit(block)) return vexil::refuse_layout();
    int n = vexil::input_size(block, 0);
    double **u = block->inptr;
    double **y = block->outptr;
    cmplxm_c(&n, u[kReA], u[kImA], u[kReB], u[kImB], y[kReY], y[kImY]);
}

}  // extern "C"
