// Loading a block library by name, as a host does: dlopen with RTLD_NOW |
// RTLD_LOCAL, so that the block `time` never captures a program's own
// time().  Shared by the simulator and the tests.
#ifndef VEXIL_COMMON_LOADER_H
#define VEXIL_COMMON_LOADER_H

#include <dlfcn.h>
#include <unistd.h>

#include <string>

namespace vexil {

// Programs sit in bin/ with the libraries in lib/ beside it, both in the
// build tree and installed.  Looking there first does not depend on the
// caller's run path, which a sanitizer's dlopen interceptor hides.
inline std::string beside_program(const std::string &name) {
    char exe[4096];
    const ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (len <= 0) return name;
    std::string dir(exe, static_cast<std::size_t>(len));
    dir.erase(dir.find_last_of('/'));
    return dir + "/../lib/" + name;
}

// A bare name is looked for beside the program first, then as the loader
// finds it; a path is opened as given.  Null on failure (dlerror says why).
inline void *load_library(const std::string &name) {
    void *handle = nullptr;
    if (name.find('/') == std::string::npos)
        handle = dlopen(beside_program(name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle;
}

}  // namespace vexil

#endif
