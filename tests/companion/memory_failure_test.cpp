// Kernels that cannot get their own memory: nfilter_c and convolr_c write
// nothing and note the failure, and the blocks that call them (nfilter,
// nfilter2, convol) report the exhausted allocator with their outputs and
// states as they were.  This program takes the place of the process's
// operator new and of FFTW's fftw_malloc, and refuses them on demand on the
// calling thread; everything else is the real companion and block library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "kernels.h"
#include "vexil_host_control.hpp"
#include "vexil_host_fft.h"
#include "vexil_types.h"

namespace {

// What the calling thread is refused while armed: FFTW's buffers, or the
// heap's larger requests (the kernels' areas; the harness's own small
// vectors still get theirs).
thread_local bool refuse_new = false;
thread_local bool refuse_fftw = false;
constexpr std::size_t kRefusedFrom = 1024;
thread_local std::size_t refused_from = kRefusedFrom;

void *allocate(std::size_t bytes) {
    if (refuse_new && bytes >= refused_from) return nullptr;
    return std::malloc(bytes == 0 ? 1 : bytes);
}

}  // namespace

// GCC sees free() meet operator new without knowing the two are replaced
// together here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Every form of the plain operators, so that new and delete always pair.
void *operator new(std::size_t bytes) {
    if (void *p = allocate(bytes)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t bytes) { return operator new(bytes); }
void *operator new(std::size_t bytes, const std::nothrow_t &) noexcept { return allocate(bytes); }
void *operator new[](std::size_t bytes, const std::nothrow_t &) noexcept {
    return allocate(bytes);
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }

extern "C" void *fftw_malloc(std::size_t bytes) {
    if (refuse_fftw) return nullptr;
    using Fn = void *(*)(std::size_t);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fftw_malloc"));
    return real(bytes);
}

namespace vexil::test {
namespace {

using Doubles = std::vector<double>;

enum class Refuse { kHeap, kFftw };

// Runs body on a fresh thread, whose kernels have grown no areas and made
// no transforms yet, with the given allocations refused while it runs.
template <class F>
void with_memory_refused(Refuse what, F body) {
    on_fresh_thread([&] {
        (what == Refuse::kHeap ? refuse_new : refuse_fftw) = true;
        body();
        refuse_new = refuse_fftw = false;
    });
}

TEST(KernelMemoryFailure, NfilterCWritesNothingAndNotesIt) {
    // Beyond a few samples the kernel lays out the history in an area of
    // its own.
    auto nfilter = KERNEL(nfilter_c);
    auto take_failure = KERNEL(vexil_lib_take_failure);
    int n = 256, L = 3;
    Doubles x(256, 1.0), h = {1, 2, 3}, y(256, kUntouched), s = {4, 5, 6};
    int noted = 0, noted_again = 0;
    with_memory_refused(Refuse::kHeap, [&] {
        nfilter(&n, &L, x.data(), h.data(), y.data(), s.data());
        noted = take_failure();
        noted_again = take_failure();
    });
    EXPECT_EQ(y, Doubles(256, kUntouched));
    EXPECT_EQ(s, (Doubles{4, 5, 6}));
    EXPECT_EQ(noted, 1);
    EXPECT_EQ(noted_again, 0) << "taking the note clears it";
}

TEST(KernelMemoryFailure, ConvolrCWritesNothingAndNotesItOnEitherPath) {
    // (what is refused, taps): the direct path's areas come from the heap,
    // a long filter goes through FFTW's buffers.
    auto convolr = KERNEL(convolr_c);
    auto take_failure = KERNEL(vexil_lib_take_failure);
    struct Case { Refuse what; int taps; };
    for (const Case c : {Case{Refuse::kHeap, 3}, Case{Refuse::kHeap, 200},
                         Case{Refuse::kFftw, 200}}) {
        int n = 256, L = c.taps, N = n + L - 1;
        Doubles segments(6 * static_cast<std::size_t>(N), kUntouched);
        double *A[6];
        for (int k = 0; k < 6; ++k) A[k] = segments.data() + k * N;
        for (int i = 0; i < n; ++i) A[0][i] = i % 7;
        for (int k = 0; k < L; ++k) A[2][k] = 1.0 / (k + 1);
        const Doubles before = segments;
        Doubles s(static_cast<std::size_t>(L), 0.5);
        int noted = 0;
        with_memory_refused(c.what, [&] {
            convolr(&n, &L, &N, A[0], A[1], A[2], A[3], A[4], A[5], s.data());
            noted = take_failure();
        });
        SCOPED_TRACE(testing::Message() << "taps " << L << (c.what == Refuse::kFftw ? " fftw" : " heap"));
        EXPECT_EQ(segments, before);
        EXPECT_EQ(s, Doubles(static_cast<std::size_t>(L), 0.5));
        EXPECT_EQ(noted, 1);
    }
}

BlockData fir_bank() {
    BlockData b;
    b.ipar = {1, 3, 256};
    b.rpar = {1, 2, 3};
    b.z = {4, 5, 6};
    b.in = {Doubles(256, 1.0)};
    b.outputs({256});
    return b;
}

BlockData filters_in_turn() {
    BlockData b;
    b.ipar = {2, 3, 2, 256};
    b.rpar = {1, 2, 3, 4, 5};
    b.z = {4, 5, 6, 7, 8, 1};
    b.in = {Doubles(256, 1.0)};
    b.outputs({256});
    return b;
}

BlockData block_convolution(int taps) {
    BlockData b;
    b.ipar = {256 + taps};
    b.rpar = Doubles(static_cast<std::size_t>(taps), 0.25);
    b.z = Doubles(static_cast<std::size_t>(taps), 0.5);
    b.in = {Doubles(256, 1.0)};
    b.outputs({256});
    return b;
}

TEST(KernelMemoryFailure, BlocksReportTheExhaustedAllocatorAndKeepTheirValues) {
    struct Case { const char *block; BlockData data; Refuse what; };
    const Case cases[] = {{"nfilter", fir_bank(), Refuse::kHeap},
                          {"nfilter2", filters_in_turn(), Refuse::kHeap},
                          {"convol", block_convolution(3), Refuse::kHeap},
                          {"convol", block_convolution(200), Refuse::kFftw}};
    for (const Case &c : cases) {
        BlockData b = c.data;
        const scicos_record_fn block = record_block(c.block);
        std::vector<int> errors;
        host::AllocationCounts counts;
        testing::internal::CaptureStderr();
        on_fresh_thread([&] {
            host::reset();
            (c.what == Refuse::kHeap ? refuse_new : refuse_fftw) = true;
            call(block, b, VEXIL_JOB_OUTPUTS);
            refuse_new = refuse_fftw = false;
            errors = host::error_codes();
            counts = host::allocation_counts();
        });
        testing::internal::GetCapturedStderr();
        SCOPED_TRACE(c.block);
        EXPECT_EQ(errors, std::vector<int>{VEXIL_ERROR_MEMORY});
        EXPECT_EQ(counts.failed_allocations, 0) << "the host's allocator was not the one refused";
        EXPECT_EQ(b.out, c.data.out);
        EXPECT_EQ(b.z, c.data.z);
        EXPECT_EQ(counts.bytes_held, 0u) << "the block's own scratch area is given back";
        EXPECT_EQ(b.work, nullptr);
    }
}

// The host's FFT routines keep their plans in standard containers: with
// no heap at all for a new plan, a routine refuses the call (ierr 1, data
// as it was) instead of letting an exception out into the block.
TEST(KernelMemoryFailure, HostFftRefusesACallItHasNoMemoryToPlan) {
    int inv = 0, n = 512, ierr = 0;
    Doubles re(512, 1.0), im(512, 0.0);
    on_fresh_thread([&] {
        refused_from = 1;
        refuse_new = true;
        fft842_(&inv, &n, re.data(), im.data(), &ierr);
        refuse_new = false;
        refused_from = kRefusedFrom;
    });
    EXPECT_EQ(ierr, VEXIL_HOST_ROUTINE_REFUSED);
    EXPECT_EQ(re, Doubles(512, 1.0));
    EXPECT_EQ(im, Doubles(512, 0.0));
    fft842_(&inv, &n, re.data(), im.data(), &ierr);
    EXPECT_EQ(ierr, 0) << "with memory the same length is planned";
    EXPECT_EQ(re[0], 512.0);
}

TEST(KernelMemoryFailure, WithMemoryTheSameBlocksRunWithoutError) {
    struct Case { const char *block; BlockData data; };
    const Case cases[] = {{"nfilter", fir_bank()},
                          {"nfilter2", filters_in_turn()},
                          {"convol", block_convolution(3)},
                          {"convol", block_convolution(200)}};
    for (const Case &c : cases) {
        BlockData b = c.data;
        const scicos_record_fn block = record_block(c.block);
        std::vector<int> errors;
        testing::internal::CaptureStderr();
        on_fresh_thread([&] {
            host::reset();
            call(block, b, VEXIL_JOB_OUTPUTS);
            errors = host::error_codes();
        });
        testing::internal::GetCapturedStderr();
        SCOPED_TRACE(c.block);
        EXPECT_TRUE(errors.empty());
        EXPECT_NE(b.out, c.data.out);
        EXPECT_NE(b.z, c.data.z);
    }
}

}  // namespace
}  // namespace vexil::test
