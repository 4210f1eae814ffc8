// FFTW's planner is one per process and not reentrant, and it is made safe
// by one pair of hooks around every plan made or destroyed: a second pair
// replaces the first, so the process has one owner of them.  Where the host
// is loaded, it owns them (it imports its FFT wisdom under the same lock);
// elsewhere FFTW's own mutex does.  Every part of vexil that plans with
// FFTW calls this before its first plan.
#ifndef VEXIL_COMMON_FFT_PLANNER_H
#define VEXIL_COMMON_FFT_PLANNER_H

#include <dlfcn.h>
#include <fftw3.h>

#include <mutex>

namespace vexil {

// The host's function that installs its hooks, exported under this name.
inline constexpr const char *kHostFftPlannerGuard = "vexil_host_make_fft_planner_safe";
inline constexpr const char *kHostLibrary = "libvexil_host.so";

inline void make_fft_planner_safe() {
    static std::once_flag once;
    std::call_once(once, [] {
        using Guard = void (*)();
        void *guard = dlsym(RTLD_DEFAULT, kHostFftPlannerGuard);
        // The host may be loaded out of the global scope (RTLD_LOCAL).
        if (guard == nullptr)
            if (void *host = dlopen(kHostLibrary, RTLD_NOW | RTLD_NOLOAD)) {
                guard = dlsym(host, kHostFftPlannerGuard);
                dlclose(host);
            }
        if (guard != nullptr)
            reinterpret_cast<Guard>(guard)();
        else
            fftw_make_planner_thread_safe();
    });
}

}  // namespace vexil

#endif
