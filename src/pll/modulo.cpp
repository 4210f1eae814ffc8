// Modulo and wrap operators: real values wrapped by a real modulus (phases,
// accumulators) and integer values wrapped as words of b bits.  They keep no
// state and test no job code: every call maps input 0 onto output 0.
#include <cmath>

#include <cstdint>

#include "frame/layout.h"
#include "vexil.h"
#include "vexil_common/integers.h"

namespace {

// Words wider than 32 bits are out of range; they are read as the whole
// 32-bit word so that every width stays defined.
int word_width(int bits) { return bits > 32 ? 32 : bits; }

// b-bit two's-complement wrap: ((v - H) AND mask) - H with H = 2^(b-1),
// all in unsigned 32-bit words so that b = 32 is as defined as b = 2.  A
// width below 1 holds no bit: H and the mask are 0 and every value wraps
// to 0, without forming b - 1 for the most negative width.
int wrap_signed(int v, int bits) {
    const uint32_t half = bits >= 1 ? vexil::shl(1u, bits - 1) : 0u;
    const uint32_t w = (vexil::as_word(v) - half) & vexil::low_mask(bits);
    return vexil::as_int(w - half);
}

// Rotation left by `count` places inside a b-bit word.  Rotating by b places
// gives the word back, so only count mod b single-place rotations matter; a
// huge count costs no more than a small one.
uint32_t rotate_left(uint32_t w, int bits, int count) {
    if (bits <= 0 || count <= 0) return w;
    const int places = count % bits;
    if (places == 0) return w;
    const uint32_t mask = vexil::low_mask(bits);
    return (vexil::shl(w, places) | vexil::shr(w, bits - places)) & mask;
}

// The elements of an operator: n = insz[0] values of input 0 mapped onto
// output 0, with `per_element` parameters of each element in an array of
// `count` entries (widths and rotation counts side by side for lcmodulo).
// Returns the element count the record holds, or -1 when it does not.
int elements(const int *nin, double **inptr, const int *insz, const int *nout, double **outptr,
             const int *outsz, int64_t per_element, const int *count) {
    if (!vexil::has_ports(nin, inptr, nout, outptr, 1, 1)) return -1;
    const int n = vexil::port_size(*nin, insz, 0);
    if (n < 0 || vexil::port_size(*nout, outsz, 0) < n) return -1;
    if (count == nullptr || !vexil::holds(*count, per_element * n)) return -1;
    return n;
}

// y[i] = wrap(i, u[i]): the one loop of every operator, inlined into each
// so that it stays a plain element-wise pass.
template <class Wrap>
inline void map_elements(int n, double **inptr, double **outptr, Wrap wrap) {
    const double *u = inptr[0];
    double *y = outptr[0];
    for (int i = 0; i < n; ++i) y[i] = wrap(i, u[i]);
}

// Parameters of the operators: element i's modulus or width at i, and for
// lcmodulo its rotation count n entries further on; fmoduloc has one
// modulus for all.
enum ModuloLayout { kNoPerElement = 0, kOnePerElement = 1, kWidthAndRotation = 2 };
constexpr int kCommonModulus = 0;

}  // namespace

extern "C" {

// Centred wrap into [-M/2, M/2), one modulus per element.
void fmodulo(SCICOS_ARGLIST_PARAMS) {
    const int n = elements(nin, inptr, insz, nout, outptr, outsz, kOnePerElement, nrpar);
    if (n < 0) return vexil::refuse_layout();
    const double *modulus = rpar;
    map_elements(n, inptr, outptr, [modulus](int i, double u) {
        const double m = modulus[i];
        const double a = u - 0.5 * m;
        const double r = a - m * std::floor(a / m);
        return r - 0.5 * m;
    });
}

// Floor wrap into [0, M), one modulus per element.
void fmodulob(SCICOS_ARGLIST_PARAMS) {
    const int n = elements(nin, inptr, insz, nout, outptr, outsz, kOnePerElement, nrpar);
    if (n < 0) return vexil::refuse_layout();
    const double *modulus = rpar;
    map_elements(n, inptr, outptr, [modulus](int i, double u) {
        const double m = modulus[i];
        return u - m * std::floor(u / m);
    });
}

// Remainder with the sign of the input, one modulus for every element; the
// quotient is truncated through a 32-bit integer.
void fmoduloc(SCICOS_ARGLIST_PARAMS) {
    const int n = elements(nin, inptr, insz, nout, outptr, outsz, kNoPerElement, nrpar);
    if (n < 0) return vexil::refuse_layout();
    if (n == 0) return;
    if (!vexil::holds(*nrpar, 1)) return vexil::refuse_layout();
    const double m = rpar[kCommonModulus];
    map_elements(n, inptr, outptr, [m](int, double u) {
        const int q = vexil::to_int(u / m);
        return u - q * m;
    });
}

// b-bit signed wrap, one width per element.
void imodulo(SCICOS_ARGLIST_PARAMS) {
    const int n = elements(nin, inptr, insz, nout, outptr, outsz, kOnePerElement, nipar);
    if (n < 0) return vexil::refuse_layout();
    const int *width = ipar;
    map_elements(n, inptr, outptr, [width](int i, double u) {
        return static_cast<double>(wrap_signed(vexil::to_int(u), word_width(width[i])));
    });
}

// b-bit unsigned wrap, one width per element.
void imodulob(SCICOS_ARGLIST_PARAMS) {
    const int n = elements(nin, inptr, insz, nout, outptr, outsz, kOnePerElement, nipar);
    if (n < 0) return vexil::refuse_layout();
    const int *width = ipar;
    map_elements(n, inptr, outptr, [width](int i, double u) {
        const uint32_t w = vexil::as_word(vexil::to_int(u)) & vexil::low_mask(width[i]);
        return static_cast<double>(w);
    });
}

// b-bit word rotated left c times, read as a signed b-bit number; widths in
// ipar[0..n-1], rotation counts in ipar[n..2n-1].
void lcmodulo(SCICOS_ARGLIST_PARAMS) {
    const int n = elements(nin, inptr, insz, nout, outptr, outsz, kWidthAndRotation, nipar);
    if (n < 0) return vexil::refuse_layout();
    const int *width = ipar;
    const int *rotation = ipar + n;
    map_elements(n, inptr, outptr, [width, rotation](int i, double u) {
        const int bits = word_width(width[i]);
        const uint32_t w = vexil::as_word(vexil::to_int(u)) & vexil::low_mask(bits);
        const uint32_t r = rotate_left(w, bits, rotation[i]);
        return static_cast<double>(wrap_signed(vexil::as_int(r), bits));
    });
}

}  // extern "C"
