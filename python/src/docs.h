// Docstrings made from the catalogue's entries.
#ifndef VEXIL_PYTHON_DOCS_H
#define VEXIL_PYTHON_DOCS_H

#include <string>

namespace vexil::python {

// usage (the Python call, what it returns), then the kernel's summary, then
// the parameters of the block that calls the kernel.
// Either name may be empty.
std::string catalogue_doc(const std::string &kernel, const std::string &block, const std::string &usage);

// A text that lives as long as the module (pybind11 keeps the pointer).
const char *kept(std::string text);

inline const char *doc(const char *kernel, const char *block, const char *usage) {
    return kept(catalogue_doc(kernel, block, usage));
}

}  // namespace vexil::python

#endif
