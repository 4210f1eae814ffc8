// Control side of the host stand-in, for the simulator and for tests.
// Everything acts on the calling thread's host state.
#ifndef VEXIL_HOST_CONTROL_HPP
#define VEXIL_HOST_CONTROL_HPP

#include <cstddef>
#include <string>
#include <vector>

#include "vexil_host.h"

namespace vexil::host {

struct AllocationCounts {
    long allocations = 0;       // successful scicos_malloc calls
    long failed_allocations = 0;  // scicos_malloc calls that returned null
    long frees = 0;             // scicos_free calls with a live address
    std::size_t bytes_held = 0;  // bytes allocated and not yet freed
};

VEXIL_HOST_API void set_time(double t);
// The next k calls of scicos_malloc return null (k <= 0 cancels).
VEXIL_HOST_API void fail_next_allocations(int k);
VEXIL_HOST_API AllocationCounts allocation_counts();
// The address the last successful scicos_malloc returned (null when none
// since the last reset), freed or not: lets a test name the scratch area a
// block used after the block has given it back.
VEXIL_HOST_API void *last_allocation();
// Error codes passed to set_block_error since the last reset, in order.
VEXIL_HOST_API std::vector<int> error_codes();
// Whether error_codes() has any, without copying them: the check a host
// makes after every block call.
VEXIL_HOST_API bool has_errors();
// The calling thread's error codes themselves, the same object for the
// thread's whole life (reset and clear_errors empty it in place): a host
// that checks after every block call keeps the reference and reads it
// without a call or a look-up of the thread's state.
VEXIL_HOST_API const std::vector<int> &thread_error_codes();
VEXIL_HOST_API void clear_errors();
// FFT plans measured by this process (true) rather than fixed (false, the
// default), for the whole process.  Fixed plans come from the wisdom
// shipped beside the host (measured once, ahead of time), or FFTW's
// estimate for shapes it lacks, and give the same bits everywhere.  Plans
// measured here choose their algorithm by timing: two processes (two runs,
// two MPI ranks) may get results that differ in the last places.
VEXIL_HOST_API void set_measured_fft_plans(bool measured);
// Why FFT plans that the shipped wisdom should give came from FFTW's
// estimate instead (no file, a file of another FFTW, a CPU without the
// codelets it chose), as said once on standard error; "" while none did.
VEXIL_HOST_API std::string fft_plan_note();
// Back to a fresh host state: time 0, no injected failures, counts and
// errors cleared.  Memory still held is released.
VEXIL_HOST_API void reset();

}  // namespace vexil::host

#endif
