#include "catalogue.h"

// The family files' text, generated into the build from catalogue/*.json.
namespace vexil::catalogue::embedded {
struct CatalogueFile {
    const char *name;
    const char *text;
};
extern const CatalogueFile kCatalogueFiles[];
extern const int kCatalogueFileCount;
struct Declaration {
    const char *name;
    const char *text;
};
extern const Declaration kDeclarations[];
extern const int kDeclarationCount;
}  // namespace vexil::catalogue::embedded

namespace vexil::catalogue {

const Catalogue &palette() {
    static const Catalogue catalogue = [] {
        std::vector<std::pair<std::string, std::string_view>> files;
        for (int i = 0; i < embedded::kCatalogueFileCount; ++i)
            files.emplace_back(embedded::kCatalogueFiles[i].name, embedded::kCatalogueFiles[i].text);
        return Catalogue::deferred(files);
    }();
    return catalogue;
}

std::string declaration_of(std::string_view name) {
    for (int i = 0; i < embedded::kDeclarationCount; ++i)
        if (name == embedded::kDeclarations[i].name) return embedded::kDeclarations[i].text;
    return "";
}

}  // namespace vexil::catalogue
