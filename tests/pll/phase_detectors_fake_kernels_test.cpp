// Detectors and charge pumps: the companion calls each block makes, their
// arguments and order, the jobs that make them, and pfd's scratch area.
#include <gtest/gtest.h>

#include <vector>

#include "block_harness.h"
#include "fake_kernels.h"
#include "vexil_host_control.hpp"

namespace vexil::test {
namespace {

using Ptrs = std::vector<const double *>;

using PhaseDetectors = KernelCallTest;

TEST_F(PhaseDetectors, CpfCallsTheDetectorOnOutputJobsOnly) {
    BlockData b;
    // Neither value is 0, so the comparison after the other jobs would also notice a state that
    // had been cleared.
    b.z = {0.5, 0.25};
    b.outputs({1, 1});
    b.nevprt = 2;
    for (int job : {0, 2, 3, 4, 5, 6}) call(record_block("cpf"), b, job);
    EXPECT_TRUE(kernel_calls().empty());
    EXPECT_EQ(b.z, (std::vector<double>{0.5, 0.25}));

    call(record_block("cpf"), b, VEXIL_JOB_OUTPUTS);
    ASSERT_EQ(kernel_names(), (std::vector<std::string>{"cpf_c"}));
    const KernelCall &c = kernel_calls()[0];
    // The channel count, taken from the size of output 0, and then the event code of the record.
    EXPECT_EQ(c.ints(), (std::vector<int>{1, 2}));
    // The addresses are compared, not the values: the kernel has to work directly on the block's
    // state and outputs, as a copy would lose the new state.
    EXPECT_EQ(c.buffers(), (Ptrs{&b.z[0], &b.z[1], b.out[0].data(), b.out[1].data()}));
    EXPECT_EQ(b.out[0][0], kFakeUp);
    EXPECT_EQ(b.out[1][0], kFakeDown);
}

TEST_F(PhaseDetectors, CpftHandsEveryJobToItsKernel) {
    BlockData b;
    b.rpar = {0.1, 0.2};
    b.z.assign(6, 0.0);
    b.outputs({2, 2});
    b.event_outputs(2);
    b.nevprt = 4;
    // The fake writes levels at job 1 and dates at job 3 only; the other jobs show that the block
    // passes the job code on without choosing among them.
    const int jobs[] = {4, 1, 3, 2, 5};
    for (int job : jobs) call(record_block("cpft"), b, job);
    ASSERT_EQ(kernel_calls().size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        const KernelCall &c = kernel_calls()[k];
        EXPECT_EQ(c.name, "cpft_c");
        EXPECT_EQ(c.ints(), (std::vector<int>{2, 4, jobs[k]}));
        // In order: Q, SA, SB, the event dates, UP, DOWN and SC. With n = 2 the three state
        // vectors start at z[0], z[2] and z[4].
        EXPECT_EQ(c.buffers(), (Ptrs{b.rpar.data(), &b.z[0], &b.z[2], b.evout.data(),
                                  b.out[0].data(), b.out[1].data(), &b.z[4]}));
    }
    EXPECT_EQ(b.out[0], (std::vector<double>{kFakeUp, kFakeUp + 1}));
    // At job 3 the fake copies Q into the dates, and the two jobs that follow leave them alone.
    EXPECT_EQ(b.evout, b.rpar);
}

TEST_F(PhaseDetectors, PompechargePumpsOnEveryJob) {
    BlockData b;
    b.rpar = {2, 3, 5, 7, 0.5, 0.25};  // C1, C2, C3 for two channels
    b.ipar = {1};
    b.in = {{1, 0}, {0, 1}};
    for (int job : {0, 1, 2, 3, 4, 5, 6}) {
        kernel_calls().clear();
        // Fresh outputs for each job, so that values left by the job before cannot satisfy the
        // check.
        b.outputs({2});
        call(record_block("pompecharge"), b, job);
        ASSERT_EQ(kernel_names(), (std::vector<std::string>{"chargepump_c"})) << "job " << job;
        const KernelCall &c = kernel_calls()[0];
        EXPECT_EQ(c.ints(), (std::vector<int>{2, 1}));
        EXPECT_EQ(c.buffers(), (Ptrs{b.in[0].data(), b.in[1].data(), &b.rpar[0], &b.rpar[2],
                                  &b.rpar[4], b.out[0].data()}));
        // Channel 0 has only UP high and gives 2·1 + 0.5 + 1000 = 1002.5; channel 1 has only DOWN
        // high and gives -7·1 + 0.25 + 1000 = 993.25.
        EXPECT_EQ(b.out[0], (std::vector<double>{2 + 0.5 + 1000, -7 + 0.25 + 1000}));
    }
}

// Mode 0 removes the fake pump's 1000 from the result, and C3 is 0, so the output shows the two
// levels alone.
BlockData pfd_block() {
    BlockData b;
    b.rpar = {1, 1, 1, 2, 2, 2, 0, 0, 0};  // C1, C2, C3 for three channels
    b.ipar = {0};
    b.z = {0, 0, 0, 0, 0, 0};
    b.outputs({3});
    b.nevprt = 1;
    return b;
}

TEST_F(PhaseDetectors, PfdDetectsThenPumpsThroughAScratchArea) {
    BlockData b = pfd_block();
    call(record_block("pfd"), b, VEXIL_JOB_OUTPUTS);
    ASSERT_EQ(kernel_names(), (std::vector<std::string>{"cpf_c", "chargepump_c"}));
    const KernelCall &detector = kernel_calls()[0];
    const KernelCall &pump = kernel_calls()[1];
    EXPECT_EQ(detector.ints(), (std::vector<int>{3, 1}));
    EXPECT_EQ(detector.buffers()[0], &b.z[0]);
    EXPECT_EQ(detector.buffers()[1], &b.z[3]);
    // UP and DOWN: the two halves of one area of 2n doubles, held only
    // during the job and passed on to the pump.
    EXPECT_EQ(detector.bytes_held, 6 * sizeof(double));
    // The area belongs to the block, so its address is known only from the detector's call; the
    // pump must then be given the same one.
    const double *up = detector.buffers()[2];
    EXPECT_EQ(detector.buffers()[3], up + 3);
    EXPECT_EQ(pump.ints(), (std::vector<int>{3, 0}));
    EXPECT_EQ(pump.buffers(), (Ptrs{up, up + 3, &b.rpar[0], &b.rpar[3], &b.rpar[6], b.out[0].data()}));
    // Channel 1 is 1·11 - 2·21 = -31. These numbers can only come out if the pump reads what the
    // detector wrote.
    EXPECT_EQ(b.out[0], (std::vector<double>{10 - 40, 11 - 42, 12 - 44}));
    const host::AllocationCounts counts = host::allocation_counts();
    EXPECT_EQ(counts.allocations, 1);
    EXPECT_EQ(counts.frees, 1);
    EXPECT_EQ(counts.bytes_held, 0u);
    // One detector call adds 1 to each SA and 2 to each SB, three channels of each.
    EXPECT_EQ(b.z, (std::vector<double>{1, 1, 1, 2, 2, 2}));
}

TEST_F(PhaseDetectors, PfdReportsARefusedAreaAndWritesNothing) {
    BlockData b = pfd_block();
    host::fail_next_allocations(1);
    call(record_block("pfd"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(host::error_codes(), (std::vector<int>{VEXIL_ERROR_MEMORY}));
    EXPECT_TRUE(kernel_calls().empty());
    EXPECT_EQ(b.out[0], std::vector<double>(3, kUntouched));
    EXPECT_EQ(b.z, std::vector<double>(6, 0.0));
    EXPECT_EQ(host::allocation_counts().frees, 0);
}

TEST_F(PhaseDetectors, PfdIgnoresOtherJobs) {
    BlockData b = pfd_block();
    for (int job : {0, 2, 3, 4, 5, 6}) call(record_block("pfd"), b, job);
    EXPECT_TRUE(kernel_calls().empty());
    EXPECT_EQ(host::allocation_counts().allocations + host::allocation_counts().failed_allocations, 0);
    EXPECT_EQ(b.work, nullptr);
}

TEST_F(PhaseDetectors, PfdWithNoChannelAsksForNothing) {
    // State and parameters still serve three channels, more than enough for none, so the record is
    // sound and no error is expected.
    BlockData b = pfd_block();
    b.outputs({0});
    call(record_block("pfd"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_TRUE(kernel_calls().empty());
    EXPECT_TRUE(host::error_codes().empty());
    EXPECT_EQ(host::allocation_counts().failed_allocations, 0);
}

BlockData pfdt_block() {
    BlockData b;
    // Q, C1, C2, C3 for two channels.
    b.rpar = {0.5, 0.75, 1, 1, 2, 2, 0.125, 0.125};
    b.ipar = {0};
    b.z.assign(10, 0.0);  // SA, SB, UP, DOWN, SC
    b.outputs({2});
    b.event_outputs(2);
    b.nevprt = 3;
    return b;
}

// Unlike pfd, this block keeps UP and DOWN in its state, at z[4] and z[6], so the pump reads them
// there and no scratch area comes into it.
TEST_F(PhaseDetectors, PfdtPumpsWhatTheDetectorLeftInTheState) {
    BlockData b = pfdt_block();
    call(record_block("pfdt"), b, VEXIL_JOB_OUTPUTS);
    ASSERT_EQ(kernel_names(), (std::vector<std::string>{"cpft_c", "chargepump_c"}));
    const KernelCall &detector = kernel_calls()[0];
    const KernelCall &pump = kernel_calls()[1];
    EXPECT_EQ(detector.ints(), (std::vector<int>{2, 3, 1}));
    // The detector's fourth buffer is the list of event dates, which stands between SB and UP and
    // is not part of z.
    EXPECT_EQ(detector.buffers(), (Ptrs{&b.rpar[0], &b.z[0], &b.z[2], b.evout.data(), &b.z[4],
                                     &b.z[6], &b.z[8]}));
    EXPECT_EQ(pump.ints(), (std::vector<int>{2, 0}));
    EXPECT_EQ(pump.buffers(),
              (Ptrs{&b.z[4], &b.z[6], &b.rpar[2], &b.rpar[4], &b.rpar[6], b.out[0].data()}));
    // Vector by vector: SA raised by 1, SB by 2, UP 10 and 11, DOWN 20 and 21, SC raised by 3.
    EXPECT_EQ(b.z, (std::vector<double>{1, 1, 2, 2, 10, 11, 20, 21, 3, 3}));
    EXPECT_EQ(b.out[0], (std::vector<double>{10 - 40 + 0.125, 11 - 42 + 0.125}));
}

TEST_F(PhaseDetectors, PfdtOtherJobsGoToTheDetectorAlone) {
    for (int job : {0, 2, 3, 4, 5, 6}) {
        kernel_calls().clear();
        // A new block for each job keeps the levels and dates of one job out of the checks on the
        // next.
        BlockData b = pfdt_block();
        call(record_block("pfdt"), b, job);
        ASSERT_EQ(kernel_names(), (std::vector<std::string>{"cpft_c"})) << "job " << job;
        EXPECT_EQ(kernel_calls()[0].ints()[2], job);
        EXPECT_EQ(kernel_calls()[0].buffers()[3], b.evout.data());
        EXPECT_EQ(b.out[0], std::vector<double>(2, kUntouched));
        // Q is the first vector of rpar, so the dates equal its two values.
        if (job == VEXIL_JOB_EVENT_DATES) {
            EXPECT_EQ(b.evout, (std::vector<double>{0.5, 0.75}));
        }
    }
}

TEST_F(PhaseDetectors, ChannelCountComesFromOutputZero) {
    // Parameters and states for four channels, output 0 for one.
    BlockData b = pfdt_block();
    // Four vectors of four parameters, and below five vectors of four state values: room for four
    // channels although output 0 has one.
    b.rpar.assign(16, 1.0);
    b.z.assign(20, 0.0);
    // pfdt and pompecharge write output 0 only; the second output is there for cpft, which needs a
    // DOWN port.
    b.outputs({1, 1});
    b.in = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    call(record_block("pfdt"), b, VEXIL_JOB_OUTPUTS);
    call(record_block("cpft"), b, VEXIL_JOB_OUTPUTS);
    call(record_block("pompecharge"), b, VEXIL_JOB_OUTPUTS);
    for (const KernelCall &c : kernel_calls()) EXPECT_EQ(c.ints()[0], 1) << c.name;
    // Two calls from pfdt and one from each of the others. The loop above would pass on an empty
    // list, so this count is needed as well.
    ASSERT_EQ(kernel_calls().size(), 4u);
    EXPECT_EQ(kernel_calls()[0].buffers()[2], &b.z[1]);  // SB = z + n
}

}  // namespace
}  // namespace vexil::test
