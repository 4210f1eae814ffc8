// Serial/parallel conversion, state buffers, delay lines, stepped gain and
// delay, products and the probe.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "block_harness.h"
#include "vexil_host_control.hpp"

namespace vexil::test {
namespace {

using Doubles = std::vector<double>;

// Runs f with standard error captured and returns what was printed.
template <class F>
std::string printed_by(F f) {
    // gtest allows one stderr capture at a time, so f must not start a capture itself and calls of
    // printed_by must not nest. GetCapturedStderr also ends the capture.
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

// The state holds three collected samples and then their count. An activation that finds the count
// at 3 sends the vector before it stores its own sample: 1, 2, 3 come in at activations 1 to 3 and
// go out at the fourth.
TEST(Convsp, OutputsEachFullVectorAtTheActivationAfterIt) {
    BlockData b;
    b.z = Doubles(4, 0.0);
    b.in = {{0}};
    b.outputs({3});
    const Doubles samples = {1, 2, 3, 4, 5, 6, 7};
    for (size_t a = 0; a < samples.size(); ++a) {
        b.in[0][0] = samples[a];
        call(arglist_block("convsp"), b, VEXIL_JOB_OUTPUTS);
        const size_t activation = a + 1;
        const Doubles expected = activation < 4   ? Doubles(3, kUntouched)
                                 : activation < 7 ? Doubles{1, 2, 3}
                                                  : Doubles{4, 5, 6};
        EXPECT_EQ(b.out[0], expected) << "activation " << activation;
    }
    // The seventh activation sent 4, 5, 6 and put 7 in the first place with count 1; 5 and 6 are
    // left over from the vector already sent.
    EXPECT_EQ(b.z, (Doubles{7, 5, 6, 1}));
    for (int job : {0, 2, 3, 4, 5, 6}) call(arglist_block("convsp"), b, job);
    EXPECT_EQ(b.z, (Doubles{7, 5, 6, 1}));
}

TEST(Convsp, CountOutOfRangeStartsANewVector) {
    // A count of 3 is valid and means full, so 4 is the first value out of range. 1e300 and NaN
    // have no defined conversion to int in C++, so a range check has to catch them while they are
    // still doubles.
    for (double count : {4.0, -1.0, 1e300, std::nan("")}) {
        BlockData b;
        b.z = {9, 9, 9, count};
        b.in = {{5}};
        b.outputs({3});
        call(arglist_block("convsp"), b, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(b.z, (Doubles{5, 9, 9, 1})) << count;
        EXPECT_EQ(b.out[0][0], kUntouched);
    }
}

TEST(Convps, SendsTheElementsInTurn) {
    BlockData b;
    // The single state value is the index of the next element to send; it returns to 0 after the
    // last one.
    b.z = {0};
    b.in = {{10, 20}};
    b.outputs({1});
    const Doubles expected = {10, 20, 10, 20, 10};
    for (double want : expected) {
        call(arglist_block("convps"), b, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(b.out[0][0], want);
    }
    // Index out of range restarts at the first element.
    for (double index : {5.0, -3.0}) {
        b.z = {index};
        call(arglist_block("convps"), b, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(b.out[0][0], 10);
        EXPECT_EQ(b.z[0], 1);
    }
    // The marker replaces the last output so that a write by one of the other jobs would show.
    b.out[0][0] = kUntouched;
    for (int job : {0, 2, 3, 4, 5, 6}) call(arglist_block("convps"), b, job);
    EXPECT_EQ(b.out[0][0], kUntouched);
    EXPECT_EQ(b.z[0], 1);
}

// ipar holds N = 6; the state is N places followed by the position of the next store. Vectors of 2
// go in at 0, 2 and 4, and the position returns to 0 as soon as the last place is filled, so the
// fourth vector {31, 32} overwrites the first, {1, 2}.
TEST(ZBuf, StoresSuccessiveVectorsAtJobTwo) {
    BlockData b;
    b.ipar = {6};
    b.z = Doubles(7, 0.0);
    b.in = {{0, 0}};
    const double positions[] = {2, 4, 0, 2};
    for (int a = 0; a < 4; ++a) {
        b.in[0] = {10.0 * a + 1, 10.0 * a + 2};
        call(record_block("z_buf"), b, VEXIL_JOB_STATE_UPDATE);
        EXPECT_EQ(b.z[6], positions[a]);
    }
    EXPECT_EQ(b.z, (Doubles{31, 32, 11, 12, 21, 22, 2}));
    for (int job : {0, 1, 3, 4, 5, 6}) call(record_block("z_buf"), b, job);
    EXPECT_EQ(b.z[6], 2);
}

TEST(ZBuf, PositionFromWhichTheVectorWouldNotFitIsRefused) {
    // A vector that would run past the end (N = 5 not a multiple of 2), a
    // position beyond the buffer, a negative one: the parameter error, and
    // neither the buffer nor the position changes.
    for (double position : {4.0, 7.0, -1.0}) {
        host::reset();
        BlockData b;
        b.ipar = {5};
        b.z = {0, 0, 0, 0, 0, position};
        b.in = {{1, 2}};
        call(record_block("z_buf"), b, VEXIL_JOB_STATE_UPDATE);
        EXPECT_EQ(b.z, (Doubles{0, 0, 0, 0, 0, position})) << "position " << position;
        EXPECT_EQ(host::error_codes(), std::vector<int>{VEXIL_ERROR_PARAMETER}) << "position " << position;
    }
    host::reset();
}

TEST(ZBuft, RecordsTimesOrIntervals) {
    // mode 0 times, mode 1 intervals from the previous event (the first from
    // the initial z[N]), other modes no entry; z[N] keeps the last time.
    struct Case { int mode; Doubles after_three; double fourth_entry; };
    // With z[3] starting at 0.5, mode 1 gives 1.0 - 0.5 = 0.5, then 1.0 and 1.0, and the event at
    // 4.5 gives 4.5 - 3.0 = 1.5. Mode 2 leaves the -1 marks, yet the previous time and the
    // position advance as in the other modes.
    const Case cases[] = {{0, {1.0, 2.0, 3.0, 3.0, 0}, 4.5},
                          {1, {0.5, 1.0, 1.0, 3.0, 0}, 1.5},
                          {2, {-1, -1, -1, 3.0, 0}, -1}};
    for (const Case &c : cases) {
        BlockData b;
        b.ipar = {3, c.mode};
        b.z = {-1, -1, -1, 0.5, 0};
        for (double t : {1.0, 2.0, 3.0}) {
            host::set_time(t);
            call(record_block("z_buft"), b, VEXIL_JOB_STATE_UPDATE);
        }
        host::set_time(9.0);
        for (int job : {0, 1, 3, 4, 5, 6}) call(record_block("z_buft"), b, job);
        EXPECT_EQ(b.z, c.after_three) << "mode " << c.mode;
        // The position wrapped after N entries: the fourth lands in z[0].
        host::set_time(4.5);
        call(record_block("z_buft"), b, VEXIL_JOB_STATE_UPDATE);
        EXPECT_EQ(b.z[0], c.fourth_entry) << "mode " << c.mode;
        EXPECT_EQ(b.z[4], 1.0);
    }
    // The time is kept in the host, not in the block, and later tests that compare printed times
    // count on it being 0.
    host::reset();
}

TEST(ZBuft, PositionOutsideTheBufferIsRefused) {
    host::set_time(2.0);
    // Past the end, negative, far beyond: the parameter error, and neither
    // the buffer, the time of the previous event nor the position changes.
    for (double position : {3.0, -2.0, 1e20}) {
        host::clear_errors();
        BlockData b;
        b.ipar = {3, 0};
        b.z = {0, 0, 0, 0.5, position};
        call(record_block("z_buft"), b, VEXIL_JOB_STATE_UPDATE);
        EXPECT_EQ(b.z, (Doubles{0, 0, 0, 0.5, position})) << "position " << position;
        EXPECT_EQ(host::error_codes(), std::vector<int>{VEXIL_ERROR_PARAMETER}) << "position " << position;
    }
    host::reset();
}

// Builds the line that dollar2 prints, for an exact comparison. In the tests below nu is the
// number of delay places and nz the whole state size, two more because position i and count j
// follow the places.
std::string dollar_line(int nu, int flag, int nc, double t, int i, int j, int nz) {
    char line[128];
    std::snprintf(line, sizeof line, "z: nu=%d,flag=%d,nc=%d,t=%f,i=%d,j=%d,nz=%d\n", nu, flag,
                  nc, t, i, j, nz);
    return line;
}

TEST(Dollar2, WithOneEventPerPositionDelaysByTheLineLength) {
    BlockData b;
    b.ipar = {1};
    b.z = {0, 0, 0, 0, 0};  // three places, position, count
    b.in = {{0}};
    b.outputs({1});
    Doubles outputs;
    printed_by([&] {
        for (int event = 1; event <= 7; ++event) {
            call(record_block("dollar2"), b, VEXIL_JOB_OUTPUTS);
            outputs.push_back(b.out[0][0]);
            // The input changes between the two jobs, so the output job sees only what earlier
            // events stored. With three places, the 1 stored at event 1 is read at event 4, just
            // before that event's update overwrites it.
            b.in[0][0] = event;
            call(record_block("dollar2"), b, VEXIL_JOB_STATE_UPDATE);
        }
    });
    EXPECT_EQ(outputs, (Doubles{0, 0, 0, 1, 2, 3, 4}));
}

TEST(Dollar2, PrintsItsStateBeforeEveryJob) {
    host::set_time(1.5);
    BlockData b;
    b.ipar = {2};
    b.z = {0, 0, 0, 0};  // two places, position, count
    b.in = {{4}};
    b.outputs({1});
    std::string expected;
    const std::string got = printed_by([&] {
        for (int job : {4, 1, 2, 1, 2, 2, 5}) call(record_block("dollar2"), b, job);
    });
    // After events at counts 0 and 1 the position moves on; jobs 4 and 5
    // only print.
    expected = dollar_line(2, 4, 2, 1.5, 0, 0, 4) + dollar_line(2, 1, 2, 1.5, 0, 0, 4) +
               dollar_line(2, 2, 2, 1.5, 0, 0, 4) + dollar_line(2, 1, 2, 1.5, 0, 1, 4) +
               dollar_line(2, 2, 2, 1.5, 0, 1, 4) + dollar_line(2, 2, 2, 1.5, 1, 0, 4) +
               dollar_line(2, 5, 2, 1.5, 1, 1, 4);
    EXPECT_EQ(got, expected);
    // Place 1 holds 4 after a single event, with the count at 1, so a store does not wait until
    // both events of a position have come.
    EXPECT_EQ(b.z, (Doubles{4, 4, 1, 1}));
    host::reset();
}

TEST(Dollar2, PositionOutOfRangeIsReadAsZero) {
    BlockData b;
    b.ipar = {1};
    // Only positions 0 and 1 exist here, so 5 is read as 0: the output job sends 7, the update
    // puts 3 in its place, and with one event per position the index moves to 1. The printed lines
    // show the corrected position, i=0.
    b.z = {7, 8, 5, 0};
    b.in = {{3}};
    b.outputs({1});
    const std::string got = printed_by([&] {
        call(record_block("dollar2"), b, VEXIL_JOB_OUTPUTS);
        call(record_block("dollar2"), b, VEXIL_JOB_STATE_UPDATE);
    });
    EXPECT_EQ(b.out[0][0], 7);
    EXPECT_EQ(b.z, (Doubles{3, 8, 1, 0}));
    EXPECT_EQ(got, dollar_line(2, 1, 1, 0, 0, 0, 4) + dollar_line(2, 2, 1, 0, 0, 0, 4));
    // No place for a delay line at all: nothing, not even a line.
    BlockData empty;
    empty.ipar = {1};
    empty.z = {0, 0};
    empty.in = {{3}};
    empty.outputs({1});
    EXPECT_EQ(printed_by([&] { call(record_block("dollar2"), empty, VEXIL_JOB_STATE_UPDATE); }),
              "");
    EXPECT_EQ(empty.z, (Doubles{0, 0}));
}

// The state holds the index of the gain in use and the number of events it has served. With nc = 2
// and input 1.5, two events give 2.0 * 1.5 = 3.0, the next two give -4.5, and the fifth is back at
// the first gain.
TEST(Gainblk2, HoldsEachGainForNcEventsAndPrintsEveryCall) {
    BlockData b;
    b.ipar = {2};
    b.rpar = {2.0, -3.0};
    b.z = {0, 0};
    b.in = {{1.5}};
    b.outputs({1});
    Doubles outputs;
    std::string expected;
    const std::string got = printed_by([&] {
        for (int event = 0; event < 5; ++event) {
            call(record_block("gainblk2"), b, VEXIL_JOB_OUTPUTS);
            outputs.push_back(b.out[0][0]);
            call(record_block("gainblk2"), b, VEXIL_JOB_STATE_UPDATE);
        }
        call(record_block("gainblk2"), b, VEXIL_JOB_INIT);
    });
    EXPECT_EQ(outputs, (Doubles{3.0, 3.0, -4.5, -4.5, 3.0}));
    EXPECT_EQ(b.z, (Doubles{0, 1}));
    // The output and the update job of one event print the same index and count, because the
    // update prints before it moves them on.
    const int i[] = {0, 0, 1, 1, 0}, j[] = {0, 1, 0, 1, 0};
    for (int event = 0; event < 5; ++event)
        for (int flag : {1, 2}) {
            char line[128];
            std::snprintf(line, sizeof line,
                          "gain : nu=2,flag=%d,nc=2,i=%d,j=%d,nz=2,rpar=%f\n", flag, i[event],
                          j[event], b.rpar[static_cast<size_t>(i[event])]);
            expected += line;
        }
    // The init job prints the state left by the five events and does not set it back to zero.
    expected += "gain : nu=2,flag=4,nc=2,i=0,j=1,nz=2,rpar=2.000000\n";
    EXPECT_EQ(got, expected);
}

TEST(Gainblk2, StoredIndexOrCountOutOfRangeStaysDefined) {
    // An index past the gains is read as 0; a count at the top of the int
    // range moves on instead of overflowing.
    BlockData b;
    b.ipar = {3};
    b.rpar = {2.0, 5.0};
    // Adding 1 to INT_MAX would overflow an int, which is undefined in C++. The update treats the
    // count as full: it goes back to 0, and the index, read as 0, becomes 1.
    b.z = {9, static_cast<double>(INT_MAX)};
    b.in = {{1.0}};
    b.outputs({1});
    const std::string got = printed_by([&] {
        call(record_block("gainblk2"), b, VEXIL_JOB_OUTPUTS);
        call(record_block("gainblk2"), b, VEXIL_JOB_STATE_UPDATE);
    });
    EXPECT_EQ(b.out[0][0], 2.0);
    EXPECT_EQ(b.z, (Doubles{1, 0}));
    EXPECT_NE(got.find("i=0,j=2147483647"), std::string::npos) << got;
    // Without gains there is nothing to print or apply.
    BlockData none;
    none.ipar = {1};
    none.z = {0, 0};
    none.in = {{1.0}};
    none.outputs({1});
    EXPECT_EQ(printed_by([&] { call(record_block("gainblk2"), none, VEXIL_JOB_OUTPUTS); }), "");
    EXPECT_EQ(none.out[0][0], kUntouched);
}

TEST(Ndelay, EachLineDelaysByItsLength) {
    BlockData b;
    b.ipar = {1, 3};
    b.z = Doubles(4, 0.0);
    b.in = {{0, 0}};
    b.outputs({2});
    Doubles line0, line1;
    for (int event = 1; event <= 6; ++event) {
        call(arglist_block("ndelay"), b, VEXIL_JOB_OUTPUTS);
        line0.push_back(b.out[0][0]);
        line1.push_back(b.out[0][1]);
        b.in[0] = {1.0 * event, 10.0 * event};
        call(arglist_block("ndelay"), b, VEXIL_JOB_STATE_UPDATE);
    }
    EXPECT_EQ(line0, (Doubles{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(line1, (Doubles{0, 0, 0, 10, 20, 30}));
    const Doubles kept = b.z;
    for (int job : {0, 3, 4, 5, 6}) call(arglist_block("ndelay"), b, job);
    EXPECT_EQ(b.z, kept);
}

TEST(Ndelay, LinesWithoutLengthOrBeyondTheStateAreRefused) {
    // A line of length 0 (no place to store into), a negative one, lines
    // reaching past the state: the parameter error, no line and no output
    // changes.
    for (const std::vector<int> &lengths :
         {std::vector<int>{0, 2, 1}, std::vector<int>{1, -1, 2}, std::vector<int>{1, 2, 5}}) {
        host::reset();
        BlockData b;
        b.ipar = lengths;
        b.z = {1, 2, 3, 4};
        b.in = {{7, 8, 9}};
        b.outputs({3});
        call(arglist_block("ndelay"), b, VEXIL_JOB_STATE_UPDATE);
        call(arglist_block("ndelay"), b, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(b.z, (Doubles{1, 2, 3, 4})) << "line 1 length " << lengths[1];
        EXPECT_EQ(b.out[0], Doubles(3, kUntouched));
        // Output and update are refused separately, hence two codes. Good lines are refused along
        // with the bad one: of lengths 0, 2, 1 the last two would fit, yet the state does not
        // move.
        EXPECT_EQ(host::error_codes(), (std::vector<int>{-1, -1}));
    }
    host::reset();
}

// Factors take m = 2 inputs in turn: 2 serves 1 and 10, 3 serves 100 and 1000. The fifth element
// would need a third factor, so the last one serves it too.
TEST(Multport, EachFactorServesAGroupAndTheLastServesTheRest) {
    BlockData b;
    b.ipar = {2};
    b.in = {{2, 3}, {1, 10, 100, 1000, 10000}};
    b.outputs({5});
    call(record_block("multport"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.out[0], (Doubles{2, 20, 300, 3000, 30000}));
    b.outputs({5});
    for (int job : {0, 2, 3, 4, 5, 6}) call(record_block("multport"), b, job);
    EXPECT_EQ(b.out[0], Doubles(5, kUntouched));
}

TEST(Multport, GroupLengthBelowOneOrShortInputsWriteNothing) {
    // m = 0 (a division by zero), m < 0, no factors, input 1 shorter than
    // the output.
    struct Case { int m; Doubles factors, u; };
    const Case cases[] = {{0, {2}, {1, 1, 1}}, {-1, {2}, {1, 1, 1}}, {1, {}, {1, 1, 1}},
                          {1, {2}, {1, 1}}};
    for (const Case &c : cases) {
        BlockData b;
        b.ipar = {c.m};
        b.in = {c.factors, c.u};
        b.outputs({3});
        // In the last case two inputs face an output of 3, and not even the two elements that have
        // an input are written.
        call(record_block("multport"), b, VEXIL_JOB_OUTPUTS);
        EXPECT_EQ(b.out[0], Doubles(3, kUntouched)) << "m " << c.m;
    }
}

TEST(Bidonb, PrintsItsFirstInputOnEveryJobAndWritesNothing) {
    BlockData b;
    b.in = {{2.5, 9}};
    b.outputs({1});
    b.z = {4};
    std::string expected;
    const std::string got = printed_by([&] {
        // Job 9, beyond the 0 to 6 of the other tests here, prints as well, so the line does not
        // depend on the job number.
        for (int job : {0, 1, 2, 3, 4, 5, 6, 9}) {
            call(arglist_block("bidonb"), b, job);
            expected += "u[0]=2.500000\n";
        }
    });
    EXPECT_EQ(got, expected);
    EXPECT_EQ(b.out[0][0], kUntouched);
    EXPECT_EQ(b.z[0], 4);
}

}  // namespace
}  // namespace vexil::test
