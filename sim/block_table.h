// The library's exports and the calling form in which each block is called,
// as the catalogue gives them, so that a diagram naming a block in the wrong
// form, or naming a vector kernel as a block, is refused before anything runs.
#ifndef VEXIL_SIM_BLOCK_TABLE_H
#define VEXIL_SIM_BLOCK_TABLE_H

#include <optional>
#include <string_view>

namespace vexil::sim {

enum class CallingForm { record, arglist };
enum class ExportKind { block, routine };

struct ExportInfo {
    ExportKind kind;
    CallingForm form;  // meaningful for blocks only
};

// Known exports of libvexil_c; nullopt for a name the library does not
// define (a block of another library given with --library).
std::optional<ExportInfo> find_export(std::string_view name);

const char *form_name(CallingForm form);

}  // namespace vexil::sim

#endif
