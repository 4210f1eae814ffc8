// The parser from the module libvexil_expressions, loaded on the first
// parser a process makes (expression_parser.h).
#include <dlfcn.h>

#include <stdexcept>

#include "expression_parser.h"
#include "vexil_common/loader.h"

namespace vexil::catalogue {
namespace {

// Beside the program's libraries, else where the loader finds it; loaded
// once per process (a function's static: threads making their first
// parsers at once load it once) and never closed, since its parsers'
// code lives in it.  A failure is kept, with the loader's reason.
struct Module {
    ExpressionModuleEntry entry = nullptr;
    std::string failure;
    Module() {
        void *handle = vexil::load_library(kExpressionModule);
        if (handle == nullptr) {
            failure = std::string("cannot load ") + kExpressionModule + ": " + dlerror();
            return;
        }
        entry = reinterpret_cast<ExpressionModuleEntry>(dlsym(handle, kExpressionModuleEntry));
        if (entry == nullptr) failure = std::string(kExpressionModule) + " has no " + kExpressionModuleEntry;
    }
};

}  // namespace

std::unique_ptr<ExpressionParser> make_expression_parser() {
    static const Module module;
    if (module.entry == nullptr) throw std::runtime_error(module.failure);
    std::unique_ptr<ExpressionParser> parser(module.entry());
    return parser;
}

}  // namespace vexil::catalogue
