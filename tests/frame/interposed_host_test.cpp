// A program that brings its own host services sees the library call them:
// scicos_malloc, scicos_free and set_block_error are dynamic imports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "block_harness.h"

namespace {

struct HostRecord {
    std::vector<int> malloc_sizes;
    std::vector<void *> freed;
    std::vector<int> errors;
    bool refuse = false;
};
HostRecord host;

}  // namespace

extern "C" {
__attribute__((visibility("default"))) void *scicos_malloc(int size) {
    host.malloc_sizes.push_back(size);
    return host.refuse ? nullptr : std::malloc(static_cast<size_t>(size));
}
__attribute__((visibility("default"))) void scicos_free(void *p) {
    host.freed.push_back(p);
    std::free(p);
}
__attribute__((visibility("default"))) void set_block_error(int code) {
    host.errors.push_back(code);
}
}

namespace vexil::test {
namespace {

// fftcmplx on the mixed-radix routine takes an integer work area of lw
// entries from the host for the length of the call.
BlockData mixed_radix_fft(int lw) {
    BlockData b;
    b.in = {{1, 2, 3, 4}, {0, 0, 0, 0}};
    b.outputs({4, 4});
    b.ipar = {0, 1, lw};
    return b;
}

TEST(InterposedHost, AllocatingBlockUsesTheProgramsAllocator) {
    host = HostRecord{};
    BlockData b = mixed_radix_fft(100);
    call(record_block("fftcmplx"), b, VEXIL_JOB_OUTPUTS);
    ASSERT_EQ(host.malloc_sizes, std::vector<int>{800});
    EXPECT_EQ(host.freed.size(), 1u);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_NEAR(b.out[0][0], 10.0, 1e-12);
}

TEST(InterposedHost, RefusedAllocationIsReportedOnceAndNothingIsFreed) {
    host = HostRecord{};
    host.refuse = true;
    BlockData b = mixed_radix_fft(100);
    call(record_block("fftcmplx"), b, VEXIL_JOB_OUTPUTS);
    EXPECT_EQ(host.errors, std::vector<int>{VEXIL_ERROR_MEMORY});
    EXPECT_TRUE(host.freed.empty());
    // The outputs hold the untransformed copies of the inputs.
    EXPECT_EQ(b.out[0], b.in[0]);
    EXPECT_EQ(b.out[1], b.in[1]);
}

}  // namespace
}  // namespace vexil::test
