// Fakes of every companion kernel and host routine a block calls by a fixed
// name, for test programs that watch those calls.  A program that links
// them (vexil_recording_companion) exports them, so the library it loads
// calls these in place of the real ones.
//
// A fake does nothing of its own until the program gives it an effect: with
// none, it forwards to the real routine and records nothing, so a program
// fakes exactly the kernels its tests look at and the blocks keep the real
// ones for the rest.  With an effect, it records the call in one log (every
// argument in the order of the signature: counts and scalars by value and
// address, arrays by address), then runs the effect instead of the real
// kernel.  Effects make a block's data path visible: each family installs
// its own, once for the whole program, with install_fake_effects.
#ifndef VEXIL_TEST_RECORDING_COMPANION_H
#define VEXIL_TEST_RECORDING_COMPANION_H

#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "vexil_host_control.hpp"
#include "vexil_lib.h"
#include "vexil_platform.h"

namespace vexil::test {

struct KernelArg {
    enum Kind { kInt, kReal, kDoubles, kInts } kind;
    const void *address = nullptr;
    long integer = 0;   // kInt: the value when the call was made
    double real = 0.0;  // kReal: the value when the call was made
};

struct KernelCall {
    std::string name;
    std::vector<KernelArg> args;
    std::size_t bytes_held = 0;        // host scratch memory lent when it ran
    std::vector<double> coefficients;  // convolr_c: its coefficient segment A2, L values

    std::vector<int> ints() const;               // the int scalars' values, in order
    std::vector<double> reals() const;           // the double scalars' values, in order
    std::vector<const double *> buffers() const; // the double arrays, in order
    std::vector<const void *> addresses() const; // every argument's address, in order
    const void *address(std::size_t k) const { return args.at(k).address; }
};

// The calls of the fakes with an effect, in order, since the last clear.
std::vector<KernelCall> &kernel_calls();
std::vector<std::string> kernel_names();

// scicos_malloc is always watched: the sizes asked, in order (the host's
// stand-in still answers them, so its failure injection and counts hold).
std::vector<int> &allocation_sizes();

// The companion's failure note as the blocks read it (vexil_lib_take_failure):
// the answers queued here come first, in order (nonzero: the kernel just
// called lacked memory); once they are used up, the real note answers.
std::deque<int> &companion_failure_answers();

struct FakeEffects {
    // Companion kernels.
    decltype(&::noiseiq_c) noiseiq_c = nullptr;
    decltype(&::noiseblk_c) noiseblk_c = nullptr;
    decltype(&::cmplxa_c) cmplxa_c = nullptr;
    decltype(&::cw_c) cw_c = nullptr;
    decltype(&::mllsrs_c) mllsrs_c = nullptr;
    decltype(&::gold_c) gold_c = nullptr;
    decltype(&::genint_c) genint_c = nullptr;
    decltype(&::modpsk_c) modpsk_c = nullptr;
    decltype(&::demodpsk_c) demodpsk_c = nullptr;
    decltype(&::comp_c) comp_c = nullptr;
    decltype(&::intsym_c) intsym_c = nullptr;
    decltype(&::nfilter_c) nfilter_c = nullptr;
    decltype(&::convolr_c) convolr_c = nullptr;
    decltype(&::surecht_c) surecht_c = nullptr;
    decltype(&::sousecht_c) sousecht_c = nullptr;
    decltype(&::overlaprsr_c) overlaprsr_c = nullptr;
    decltype(&::cmplxm_c) cmplxm_c = nullptr;
    decltype(&::cpf_c) cpf_c = nullptr;
    decltype(&::cpft_c) cpft_c = nullptr;
    decltype(&::chargepump_c) chargepump_c = nullptr;
    decltype(&::mash1_c) mash1_c = nullptr;
    decltype(&::mash2_c) mash2_c = nullptr;
    decltype(&::mash3_c) mash3_c = nullptr;
    decltype(&::codinser_c) codinser_c = nullptr;
    decltype(&::decod_c) decod_c = nullptr;
    // Host FFT routines.
    decltype(&::fft842_) fft842_ = nullptr;
    decltype(&::dfft2_) dfft2_ = nullptr;
};

// An effect for a kernel whose call is all a test looks at.
template <class... Args>
void writes_nothing(Args...) {}

FakeEffects &fake_effects();

// Sets the program's effects; call it from a namespace-scope initialiser so
// that they hold before the first test:
//   const bool installed = install_fake_effects([](FakeEffects &e) { ... });
template <class Setter>
bool install_fake_effects(Setter set) {
    set(fake_effects());
    return true;
}

// Names buffers for the printed form of a call: an address inside a region
// prints as "name" or "name+offset" (offset in doubles); inside the scratch
// area it prints as "segK" or "segK+offset".
class BufferNames {
public:
    BufferNames &region(const char *name, const double *start, std::size_t count);
    BufferNames &scratch(const void *start, int segment_length, int segments);
    std::string operator()(const void *p) const;

private:
    struct Region { std::string name; const double *start; std::size_t count; };
    std::vector<Region> regions_;
    const double *scratch_ = nullptr;
    int segment_length_ = 0, segments_ = 0;
};

// "name(arg, arg, ...)" for every recorded call, in order: values for the
// scalars, names for the arrays.
std::vector<std::string> printed_calls(const BufferNames &names);

// Each test starts from a fresh host, an empty log and no queued answers.
class RecordedCallsTest : public ::testing::Test {
protected:
    void SetUp() override { start_clean(); }
    void TearDown() override { host::reset(); }

    static void start_clean() {
        host::reset();
        kernel_calls().clear();
        allocation_sizes().clear();
        companion_failure_answers().clear();
    }
};

}  // namespace vexil::test

#endif
