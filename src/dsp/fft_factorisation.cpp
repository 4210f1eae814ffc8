// d: the factorisation of a transform length for the mixed-radix FFT, and
// the length of the integer work array that transform needs.
//
// The working values stay after the call, as the tables of a
// stack-allocated work layout: factors in transform order (square factors
// mirrored around the others), the permutation table size, and the starts
// of the four double arrays and the integer array in the work stack.  Each
// thread has tables of its own: simulations run on parallel threads, and
// one shared set would hand one caller's factors to another.
#include <algorithm>
#include <cstdint>

#include "vexil.h"

namespace {

constexpr int kFactorSlots = 15;
// Sized for every factor a 32-bit length can have (each factor takes at
// least a 2 out of it), so the factorisation never writes past the table
// before the slot count is checked.
constexpr int kFactorCapacity = 34;

enum FactorError { kNone = 0, kZeroLength = 1, kTooManyFactors = 2 };

struct FactorTables {
    int64_t f[kFactorCapacity];  // f[1..count]
    int count;
    int squares;
    int64_t rest;
    int64_t largest;
    int64_t perm;
    int unit_int = 1;  // storage units of an int and of a double in the work
    int unit_dbl = 2;  // array, counted in ints
    int64_t top;
    int64_t peak;
    int64_t double_starts[4];  // in doubles, counted from 1
    int64_t int_start;         // in ints, counted from 1
};

thread_local FactorTables tables;

void add_factor(int64_t factor) { tables.f[++tables.count] = factor; }

// Factors 4 for every 16, then the odd squares, each taken once here.
void take_square_factors() {
    for (; tables.rest % 16 == 0; tables.rest /= 16) add_factor(4);
    for (int64_t j = 3; j * j <= tables.rest; j += 2)
        for (; tables.rest % (j * j) == 0; tables.rest /= j * j) add_factor(j);
}

// What the squares leave: a 2 for a remaining 4, then the remaining
// (distinct) primes in increasing order.
void take_remaining_factors() {
    if (tables.rest <= 4) {
        tables.squares = tables.count;
        tables.f[tables.count + 1] = tables.rest;
        if (tables.rest != 1) ++tables.count;
        return;
    }
    if (tables.rest % 4 == 0) {
        add_factor(2);
        tables.rest /= 4;
    }
    tables.squares = tables.count;
    tables.perm = std::max<int64_t>(2 * tables.squares + 2, tables.rest - 1);
    // Trial divisors 2, 3, 5, 7, 9, 11, ...  Once j*j passes what is left,
    // that cofactor is a prime which the division would reach last, so it is
    // taken at once: the same factors without running the divisors up to a
    // large prime (and without a 32-bit divisor overflowing past it).
    for (int64_t j = 2; j * j <= tables.rest; j = (j + 1) / 2 * 2 + 1)
        if (tables.rest % j == 0) {
            add_factor(j);
            tables.rest /= j;
        }
    if (tables.rest > 1) {
        add_factor(tables.rest);
        tables.rest = 1;
    }
}

void mirror_square_factors() {
    for (int j = tables.squares; j >= 1; --j) add_factor(tables.f[j]);
}

void find_largest_factor() {
    tables.largest = tables.f[tables.count - tables.squares];
    if (tables.squares > 0 && tables.f[tables.squares] >= tables.largest)
        tables.largest = tables.f[tables.squares];
    for (int j = 1; j <= tables.count; ++j) tables.largest = std::max(tables.largest, tables.f[j]);
}

// Lays out four double arrays of `largest` values and one int array of
// `perm` values on the work stack; returns the stack length needed.
int64_t lay_out_work() {
    const int64_t s = (tables.top * tables.unit_int - 1) / tables.unit_dbl + 2;
    tables.top = ((s - 1 + 4 * tables.largest) * tables.unit_dbl - 1) / tables.unit_int + 3;
    tables.peak = std::max(tables.peak, tables.top);
    for (int k = 0; k < 4; ++k) tables.double_starts[k] = s + k * tables.largest;
    tables.int_start = (tables.top * tables.unit_int - 1) / tables.unit_int + 2;
    return ((tables.int_start - 1 + tables.perm) * tables.unit_int - 1) / tables.unit_int + 3;
}

}  // namespace

extern "C" int d(int *n, int *lw, int *ierr) {
    *ierr = kNone;
    tables.top = 10;
    tables.peak = 10;
    // |n| in 64 bits: defined for INT_MIN too.
    tables.rest = *n < 0 ? -static_cast<int64_t>(*n) : *n;
    tables.count = 0;
    if (tables.rest == 1) return 0;
    if (tables.rest == 0) {
        *ierr = kZeroLength;
        return 0;
    }
    take_square_factors();
    take_remaining_factors();
    if (tables.count <= tables.squares + 1) tables.perm = tables.count + tables.squares + 1;
    if (tables.count + tables.squares > kFactorSlots) {
        *ierr = kTooManyFactors;
        return 0;
    }
    mirror_square_factors();
    find_largest_factor();
    // Every length fits: the largest factor is below 2^31 and perm below
    // 2^31 + 32, but 8*largest can pass the int range for a prime n.
    const int64_t length = lay_out_work();
    *lw = static_cast<int>(std::min<int64_t>(length, INT32_MAX));
    return 0;
}
