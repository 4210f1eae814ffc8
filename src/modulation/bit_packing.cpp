// Bit packing: consecutive b-bit symbols of each entry packed into one word,
// least significant symbol first (stockbits, stockbit), and words unpacked
// field by field (destockbit).  Words are 32-bit; every width and shift goes
// through unsigned 32-bit words, so widths up to 32 are exact and wider ones
// are read as the whole word instead of reaching an undefined shift.
#include <cstdint>
#include <cstdio>

#include "frame/blas_copy.h"
#include "frame/layout.h"
#include "vexil.h"
#include "vexil_common/integers.h"

namespace {

using vexil::ArgListPorts;
using vexil::input_holds;
using vexil::output_holds;

// Where the parameters and states of entry i of n live.
struct PackingSlots {
    int64_t n;
    int64_t bits(int i) const { return i; }                 // ipar: bits per symbol
    int64_t symbols_per_word(int i) const { return n + i; }  // ipar: symbols per word
    int64_t fields_per_word(int i) const { return n + i; }   // ipar (destockbit): fields per word
    int64_t lead_in() const { return 2 * n; }               // ipar: first lead-in value
    int64_t symbol_count(int i) const { return i; }         // z: symbols in the word
    int64_t word(int i) const { return n + i; }             // z: word being built
    int64_t lead_in_counter() const { return 2 * n; }       // z: lead-in values to show
    int64_t remaining_bits(int i) const { return i; }       // z (destockbit): unread bits
};

// W = Q * b bits, formed in 64 bits; anything beyond a 32-bit word reads the
// whole word, and the signed reading of a field of 32 or more bits is the
// word itself.
int word_bits(int bits, int per_word) {
    const int64_t w = static_cast<int64_t>(bits) * per_word;
    if (w > 32) return 32;
    if (w < 0) return 0;
    return static_cast<int>(w);
}

// Symbol s placed at position j of a word of b-bit fields, as a signed
// 32-bit value: a field that reaches bit 31 makes the contribution negative,
// as in the 32-bit word it belongs to.  Positions past the word give 0.
double field_at(uint32_t s, int j, int bits) {
    const int64_t shift = static_cast<int64_t>(j) * bits;
    if (shift < 0 || shift > 31) return 0.0;
    return static_cast<double>(vexil::as_int(vexil::shl(s, static_cast<int>(shift))));
}

// x >> count with the sign kept; a count of 32 or more leaves only the sign.
int arithmetic_shift_right(int x, int count) {
    if (count <= 0) return x;
    if (count > 31) return x < 0 ? -1 : 0;
    return x >> count;
}

// Steps shared by stockbits and stockbit for entry i: adds the symbol to the
// word and, when the word holds Q symbols, writes it to y[i] and starts a new
// one.  Returns whether the word was completed.
bool pack_symbol(int i, PackingSlots at, const double *u, const int *ipar, double *z,
                 double *y, double *lead_in_counter) {
    const int bits = ipar[at.bits(i)];
    const int per_word = ipar[at.symbols_per_word(i)];
    double &count = z[at.symbol_count(i)];
    double &word = z[at.word(i)];
    count = count + 1.0;
    const int position = vexil::to_int(count - 1.0);
    const uint32_t s = vexil::as_word(vexil::to_int(u[i])) & vexil::low_mask(bits);
    word = word + field_at(s, position, bits);
    if (count != static_cast<double>(per_word)) return false;
    if (lead_in_counter != nullptr && *lead_in_counter > 0.0)
        *lead_in_counter = *lead_in_counter - 1.0;
    y[i] = static_cast<double>(vexil::signed_field(vexil::to_int(word), word_bits(bits, per_word)));
    count = 0.0;
    word = 0.0;
    return true;
}

// Every packing block reads n symbols and the two widths of each entry and
// writes n words; its state holds `states_per_entry` values an entry and
// `shared_states` after them.
bool packer_fits(const ArgListPorts &ports, int nipar, int nz, int n, int64_t states_per_entry,
                 int64_t shared_states) {
    const PackingSlots at{n};
    return vexil::holds(nipar, at.symbols_per_word(0) + n) &&
           vexil::holds(nz, states_per_entry * n + shared_states) && ports.input_holds(0, n) &&
           ports.output_holds(0, n);
}

}  // namespace

extern "C" {

// z[2n] counts the lead-in values ipar[2n ...] still to show, from the last
// towards the first; while it is nonzero every entry shows the current one.
// A counter below 1, or one that points past the integer parameters, names
// no lead-in value: the words are shown instead of reading outside ipar.
void stockbits(SCICOS_ARGLIST_PARAMS) {
    if (*flag != VEXIL_JOB_OUTPUTS) return;
    const ArgListPorts ports(nin, insz, inptr, nout, outsz, outptr);
    const int n = ports.input_size(0);
    if (!packer_fits(ports, *nipar, *nz, n, 2, 1))
        return vexil::refuse_layout();
    const PackingSlots at{n};
    const double *u = ports.input(0);
    double *y = ports.output(0);
    double *lead_in = &z[at.lead_in_counter()];
    for (int i = 0; i < n; ++i) {
        pack_symbol(i, at, u, ipar, z, y, lead_in);
        if (*lead_in == 0.0) continue;
        const int c = vexil::to_int(*lead_in);
        const int64_t shown = at.lead_in() + c - 1;
        if (c >= 1 && shown < *nipar) y[i] = static_cast<double>(ipar[shown]);
    }
}

// stockbits without lead-in; every completed word is also written to
// standard error.
void stockbit(SCICOS_ARGLIST_PARAMS) {
    if (*flag != VEXIL_JOB_OUTPUTS) return;
    const ArgListPorts ports(nin, insz, inptr, nout, outsz, outptr);
    const int n = ports.input_size(0);
    if (!packer_fits(ports, *nipar, *nz, n, 2, 0))
        return vexil::refuse_layout();
    const PackingSlots at{n};
    const double *u = ports.input(0);
    double *y = ports.output(0);
    for (int i = 0; i < n; ++i) {
        if (pack_symbol(i, at, u, ipar, z, y, nullptr))
            std::fprintf(stderr, "stockbit y=%f\n", y[i]);
    }
}

// Event input 1 loads a word per entry (state update); event input 2 takes
// out its next b-bit field, least significant first, as a signed value
// (output job).  When both fire, the output job runs first and so shows the
// last field of the old word.
void destockbit(SCICOS_ARGLIST_PARAMS) {
    const bool load = (*flag == VEXIL_JOB_STATE_UPDATE) && (*nevprt == 1 || *nevprt == 3);
    const bool unload = (*flag == VEXIL_JOB_OUTPUTS) && (*nevprt == 2 || *nevprt == 3);
    if (!load && !unload) return;
    const ArgListPorts ports(nin, insz, inptr, nout, outsz, outptr);
    const int n = ports.input_size(0);
    if (!packer_fits(ports, *nipar, *nz, n, 1, 0))
        return vexil::refuse_layout();
    const PackingSlots at{n};
    if (load) {
        const double *u = ports.input(0);
        for (int i = 0; i < n; ++i) {
            const int bits = word_bits(ipar[at.bits(i)], ipar[at.fields_per_word(i)]);
            const uint32_t mask = vexil::low_mask(bits);
            z[at.remaining_bits(i)] =
                static_cast<double>(vexil::as_int(vexil::as_word(vexil::to_int(u[i])) & mask));
        }
    } else {
        double *y = ports.output(0);
        for (int i = 0; i < n; ++i) {
            const int bits = ipar[at.bits(i)];
            const int word = vexil::to_int(z[at.remaining_bits(i)]);
            y[i] = static_cast<double>(vexil::signed_field(word, bits));
            z[at.remaining_bits(i)] = static_cast<double>(arithmetic_shift_right(word, bits));
        }
    }
}

// Copies the input into the front of a longer output and zeroes the rest.
// An input longer than the output is cut to the output's length.
void inserzerovec(scicos_block *block, int flag) {
    const int in_len = vexil::input_size(block, 0);
    const int out_len = vexil::output_size(block, 0);
    const int64_t copied_len = in_len < out_len ? in_len : out_len;
    if (!input_holds(block, 0, copied_len > 0 ? copied_len : 0) ||
        !output_holds(block, 0, out_len))
        return vexil::refuse_layout();
    double *y = vexil::output_buffer(block, 0);
    int copied = in_len < out_len ? in_len : out_len;
    if (copied > 0) vexil::blas_copy(&copied, vexil::input_buffer(block, 0), y);
    for (int k = copied > 0 ? copied : 0; k < out_len; ++k) y[k] = 0.0;
}

}  // extern "C"
