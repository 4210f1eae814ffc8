// The extension module vexil._vexil; the package vexil (python/vexil/)
// presents it.
#include "bindings.h"
#include "library.h"

PYBIND11_MODULE(_vexil, m) {
    using namespace vexil::python;
    m.doc() = "vexil's kernels over NumPy arrays and its simulator";
    m.attr("__version__") = VEXIL_VERSION;
    // Each docstring starts with the call as Python writes it.
    py::options options;
    options.disable_function_signatures();
    block_library();  // a library that cannot load fails the import, with the loader's reason
    add_kernels(m);
    py::module_ companion = m.def_submodule("companion", "the companion kernels (libvexil_lib)");
    add_companion(companion);
    add_objects(m);
    add_diagrams(m);
    py::module_ analyses = m.def_submodule("analyses", "analyses of recorded signals, as vexil-sim makes them");
    add_analyses(analyses);
}
