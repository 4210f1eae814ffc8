// Random integer source: antipodal bits, unsigned and signed b-bit integers
// drawn from the shared random source.
#include <cstdint>

#include "frame/blas_copy.h"
#include "frame/layout.h"
#include "frame/random_source.h"
#include "sources/symbol_draws.h"
#include "vexil.h"
#include "vexil_common/integers.h"

namespace {

enum SymbolFormat { kAntipodal = 0, kUnsigned = 1, kSigned = 2 };

// genint's record, n = outsz[0]: the bit counts in ipar[0 .. n-1], the
// formats in ipar[n .. 2n-1], the current integers in z[0 .. n-1].
struct SymbolLayout {
    int *bits;
    int *format;
    double *initial;
};

SymbolLayout symbol_layout(scicos_block *block, int n) {
    return SymbolLayout{block->ipar, block->ipar + n, block->z};
}

double symbol_from_draw(int r, int format, int bits) {
    switch (format) {
        case kAntipodal: return 2.0 * (r & 1) - 1.0;
        case kUnsigned: return static_cast<double>(vexil::as_word(r) & vexil::low_mask(bits));
        default: return static_cast<double>(vexil::signed_field(r, bits));
    }
}

// All ones when c holds, else 0.
inline uint32_t all_when(bool c) { return 0u - static_cast<uint32_t>(c); }

// The masks of low_mask and signed_field in word arithmetic: no bits for a
// width of 0 or less, every bit from 32 on; h the sign bit's weight for
// widths 2 ... 32, else 0.
inline uint32_t width_mask(int b) { return (((1u << (b & 31)) - 1u) | all_when(b >= 32)) & all_when(b > 0); }
inline uint32_t sign_weight(int b) {
    return (1u << ((vexil::as_word(b) - 1u) & 31u)) & all_when(b >= 2 && b <= 32);
}

// symbol_from_draw for t entries of known formats, in word arithmetic
// without branches so that the loop vectorises: every format's value is
// formed and the entry's own kept.  The masks are those of low_mask and
// signed_field (no bits for a width of 0 or less, every bit from 32 on).
__attribute__((target_clones("avx2", "default")))
void symbols_from_draws(const int *r, const int *format, const int *bits, int t, double *y) {
    for (int i = 0; i < t; ++i) {
        const uint32_t w = vexil::as_word(r[i]);
        const int b = bits[i];
        const uint32_t mask = width_mask(b), h = sign_weight(b);
        const uint32_t antipodal = 2u * (w & 1u) - 1u;
        const uint32_t unsigned_value = w & mask;
        const uint32_t signed_value = ((w - h) & mask) - h;
        const int f = format[i];
        const uint32_t is_antipodal = all_when(f == kAntipodal), is_unsigned = all_when(f == kUnsigned);
        const uint32_t value = (antipodal & is_antipodal) | (unsigned_value & is_unsigned) |
                               (signed_value & ~(is_antipodal | is_unsigned));
        y[i] = static_cast<double>(vexil::as_int(value));
    }
}

// The symbols of one known format and width as the one-pass drawer forms
// them (symbol_draws.h), with the masks of low_mask and signed_field.
vexil::kernels::SymbolField field_of_kind(int format, int bits) {
    switch (format) {
        case kAntipodal: return {0u, 1u, 1u, 0xFFFFFFFFu};  // 2 (r & 1) - 1
        case kUnsigned: return {0u, width_mask(bits), 0u, 0u};
        default: return {sign_weight(bits), width_mask(bits), 0u, 0u};
    }
}

// count draws of one format and width, the common case (a source of one
// alphabet), by the widest drawer this machine runs, from the thread's
// state and back into it.
void draw_one_kind(int format, int bits, int count, double *y) {
    static const vexil::kernels::SymbolDrawer draw =
        vexil::kernels::first_that_runs(vexil::kernels::kSymbolDrawVariants);
    vexil::rand_seed(draw(vexil::rand_state(), field_of_kind(format, bits), y, count));
}

// True when the t entries share entry 0's format and width.  One
// reduction without an early exit, so that it vectorises.
__attribute__((target_clones("avx2", "default")))
bool one_kind(const int *format, const int *bits, int t) {
    int differs = 0;
    for (int i = 0; i < t; ++i) differs |= (format[i] ^ format[0]) | (bits[i] ^ bits[0]);
    return differs == 0;
}

bool known_format(int format) { return format >= kAntipodal && format <= kSigned; }

// A draw reads 2n integer parameters and writes n states; showing the
// integers reads n states into an output of n.
bool draw_fits(const scicos_block *block, int n) {
    return vexil::holds(block->nipar, 2 * int64_t{n}) && vexil::holds(block->nz, n);
}
bool show_fits(const scicos_block *block, int n) {
    return vexil::holds(block->nz, n) && (n == 0 || vexil::has_ports(block, 0, 1));
}

}  // namespace

extern "C" {

// The draws are taken a chunk at a time, as many as the chunk's entries of
// a known format want, then handed out in order.  An unknown format keeps
// its entry and consumes no draw, so the following entries get the draws it
// would have taken.
void genintv_c(int *n, int *b, int *m, double *y) {
    constexpr int kChunk = 256;
    int r[kChunk];
    const int count = *n;
    if (count > 0 && one_kind(m, b, count) && known_format(m[0])) return draw_one_kind(m[0], b[0], count, y);
    for (int first = 0; first < count; first += kChunk) {
        const int t = count - first < kChunk ? count - first : kChunk;
        const int *format = m + first, *bits = b + first;
        double *out = y + first;
        if (one_kind(format, bits, t) && known_format(format[0])) {
            draw_one_kind(format[0], bits[0], t, out);
            continue;
        }
        int known = 0;
        for (int i = 0; i < t; ++i) known += known_format(format[i]) ? 1 : 0;
        vexil::rand_draws(r, known);
        if (known == t) {
            symbols_from_draws(r, format, bits, t, out);
            continue;
        }
        for (int i = 0, next = 0; i < t; ++i)
            if (known_format(format[i])) out[i] = symbol_from_draw(r[next++], format[i], bits[i]);
    }
}

void genint(scicos_block *block, int flag) {
    int n = vexil::output_size(block, 0);
    switch (flag) {
        case VEXIL_JOB_INIT:
        case VEXIL_JOB_STATE_UPDATE:
            if (!draw_fits(block, n)) return vexil::refuse_layout();
            if (n > 0) {
                const SymbolLayout symbols = symbol_layout(block, n);
                genintv_c(&n, symbols.bits, symbols.format, symbols.initial);
            }
            break;
        case VEXIL_JOB_OUTPUTS:
        case VEXIL_JOB_REINIT:
            if (!show_fits(block, n)) return vexil::refuse_layout();
            if (n > 0) vexil::blas_copy(&n, symbol_layout(block, n).initial, block->outptr[0]);
            break;
        default: break;
    }
}

}  // extern "C"
