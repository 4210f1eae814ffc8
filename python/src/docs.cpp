// Docstrings from the catalogue: each function's text is its call, then the
// kernel's summary and the parameters of the block that calls the kernel
// (meaning, unit, default, domain), as vexil-sim describe shows them.
#include "docs.h"

#include <map>
#include <sstream>

#include "catalogue.h"

namespace vexil::python {

namespace {

std::string default_text(const nlohmann::ordered_json &value) {
    if (value.is_null()) return "";
    return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

std::string catalogue_doc(const std::string &kernel, const std::string &block, const std::string &usage) {
    const vexil::catalogue::Catalogue &catalogue = vexil::catalogue::palette();
    std::ostringstream doc;
    const vexil::catalogue::BlockEntry *k = kernel.empty() ? nullptr : catalogue.find(kernel);
    const vexil::catalogue::BlockEntry *b = block.empty() ? nullptr : catalogue.find(block);
    doc << usage;
    if (k != nullptr) doc << "\n\n" << k->name << ": " << k->summary << ".";
    if (b != nullptr) {
        doc << "\n\nThe block " << b->name << ": " << b->summary << ".";
        if (!b->params.empty()) doc << "\nIts parameters:\n";
        for (const vexil::catalogue::ParameterSpec &p : b->params) {
            doc << "    " << p.name << ": " << p.meaning;
            if (!p.unit.empty()) doc << " [" << p.unit << "]";
            const std::string d = default_text(p.default_value);
            if (!d.empty()) doc << "; default " << d;
            if (!p.domain.empty()) doc << "; " << p.domain;
            doc << "\n";
        }
        if (!b->description.empty()) doc << "\n" << b->description << "\n";
    }
    return doc.str();
}

const char *kept(std::string text) {
    static std::map<std::string, std::string> *texts = new std::map<std::string, std::string>;
    return texts->emplace(text, text).first->second.c_str();
}

}  // namespace vexil::python
