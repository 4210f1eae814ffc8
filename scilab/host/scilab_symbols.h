// Finding Scilab's own functions from inside a library it did not link us
// against: only libraries Scilab has already loaded are searched, so that
// what Scilab has not loaded stays the loader's job, and a name this
// library defines itself is never taken for Scilab's.
#ifndef VEXIL_SCILAB_SYMBOLS_H
#define VEXIL_SCILAB_SYMBOLS_H

#include <dlfcn.h>

#include <initializer_list>

namespace vexil::scilab {

// Scilab's engine is libsciscicos-cli in scilab-cli and libsciscicos in the
// full program; its FFT routines live in the signal-processing module.
inline constexpr std::initializer_list<const char *> kEngineLibraries = {"libsciscicos-cli.so.6",
                                                                         "libsciscicos.so.6"};
inline constexpr std::initializer_list<const char *> kSignalLibraries = {
    "libscisignal_processing.so.6", "libscisignal_processing.so"};

inline bool same_object(const void *a, const void *b) {
    Dl_info ia{}, ib{};
    return dladdr(a, &ia) && dladdr(b, &ib) && ia.dli_fbase == ib.dli_fbase;
}

// A function of an already loaded Scilab library, or null.  `self` is any
// address inside the calling library.
inline void *scilab_function(const char *name, std::initializer_list<const char *> libraries,
                             const void *self) {
    for (const char *lib : libraries)
        if (void *handle = dlopen(lib, RTLD_NOW | RTLD_NOLOAD)) {
            void *fn = dlsym(handle, name);
            dlclose(handle);
            if (fn) return fn;
        }
    void *fn = dlsym(RTLD_DEFAULT, name);
    return fn && !same_object(fn, self) ? fn : nullptr;
}

}  // namespace vexil::scilab

#endif
