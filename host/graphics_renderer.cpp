// Loads the renderer module on the first picture written, from the folder
// libvexil_host itself was loaded from (the build tree's lib folder, or the
// install's), so that cairo and its display libraries are mapped only into
// processes that draw.
#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "graphics_renderer.h"

namespace vexil::host {
namespace {

struct Renderer {
    VexilRenderWindowFiles render = nullptr;
    std::string error;  // why it could not be loaded
};

std::string own_folder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&own_folder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return std::filesystem::path(info.dli_fname).parent_path().string();
}

Renderer load_renderer() {
    const std::string folder = own_folder();
    const std::string path = folder.empty() ? VEXIL_RENDERER_MODULE : folder + "/" VEXIL_RENDERER_MODULE;
    // Local scope: the module's symbols must not take part in resolving the
    // blocks' imports.
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return Renderer{nullptr, std::string("cannot load the renderer: ") + dlerror()};
    auto render = reinterpret_cast<VexilRenderWindowFiles>(dlsym(module, VEXIL_RENDERER_ENTRY));
    if (render == nullptr) return Renderer{nullptr, "cannot load the renderer: " + path + " has no " VEXIL_RENDERER_ENTRY};
    return Renderer{render, {}};
}

const Renderer &renderer() {
    static std::once_flag once;
    static Renderer loaded;
    std::call_once(once, [] { loaded = load_renderer(); });
    return loaded;
}

}  // namespace

namespace detail {

// "" on success, else what went wrong.
std::string draw_window_files(const GraphicsWindow &window, const std::string &png_path,
                              const std::string &svg_path) {
    const Renderer &r = renderer();
    if (r.render == nullptr) return r.error;
    std::string error;
    r.render(window, png_path, svg_path, error);
    return error;
}

}  // namespace detail
}  // namespace vexil::host
