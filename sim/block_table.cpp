#include "block_table.h"

#include "catalogue.h"

namespace vexil::sim {

using vexil::catalogue::BlockEntry;
using vexil::catalogue::palette;

std::optional<ExportInfo> find_export(std::string_view name) {
    const BlockEntry *e = palette().find(name);
    if (!e) return std::nullopt;
    if (!e->is_block()) return ExportInfo{ExportKind::routine, CallingForm::record};
    return ExportInfo{ExportKind::block, e->form == "arglist" ? CallingForm::arglist : CallingForm::record};
}

const char *form_name(CallingForm form) {
    return form == CallingForm::record ? "record" : "arglist";
}

}  // namespace vexil::sim
