// Records whose parameters or states address more than the record holds:
// for every block, its default record runs without error, and each way of
// cutting an array below what the parameters address, or of putting a
// count, length, index or position out of range, is refused with the
// parameter error, once, with no output, state, event date or line written.
// Cut arrays are allocated at their cut length, so that a read or write past
// them is an overflow the sanitizer build reports.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "block_harness.h"
#include "layout_refusal.h"
#include "vexil_host_control.hpp"

namespace vexil::test {
namespace {

using Doubles = std::vector<double>;
using Ints = std::vector<int>;

// Builds a new vector from the range instead of shrinking the old one: resize would keep the old
// capacity, and an access just past the cut would still land in allocated memory. count must not
// exceed v.size(), since the end iterator is not checked.
template <class T>
std::vector<T> first(const std::vector<T> &v, size_t count) {
    return std::vector<T>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(count));
}

// The ways of spoiling a record, each a small function of the record.
Spoil cut_ipar(size_t n) { return [n](BlockData &b) { b.ipar = first(b.ipar, n); }; }
Spoil cut_rpar(size_t n) { return [n](BlockData &b) { b.rpar = first(b.rpar, n); }; }
Spoil cut_z(size_t n) { return [n](BlockData &b) { b.z = first(b.z, n); }; }
Spoil cut_in(size_t port, size_t n) {
    return [port, n](BlockData &b) { b.in[port] = first(b.in[port], n); };
}
Spoil cut_out(size_t port, size_t n) {
    return [port, n](BlockData &b) { b.out[port] = first(b.out[port], n); };
}
Spoil resize_in(size_t port, size_t n) {
    return [port, n](BlockData &b) { b.in[port] = Doubles(n, 1.0); };
}
Spoil resize_out(size_t port, size_t n) {
    return [port, n](BlockData &b) { b.out[port] = Doubles(n, kUntouched); };
}
Spoil resize_z(size_t n) { return [n](BlockData &b) { b.z = Doubles(n, 0.0); }; }
Spoil drop_last_input() { return [](BlockData &b) { b.in.pop_back(); }; }
Spoil drop_last_output() { return [](BlockData &b) { b.out.pop_back(); }; }
Spoil set_ipar(size_t i, int v) { return [i, v](BlockData &b) { b.ipar[i] = v; }; }
Spoil set_z(size_t i, double v) { return [i, v](BlockData &b) { b.z[i] = v; }; }
Spoil both(Spoil a, Spoil c) {
    return [a, c](BlockData &b) {
        a(b);
        c(b);
    };
}

// Builds a default record from its arrays in the order ipar, rpar, z, inputs; out gives the length
// of each output port, so {8, 8} makes two ports of eight values.
BlockData record(Ints ipar, Doubles rpar, Doubles z, std::vector<Doubles> in,
                 std::initializer_list<int> out) {
    BlockData b;
    b.ipar = std::move(ipar);
    b.rpar = std::move(rpar);
    b.z = std::move(z);
    b.in = std::move(in);
    b.outputs(out);
    return b;
}

std::vector<RefusalCase> block_cases() {
    return {
        {"nfilter", Form::record, {1, 6}, record({1, 1, 1}, {1}, {0}, {{1}}, {1}),
         {{"ipar cut below the sample counts", cut_ipar(2)},
          {"65535 channels in 256 ipar entries",
           both([](BlockData &b) { b.ipar.resize(256, 1); }, set_ipar(0, 65535))},
          {"negative channel count", set_ipar(0, -1)},
          {"the most channels an int holds", set_ipar(0, INT_MAX)},
          {"negative taps", set_ipar(1, -1)},
          {"taps beyond z and rpar", set_ipar(1, 2)},
          {"samples beyond the ports", set_ipar(2, 2)},
          {"negative samples", set_ipar(2, -1)},
          {"z cut", cut_z(0)},
          {"rpar cut", cut_rpar(0)},
          {"output cut", cut_out(0, 0)},
          {"no input port", drop_last_input()}}},
        {"nfilter2", Form::record, {1}, record({1, 1, 1}, {1}, {0, 0}, {{1}}, {1}),
         {{"no filter", set_ipar(0, 0)},
          {"65535 filters in 256 ipar entries",
           both([](BlockData &b) { b.ipar.resize(256, 1); }, set_ipar(0, 65535))},
          {"the most filters an int holds", set_ipar(0, INT_MAX)},
          {"negative taps", set_ipar(1, -1)},
          {"taps beyond the states before the index", set_ipar(1, 2)},
          {"samples beyond the ports", set_ipar(2, 2)},
          {"negative samples", set_ipar(2, -1)},
          {"ipar cut below the sample count", cut_ipar(2)},
          {"z holds only the index", cut_z(1)},
          {"no z", cut_z(0)},
          {"rpar cut", cut_rpar(0)},
          {"output cut", cut_out(0, 0)}}},
        {"convol", Form::record, {1}, record({1}, {1}, {0}, {{1}}, {1}),
         {{"segment shorter than the input", resize_in(0, 2)},
          {"segment shorter than the output", resize_out(0, 2)},
          {"segment shorter than the coefficients", both(resize_z(2), [](BlockData &b) {
               b.rpar = {1, 1};
           })},
          {"negative segment", set_ipar(0, -1)},
          {"six segments beyond an int of bytes",
           both(set_ipar(0, 50'000'000), [](BlockData &) {})},
          {"coefficients beyond rpar", both(set_ipar(0, 2), resize_z(2))},
          {"ipar cut", cut_ipar(0)},
          {"no output port", drop_last_output()}}},
        {"z_buf", Form::record, {2}, record({1}, {}, {0, 0}, {{1}}, {}),
         {{"length beyond z", set_ipar(0, 65535)},
          {"zero length", set_ipar(0, 0)},
          {"negative length", set_ipar(0, -1)},
          {"z cut below the position", cut_z(1)},
          {"ipar cut", cut_ipar(0)},
          {"position at the end", set_z(1, 1)},
          {"negative position", set_z(1, -1)},
          {"huge position", set_z(1, 1e300)},
          {"vector longer than the buffer", resize_in(0, 2)},
          {"no input port", drop_last_input()}}},
        {"z_buft", Form::record, {2}, record({1, 0}, {}, {0, 0, 0}, {}, {}),
         {{"length beyond z", set_ipar(0, 65535)},
          {"zero length", set_ipar(0, 0)},
          {"negative length", set_ipar(0, -1)},
          {"z cut below the position", cut_z(2)},
          {"ipar cut below the mode", cut_ipar(1)},
          {"position at the end", set_z(2, 1)},
          {"negative position", set_z(2, -1)},
          {"huge position", set_z(2, 1e20)}}},
        {"dollar2", Form::record, {1, 2, 4}, record({1}, {}, {0, 0, 0}, {{1}}, {1}),
         {{"no delay line", cut_z(2)},
          {"no z at all", cut_z(0)},
          {"ipar cut", cut_ipar(0)},
          {"empty input", cut_in(0, 0)},
          {"empty output", cut_out(0, 0)},
          {"no output port", drop_last_output()}}},
        {"gainblk2", Form::record, {1, 2, 4}, record({1}, {1}, {0, 0}, {{1}}, {1}),
         {{"no gains", cut_rpar(0)},
          {"z cut below the count", cut_z(1)},
          {"ipar cut", cut_ipar(0)},
          {"empty input", cut_in(0, 0)},
          {"no output port", drop_last_output()}}},
        {"multport", Form::record, {1}, record({1}, {}, {}, {{1}, {1}}, {1}),
         {{"zero group length", set_ipar(0, 0)},
          {"negative group length", set_ipar(0, -1)},
          {"ipar cut", cut_ipar(0)},
          {"no factor", cut_in(0, 0)},
          {"input 1 shorter than the output", resize_out(0, 2)},
          {"no input 1", drop_last_input()}}},
        {"vectmultcmplx", Form::record, {1}, record({}, {}, {}, {{1}, {1}, {1}, {1}}, {1, 1}),
         {{"input 3 cut", cut_in(3, 0)},
          {"input 1 cut", cut_in(1, 0)},
          {"output 1 cut", cut_out(1, 0)},
          {"no input 3", drop_last_input()},
          {"no output 1", drop_last_output()}}},
        {"convsp", Form::arglist, {1}, record({}, {}, {0, 0}, {{1}}, {1}),
         {{"z cut below the count", cut_z(1)},
          {"output beyond z", resize_out(0, 3)},
          {"empty output", cut_out(0, 0)},
          {"empty input", cut_in(0, 0)},
          {"no input port", drop_last_input()}}},
        {"convps", Form::arglist, {1}, record({}, {}, {0}, {{1}}, {1}),
         {{"no z", cut_z(0)},
          {"empty input", cut_in(0, 0)},
          {"empty output", cut_out(0, 0)},
          {"no output port", drop_last_output()}}},
        {"ndelay", Form::arglist, {1, 2}, record({1}, {}, {0}, {{1}}, {1}),
         {{"line of length 0", set_ipar(0, 0)},
          {"negative line length", set_ipar(0, -1)},
          {"line beyond z", set_ipar(0, 65535)},
          {"z cut", cut_z(0)},
          {"more inputs than line lengths", both(resize_in(0, 2), resize_out(0, 2))},
          {"output shorter than the input", cut_out(0, 0)},
          {"no output port", drop_last_output()}}},
        {"bidonb", Form::arglist, {1, 4}, record({}, {}, {}, {{1}}, {}),
         {{"empty input", cut_in(0, 0)}, {"no input port", drop_last_input()}}},
        {"surecht", Form::record, {1}, record({2, 0}, {}, {0}, {{1}}, {1}),
         {{"ipar cut below the mode", cut_ipar(1)},
          {"no counter", cut_z(0)},
          {"empty output", cut_out(0, 0)},
          {"kernel mode, output shorter than n*L", set_ipar(1, 2)},
          {"kernel mode, factor 0", both(set_ipar(1, 3), set_ipar(0, 0))},
          {"kernel mode, negative factor", both(set_ipar(1, 3), set_ipar(0, -1))},
          {"kernel mode, huge factor", both(set_ipar(1, 2), set_ipar(0, INT_MAX))},
          {"kernel mode, no phase", both(both(set_ipar(1, 2), resize_out(0, 2)), cut_z(0))},
          {"no output port", drop_last_output()}}},
        {"sousecht", Form::record, {1}, record({2}, {}, {0}, {{1, 1}}, {1}),
         {{"factor 0", set_ipar(0, 0)},
          {"negative factor", set_ipar(0, -1)},
          {"negative phase", set_z(0, -1)},
          {"output shorter than the samples kept", cut_out(0, 0)},
          {"no phase", cut_z(0)},
          {"ipar cut", cut_ipar(0)},
          {"no output port", drop_last_output()}}},
        {"surechfft", Form::arglist, {1, 4}, record({1}, {}, {}, {{1}, {1}}, {1, 1}),
         {{"output 0 shorter than m*n", both(set_ipar(0, 2), resize_out(1, 2))},
          {"output 1 shorter than m*n", both(set_ipar(0, 2), resize_out(0, 2))},
          {"huge copy count", set_ipar(0, INT_MAX)},
          {"input 1 shorter than input 0", cut_in(1, 0)},
          {"ipar cut", cut_ipar(0)},
          {"no input 1", drop_last_input()},
          {"no output 1", drop_last_output()}}},
        {"overlap", Form::record, {1, 2}, record({}, {}, {0}, {{1, 1}}, {1}),
         {{"input shorter than block and tail", cut_in(0, 1)},
          {"tail longer than the block", resize_z(2)},
          {"empty output", cut_out(0, 0)},
          {"no output port", drop_last_output()}}},
        {"overlaprsr", Form::record, {1}, record({}, {}, {0}, {{1}}, {2}),
         {{"output shorter than tail and input", cut_out(0, 1)},
          {"state longer than the output allows", resize_z(2)},
          {"no input port", drop_last_input()}}},
        {"fftcmplx", Form::record, {1, 4},
         record({0, 0, 34}, {}, {}, {Doubles(8, 1.0), Doubles(8, 0.0)}, {8, 8}),
         {{"input 1 shorter", cut_in(1, 4)},
          {"output 0 shorter", cut_out(0, 4)},
          {"output 1 shorter", cut_out(1, 4)},
          {"ipar cut below the routine", cut_ipar(1)},
          {"mixed radix, ipar cut below the work length", both(set_ipar(1, 1), cut_ipar(2))},
          {"mixed radix, negative work length", both(set_ipar(1, 1), set_ipar(2, -1))},
          {"mixed radix, no work entry", both(set_ipar(1, 1), set_ipar(2, 0))},
          {"mixed radix, work beyond an int of bytes",
           both(set_ipar(1, 1), set_ipar(2, INT_MAX / 4))},
          {"no input 1", drop_last_input()},
          {"no output 1", drop_last_output()}}},
    };
}

TEST(LayoutRefusal, DefaultRecordsRunWithoutError) {
    for (const RefusalCase &c : block_cases()) expect_sound_record_accepted(c);
    host::reset();
}

TEST(LayoutRefusal, RecordsTheirParametersOverrunAreRefusedUntouched) {
    for (const RefusalCase &c : block_cases()) expect_cuts_refused(c);
    host::reset();
}

}  // namespace
}  // namespace vexil::test
