// Docstrings made from the catalogue's entries.
#ifndef VEXIL_PYTHON_DOCS_H
#define VEXIL_PYTHON_DOCS_H

#include <string>

namespace vexil::python {

// The kernel's summary, then usage (the Python arguments and what the call
// returns), then the parameters of the block that calls the kernel.
// Either name may be empty.
std::string catalogue_doc(const std::string &kernel, const std::string &block, const std::string &usage);

// A text that lives as long as the module (pybind11 keeps the pointer).
const char *kept(std::string text);

}  // namespace vexil::python

#endif
