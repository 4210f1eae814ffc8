// The block library as the module reaches it: libvexil_c loaded by name as a
// host loads it (dlopen RTLD_LOCAL, so that its block `time` captures no
// one's time()), after the host services have been made global so that its
// imports resolve.
#ifndef VEXIL_PYTHON_LIBRARY_H
#define VEXIL_PYTHON_LIBRARY_H

namespace vexil::python {

// The loaded libvexil_c; throws std::runtime_error with the loader's
// message.  Loaded once, never closed (its threads keep state in it).
void *block_library();

// A function of libvexil_c; throws std::runtime_error when it is missing.
void *block_symbol(const char *name);

template <class F>
F block_function(const char *name) {
    return reinterpret_cast<F>(block_symbol(name));
}

}  // namespace vexil::python

#endif
