#include "library.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

#include "vexil_host.h"
#include "vexil_lib.h"

namespace vexil::python {
namespace {

// The folder of the shared object that holds `address`.
std::string folder_of(const void *address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    std::string path = info.dli_fname;
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Python loads extension modules with RTLD_LOCAL, and with them the host
// they link: the host's services are then invisible to a library the module
// opens.  Opening the host again, already loaded, with RTLD_GLOBAL puts its
// symbols in the process's global scope.
void make_host_global() {
    const void *service = reinterpret_cast<const void *>(&scicos_malloc);
    Dl_info info{};
    if (dladdr(service, &info) == 0 || info.dli_fname == nullptr)
        throw std::runtime_error("cannot find the host library's file");
    if (dlopen(info.dli_fname, RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD) == nullptr)
        throw std::runtime_error(std::string("cannot make the host's services global: ") + dlerror());
}

// libvexil_c sits beside libvexil_lib, in the build tree and installed;
// elsewhere the loader's own search finds it by name.
void *open_block_library() {
    make_host_global();
    const std::string beside = folder_of(reinterpret_cast<const void *>(&vexil_lib_seed));
    void *handle = nullptr;
    if (!beside.empty()) handle = dlopen((beside + "libvexil_c.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) handle = dlopen("libvexil_c.so", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(std::string("cannot load libvexil_c.so: ") + dlerror());
    return handle;
}

}  // namespace

void *block_library() {
    static std::once_flag once;
    static void *handle = nullptr;
    std::call_once(once, [] { handle = open_block_library(); });
    return handle;
}

void *block_symbol(const char *name) {
    void *symbol = dlsym(block_library(), name);
    if (symbol == nullptr) throw std::runtime_error(std::string("libvexil_c.so has no ") + name);
    return symbol;
}

}  // namespace vexil::python
