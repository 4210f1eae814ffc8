// The one entry point of the renderer module (libvexil_host_render), which
// libvexil_host loads by name on the first picture it writes: it draws a
// window to its PNG and SVG files (not to one whose name is empty) and sets
// `error` to "" or to what went wrong.  Both sides are built together, so C++ types cross the boundary.
#pragma once

#include <string>

#include "vexil_graphics_control.hpp"

#define VEXIL_RENDERER_API __attribute__((visibility("default")))
#define VEXIL_RENDERER_MODULE "libvexil_host_render.so"
#define VEXIL_RENDERER_ENTRY "vexil_render_window_files"

using VexilRenderWindowFiles = void (*)(const vexil::host::GraphicsWindow &window,
                                        const std::string &png_path, const std::string &svg_path,
                                        std::string &error);
