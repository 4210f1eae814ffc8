// Loading the run's libraries once per process (libraries.h).
#include "libraries.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <stdexcept>

#include "vexil_common/loader.h"

namespace vexil::sim {

void *open_library(const std::string &name) {
    static std::mutex mutex;
    static std::map<std::string, void *> open;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = open.find(name);
    if (it != open.end()) return it->second;
    // Never closed: blocks keep per-thread state in the library.
    void *handle = vexil::load_library(name);
    if (!handle) throw std::runtime_error("cannot load " + name + ": " + dlerror());
    open.emplace(name, handle);
    return handle;
}

}  // namespace vexil::sim
