#include "catalogue.h"

// The family files' text, generated into the build from catalogue/*.json.
namespace vexil::catalogue::embedded {
struct CatalogueEntry {
    const char *name;
    unsigned long offset, length;
};
struct CatalogueFile {
    const char *name;
    const char *text;
    unsigned long size;
    const char *family, *title;
    const CatalogueEntry *entries;
    int entry_count;  // -1: the places are not known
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
        std::vector<DeferredFile> files;
        for (int i = 0; i < embedded::kCatalogueFileCount; ++i) {
            const embedded::CatalogueFile &f = embedded::kCatalogueFiles[i];
            DeferredFile d{f.name, std::string_view(f.text, f.size), std::nullopt, {}};
            if (f.entry_count >= 0) {
                d.family = Family{f.family, f.title};
                for (int k = 0; k < f.entry_count; ++k)
                    d.places.push_back({f.entries[k].name, f.entries[k].offset, f.entries[k].length});
            }
            files.push_back(std::move(d));
        }
        return Catalogue::deferred_with_places(files);
    }();
    return catalogue;
}

std::string declaration_of(std::string_view name) {
    for (int i = 0; i < embedded::kDeclarationCount; ++i)
        if (name == embedded::kDeclarations[i].name) return embedded::kDeclarations[i].text;
    return "";
}

}  // namespace vexil::catalogue
