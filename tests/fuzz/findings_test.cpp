// Records the fuzzer once found a block mishandling, kept as they were
// printed: each must now be refused with the parameter error, or run, and
// never touch memory outside its arrays (which the sanitizer pass checks).
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "block_harness.h"
#include "exact_call.h"
#include "vexil_host_control.hpp"

namespace {

using vexil::fuzz::Form;
using vexil::fuzz::Record;

constexpr double kTiny = std::numeric_limits<double>::denorm_min();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Runs the jobs on the calling thread's host; returns the error codes.
std::vector<int> run(const char *block, Record r, const std::vector<int> &jobs) {
    vexil::host::reset();
    vexil::fuzz::WorkSlot work;
    void *fn = vexil::test::vexil_c().symbol(block);
    for (int job : jobs) vexil::fuzz::call_exact(fn, r, job, 1.0, work);
    EXPECT_EQ(vexil::host::allocation_counts().bytes_held, 0u) << block;
    return vexil::host::error_codes();
}

// gensymb's filtering block mode copied out as many samples as output 1
// was long, reading the size of an output port the record did not have.
TEST(Findings, ShaperWithoutOutputPortsReadsNoPortSize) {
    Record r;
    r.ipar = {1, -48691846, -1669068331, 29, 0, 2, 4096, 0};
    r.rpar = {1e-300, kTiny, 4294967296.0, 2.0};
    r.z = {1, 1, 65535, 1, -1e300, -kInf};
    r.in = {{2147483648.0, 1e121, -2147483649.0, std::numeric_limits<double>::max()}};
    r.evout.assign(1, 0.0);
    r.nevprt = 6;
    for (int code : run("gensymb", r, {4, 6, 1, 3, 2})) EXPECT_EQ(code, VEXIL_ERROR_PARAMETER);
}

// mpskrec with a segment length of 0 asked the host for an empty scratch
// area, which the host never hands out, and then reported an exhausted
// allocator: an empty area is the parameter error, and nothing is asked.
TEST(Findings, ReceiverWithEmptySegmentsIsAParameterError) {
    Record r;
    r.ipar = {0, 0, 9, 1745896177, 27, 11, 16, 38, 2, -347290451};
    r.rpar = {0, kTiny, 65535, 1e-300, 2, 4294967296.0, std::numeric_limits<double>::max()};
    r.z = {2.7, 4294967296.0, 0, kTiny, 1, 65535, 2.7, 4294967296.0, kTiny};
    r.x = {1e121, 0};
    r.xd = {0, 0};
    r.evout.assign(1, 0.0);
    r.nevprt = -65536;
    const std::vector<int> errors = run("mpskrec", r, {4, 6, 0, 1, 3, 2});
    ASSERT_FALSE(errors.empty());
    for (int code : errors) EXPECT_EQ(code, VEXIL_ERROR_PARAMETER);
    EXPECT_EQ(vexil::host::allocation_counts().failed_allocations, 0);
}

}  // namespace
