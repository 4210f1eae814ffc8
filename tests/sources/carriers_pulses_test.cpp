// The carrier kernel and discrgen, the trapezoidal pulse, and the stored
// sequence player with its bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "block_harness.h"

namespace vexil::test {
namespace {

using CarrierKernelFn = void (*)(int *, double *, int *, double *, double *, double *);

constexpr double kTwoPi = 6.283185307179586;

TEST(CarrierKernel, SamplesBeforeEachStepAndKeepsThePhaseGrowing) {
    auto cwr_c = library_routine<CarrierKernelFn>("cwr_c");
    int n = 3, mode = 2;
    double amplitude = 1.5, step = 0.5, phase = 10.0;
    double out[3];
    cwr_c(&n, &amplitude, &mode, &step, out, &phase);
    // Sample k is taken at phase + k * step, before the phase moves: 10, 10.5, 11. Three steps of
    // 0.5 then leave 11.5 for the next call. These sums are exact in binary, so exact comparison
    // is possible.
    EXPECT_EQ(out[0], std::sin(10.0) * 1.5);
    EXPECT_EQ(out[1], std::sin(10.5) * 1.5);
    EXPECT_EQ(out[2], std::sin(11.0) * 1.5);
    EXPECT_EQ(phase, 11.5) << "never reduced modulo 2 pi";
}

// The record's layout is rpar = (amplitude, samples per period), ipar = {mode} and z = {phase},
// with one output of n samples.
BlockData carrier(double amplitude, double samples_per_period, int mode, int n, double phase) {
    BlockData b;
    b.rpar = {amplitude, samples_per_period};
    b.ipar = {mode};
    b.z = {phase};
    b.outputs({n});
    return b;
}

TEST(SampledCarrier, CosineOfFourSamplesPerPeriod) {
    auto discrgen = record_block("discrgen");
    BlockData b = carrier(2.0, 4.0, 1, 4, 0.0);
    // Four samples per period make a step of pi/2, so a frame of four advances the phase by
    // exactly one period. The second pass starts at 2 pi and must show the same frame, which
    // proves that the phase is carried between calls. The tolerance is there because cos(pi/2) is
    // not exactly zero in doubles.
    for (double expected_phase : {kTwoPi, 2 * kTwoPi}) {
        call(discrgen, b, VEXIL_JOB_OUTPUTS);
        const double expected[] = {2.0, 0.0, -2.0, 0.0};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(b.out[0][i], expected[i], 1e-14);
        EXPECT_NEAR(b.z[0], expected_phase, 1e-14);
    }
}

TEST(SampledCarrier, OtherModesAdvanceThePhaseOnly) {
    auto discrgen = record_block("discrgen");
    BlockData b = carrier(2.0, 8.0, 3, 4, 1.0);
    call(discrgen, b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(b.out[0], std::vector<double>(4, kUntouched));
    // Mode 3 writes no sample, yet four steps of 2 pi / 8 still move the phase from 1 to 1 + pi.
    EXPECT_NEAR(b.z[0], 1.0 + 4 * (kTwoPi / 8.0), 1e-14);
    BlockData idle = carrier(2.0, 8.0, 1, 4, 1.0);
    // Mode 1 does produce samples at the output job, so an untouched output here is due to the job
    // and not to the mode.
    for (int job : {0, 2, 3, 4, 5, 6}) call(discrgen, idle, job);
    EXPECT_EQ(idle.z[0], 1.0);
    EXPECT_EQ(idle.out[0][0], kUntouched);
}

// genpulse: rpar = (R, unused, W, D, P, Vp, Vb); the falling edge lasts D.
BlockData pulse(double period) {
    BlockData b;
    // With these numbers the base level 1 lasts until t = 1, the rise runs over 1..2, the top of 5
    // over 2..4 and the fall over 4..5.
    b.rpar = {1.0, 1.0, 2.0, 1.0, period, 5.0, 1.0};
    // The waveform stays within 0..5, so -4 can only be a state that no job has recomputed.
    b.z = {-4.0};
    b.outputs({1});
    return b;
}

// The state update job computes the waveform at b.t and leaves it in z[0], so the value is read
// there and not from the output.
double pulse_at(BlockData &b, double t) {
    b.t = t;
    call(arglist_block("genpulse"), b, VEXIL_JOB_STATE_UPDATE);
    return b.z[0];
}

TEST(Pulse, SinglePulseAndPeriodicTrain) {
    struct Case { double period, t, expected; };
    // Period 0 means a single pulse, which gives 0 once its fall is over, while a periodic train
    // goes back to the base level 1: compare t = 6 in both. Later times fold into the first
    // period, so with P = 10, t = 24.5 counts as 4.5, halfway down from 5 to 1, which is 3.
    const Case cases[] = {
        {0, 0.5, 1}, {0, 1.5, 3}, {0, 3, 5}, {0, 4.5, 3}, {0, 6, 0},
        {0, 1, 1}, {0, 2, 5}, {0, 4, 5}, {0, 5, 0},
        {10, 0.5, 1}, {10, 1.5, 3}, {10, 3, 5}, {10, 4.5, 3}, {10, 6, 1}, {10, 11.5, 3},
        {10, 24.5, 3}, {10, 39.0, 1},
    };
    for (const Case &c : cases) {
        BlockData b = pulse(c.period);
        EXPECT_DOUBLE_EQ(pulse_at(b, c.t), c.expected) << "P " << c.period << " t " << c.t;
    }
}

TEST(Pulse, FallingEdgeTakesItsLengthFromTheDelay) {
    // rpar[1] is not read: a falling edge of length D = 2 whatever it holds.
    for (double unused : {0.0, 7.0}) {
        BlockData b = pulse(0.0);
        b.rpar[1] = unused;
        b.rpar[3] = 2.0;  // D = 2: rise 2..3, top 3..5, fall 5..7
        // Time 6 is the middle of the fall 5..7, halfway from 5 to 1. At 7 the single pulse is
        // over, so the value is 0 and not the base level.
        EXPECT_DOUBLE_EQ(pulse_at(b, 6.0), 3.0);
        EXPECT_DOUBLE_EQ(pulse_at(b, 7.0), 0.0);
    }
}

TEST(Pulse, EdgesOfLengthZeroJump) {
    BlockData b = pulse(0.0);
    b.rpar[0] = 0.0;  // no rise
    b.rpar[3] = 0.0;  // no delay and no fall
    // Only the top of length W = 2 is left, over 0 <= t < 2: the start belongs to the pulse and
    // the end does not. Edges of length zero must also not lead to a division by zero.
    EXPECT_EQ(pulse_at(b, 0.0), 5.0);
    EXPECT_EQ(pulse_at(b, 1.999), 5.0);
    EXPECT_EQ(pulse_at(b, 2.0), 0.0);
}

TEST(Pulse, OutputShowsTheStateAtInitReinitAndOutputJobs) {
    auto genpulse = arglist_block("genpulse");
    BlockData b = pulse(0.0);
    for (int job : {4, 6, 1}) {
        // The output is made anew for each job, otherwise the value shown by one job would hide
        // that the next wrote nothing.
        b.outputs({1});
        call(genpulse, b, job);
        EXPECT_EQ(b.out[0][0], -4.0);
    }
    EXPECT_EQ(b.z[0], -4.0) << "no waveform computed at these jobs";
    b.outputs({1});
    for (int job : {0, 3, 5, 9}) call(genpulse, b, job);
    EXPECT_EQ(b.out[0][0], kUntouched);
    EXPECT_EQ(b.z[0], -4.0);
}

// z_gen: ipar = {N}; z = sequence then the index; m = output size.
BlockData sequence_player(std::vector<double> sequence, double index, int m) {
    BlockData b;
    b.ipar = {static_cast<int>(sequence.size())};
    b.z = sequence;
    // The read index lives in z behind the last sample, as a double, so z is one longer than the
    // length in ipar[0].
    b.z.push_back(index);
    b.outputs({m});
    return b;
}

// Each frame is copied before the next call overwrites the output, and the index is noted as it
// stands after that call.
std::vector<std::vector<double>> play(BlockData &b, int activations, std::vector<double> *indices) {
    std::vector<std::vector<double>> frames;
    for (int i = 0; i < activations; ++i) {
        call(record_block("z_gen"), b, VEXIL_JOB_OUTPUTS);
        frames.push_back(b.out[0]);
        indices->push_back(b.z.back());
    }
    return frames;
}

TEST(StoredSequence, PlaysFramesAndStartsAgain) {
    BlockData b = sequence_player({1, 2, 3, 4, 5, 6}, 0.0, 2);
    std::vector<double> indices;
    const auto frames = play(b, 4, &indices);
    EXPECT_EQ(frames, (std::vector<std::vector<double>>{{1, 2}, {3, 4}, {5, 6}, {1, 2}}));
    // The third frame ends at index 6, the length of the sequence, so the stored index goes back
    // to 0 at once and the fourth frame repeats the first.
    EXPECT_EQ(indices, (std::vector<double>{2, 4, 0, 2}));
}

TEST(StoredSequence, NeverReadsPastTheSequence) {
    // Length 5 in frames of 2: the last frame of a pass is padded with zeros
    // (the index after the sequence is not played).
    BlockData odd = sequence_player({1, 2, 3, 4, 5}, 0.0, 2);
    std::vector<double> indices;
    auto frames = play(odd, 4, &indices);
    EXPECT_EQ(frames, (std::vector<std::vector<double>>{{1, 2}, {3, 4}, {5, 0}, {1, 2}}));
    EXPECT_EQ(indices, (std::vector<double>{2, 4, 0, 2}));

    // A frame longer than the sequence.
    BlockData longer = sequence_player({7, 8}, 0.0, 3);
    indices.clear();
    frames = play(longer, 2, &indices);
    EXPECT_EQ(frames, (std::vector<std::vector<double>>{{7, 8, 0}, {7, 8, 0}}));
    // Each frame uses up the whole sequence, so the index is back at 0 after every call and the
    // padding never counts as played.
    EXPECT_EQ(indices, (std::vector<double>{0, 0}));
}

TEST(StoredSequence, StartIndexOutOfRangeStartsFromTheBeginning) {
    // The index 6 is the first one past the end, 1e12 does not fit a 32-bit int, and a NaN fails
    // every ordinary range comparison, so each reaches the range check in a different way.
    for (double index : {6.0, 1e12, -3.0, std::nan("")}) {
        BlockData b = sequence_player({1, 2, 3, 4, 5, 6}, index, 2);
        std::vector<double> indices;
        EXPECT_EQ(play(b, 1, &indices)[0], (std::vector<double>{1, 2})) << index;
        EXPECT_EQ(indices[0], 2.0);
    }
    // An index in range but not on a frame boundary is honoured.
    BlockData b = sequence_player({1, 2, 3, 4, 5, 6}, 3.7, 2);
    std::vector<double> indices;
    // The index 3.7 is cut to 3, which plays 4 and 5 and stores 5. One sample is then left, so the
    // second frame is 6 and a zero, and the index starts again at 0.
    EXPECT_EQ(play(b, 2, &indices), (std::vector<std::vector<double>>{{4, 5}, {6, 0}}));
    EXPECT_EQ(indices, (std::vector<double>{5, 0}));
}

TEST(StoredSequence, EmptySequenceAndOtherJobsPlayNothing) {
    BlockData empty = sequence_player({}, 0.0, 2);
    call(record_block("z_gen"), empty, VEXIL_JOB_OUTPUTS);
    // An empty sequence leaves the output unwritten; it is not filled with zeros as the tail of a
    // short frame is.
    EXPECT_EQ(empty.out[0], std::vector<double>(2, kUntouched));
    EXPECT_EQ(empty.z, std::vector<double>{0.0});
    BlockData b = sequence_player({1, 2}, 0.0, 2);
    for (int job : {0, 2, 3, 4, 5, 6}) call(record_block("z_gen"), b, job);
    EXPECT_EQ(b.out[0], std::vector<double>(2, kUntouched));
    EXPECT_EQ(b.z.back(), 0.0);
}

}  // namespace
}  // namespace vexil::test
