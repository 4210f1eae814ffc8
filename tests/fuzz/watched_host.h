// The fuzzer's own scratch memory and error services.  The program defines
// scicos_malloc, scicos_free and set_block_error, so the library it loads
// calls these in place of the host stand-in's: each allocation of a case
// can be made to fail, and every call is watched for what it leaves behind.
#ifndef VEXIL_FUZZ_WATCHED_HOST_H
#define VEXIL_FUZZ_WATCHED_HOST_H

#include <cstddef>
#include <vector>

namespace vexil::fuzz {

// What the services saw during one block call (all per thread).
struct CallWatch {
    std::vector<int> errors;      // codes passed to set_block_error
    int failed_allocations = 0;   // scicos_malloc or operator new calls that failed
    int failed_host_allocations = 0;  // of them, scicos_malloc calls of a size > 0
    int allocations = 0;          // scicos_malloc calls, failed or not
    std::vector<int> bad_sizes;   // sizes <= 0 asked for
    int foreign_frees = 0;        // scicos_free of an address not live
};

// Allocation k (from 1, counted over the whole case) and the `count` after
// it return null; 0 disables.
void fail_allocations_from(long k, int count);
// The same for the C++ heap (operator new) while a block runs: how the
// companion kernels' own scratch memory fails.  The program replaces
// operator new and delete for this; outside block calls they never fail.
void fail_heap_from(long k, int count);
// Starts a new call's watch; returns the previous one.
CallWatch take_call_watch();
// Bytes handed out by scicos_malloc and not yet given back.
std::size_t bytes_held();
// Frees whatever is still held (after a leak has been reported).
void release_all();
// Forgets the allocation count of the case.
void start_case();

// Requests above this many bytes fail as an exhausted host would, so that
// a block asking for gigabytes gets null rather than the sanitizer's abort.
constexpr std::size_t kLargestAllocation = std::size_t{256} << 20;

}  // namespace vexil::fuzz

#endif
