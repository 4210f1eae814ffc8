// The parts of the module, each registering its functions and classes.
#ifndef VEXIL_PYTHON_BINDINGS_H
#define VEXIL_PYTHON_BINDINGS_H

#include <pybind11/pybind11.h>

namespace vexil::python {

namespace py = pybind11;

void add_kernels(py::module_ &m);    // the palette's vector kernels (libvexil_c)
void add_companion(py::module_ &m);  // the companion kernels (libvexil_lib)
void add_objects(py::module_ &m);    // kernels with state kept in objects
void add_diagrams(py::module_ &m);   // the simulator
void add_analyses(py::module_ &m);   // analyses of recorded signals

}  // namespace vexil::python

#endif
